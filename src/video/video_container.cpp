#include "video/video_container.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/utf8_path.h"
#include "video/av_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
}

namespace pm {
namespace {

// FFmpeg treats "name:" at the start of a path as a protocol; "file:" keeps a path a path.
std::string FileUrl(const std::filesystem::path& path) { return "file:" + Utf8(path); }

// Encoder threads for all the cores this process may run on (taskset is respected).
int CoreCount() { return std::max(1, av_cpu_count()); }

// VP9 tile columns are at least 256 pixels wide and come in powers of two: 2 at 720.
int Vp9TileColumns(int width) {
  int columns = 1;
  while (width / (2 * columns) >= 256 && columns < 64) columns *= 2;
  return columns;
}

// Settings for pictures of flat colours with sharp edges on a mostly black background, whose
// frame colour drifts in a straight line every frame. Thread counts are what measured fastest:
// beyond them the threads only wait on each other. quality is the constant rate factor.
void ChooseVideoOptions(const std::string& encoder, AVCodecContext* c, double quality, av::Dictionary& options) {
  if (encoder == "libx264") {
    // Frame threads; at 720x720 and 1080x1080 four to eight were fastest, fifteen 20% slower.
    c->thread_count = std::min(CoreCount(), 6);
    // Measured on whole games at scale 2 against the game's own pictures: at CRF 26.5 (the
    // container's quality) the busiest golden games keep 40 dB PSNR within 10 MB. The tuning
    // for PSNR leaves out the stronger deblocking of the one for animation, which softens the
    // pixels' edges; weaker deblocking than the default (-3) keeps them sharper still, for
    // about 1% fewer bytes at 0.2 dB more.
    options.Set("preset", "medium");
    options.Set("tune", "psnr");
    char crf[16];
    std::snprintf(crf, sizeof crf, "%.2f", quality);
    options.Set("crf", crf);
    // Runs of sixteen B-frames whatever the lookahead would choose: the frame colour moves in
    // a straight line, so a B-frame's weighted prediction from the pictures on either side is
    // the frame colour as it is, and only every seventeenth picture pays for the change: a
    // game with no keys came to a third of the bytes it took without them. Lookahead threads
    // as before: on pictures this small its slices spend more time waiting on each other than
    // working. The same pieces come back over and over (a falling piece, the chains' flashes):
    // sixteen pictures to take them from, the uneven hexagon search for their motion and the
    // finest decisions took a game of many chains from 14.4 to 11.0 MB at the same PSNR, in
    // twice the time (45 to 90 s on four busy threads); the preset "slower" took twice that
    // again for no fewer bytes.
    options.Set("x264-params",
                "bframes=16:b-adapt=0:lookahead-threads=2:ref=16:me=umh:subme=10:trellis=2:deblock=-3,-3");
  } else {  // libvpx-vp9
    // Tile columns, and rows within them on threads of their own: a game's pictures change
    // all over every frame, and row threading took a fifth off; beyond four threads they only
    // waited on each other.
    const int columns = Vp9TileColumns(c->width);
    c->thread_count = std::min(CoreCount(), 4);
    options.Set("tile-columns", std::to_string(std::countr_zero(static_cast<unsigned>(columns))).c_str());
    options.Set("row-mt", "1");
    options.Set("deadline", "realtime");
    options.Set("cpu-used", "8");
    options.Set("crf", std::to_string(static_cast<int>(std::ceil(quality))).c_str());
    c->bit_rate = 0;  // constant quality: crf alone decides
  }
}

// FFmpeg's own AAC encoder searches each frame's quantisers in two loops by default, which
// made it the slowest part of a whole replay; its fast search sounds the same on the game's
// short sounds at this bit rate.
void ChooseAudioOptions(const std::string& encoder, av::Dictionary& options) {
  if (encoder == "aac") options.Set("aac_coder", "fast");
}

// The encoder's sample format, preferring float (the resampler then works in float).
AVSampleFormat ChooseSampleFormat(const AVCodec* codec) {
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_FLTP;
  for (AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT}) {
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == wanted) return wanted;
    }
  }
  return codec->sample_fmts[0];
}

// The input rate when the encoder takes it, else the highest it takes. Opus always gets 48 kHz:
// it works at that rate inside and every decoder gives it back at that rate, so its delay
// and timestamps stay in one unit.
int ChooseSampleRate(const AVCodec* codec, int inputRate) {
  if (codec->id == AV_CODEC_ID_OPUS) return 48000;
  if (!codec->supported_samplerates) return inputRate;
  int best = 0;
  for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
    if (*r == inputRate) return inputRate;
    best = std::max(best, *r);
  }
  return best;
}

// The Opus encoder stamps its first packet at minus its delay (312 samples), so that the first
// real sample plays at 0. Matroska stores that delay as the track's CodecDelay, which players
// subtract from every sound timestamp. libavformat up to 59.30 writes CodecDelay but also keeps
// the negative stamps, so it shifts every stream later by the delay: the pictures then start at
// 6.5 ms and the sound plays 6.5 ms early. Starting the sound packets at 0 ourselves gives what
// later versions write.
int64_t OpusShift(const Container& container, const AVCodecContext* audio) {
  const bool matroska = std::string(container.muxer) == "webm" || std::string(container.muxer) == "matroska";
  const bool fixedMuxer = avformat_version() > AV_VERSION_INT(59, 30, 100);
  if (!matroska || audio->codec_id != AV_CODEC_ID_OPUS || fixedMuxer) return 0;
  return audio->initial_padding;
}

// Opens encoder with options, all of which it must know.
bool OpenEncoder(AVCodecContext* encoder, const AVCodec* codec, const std::string& name, av::Dictionary& options,
                 std::string& error) {
  if (const int ret = avcodec_open2(encoder, codec, options.Address()); ret < 0) {
    error = "cannot open the " + name + " encoder: " + av::ErrorText(ret);
    return false;
  }
  if (const AVDictionaryEntry* left = options.FirstLeft()) {
    error = name + " does not know the option " + left->key;
    return false;
  }
  return true;
}

}  // namespace

std::string Quoted(const std::filesystem::path& path) {
  // Appended, not added: g++ 12 warns falsely (-Wrestrict) of a one-letter literal put before a
  // temporary string in an optimised build.
  std::string quoted(1, '"');
  quoted.append(Utf8(path)).push_back('"');
  return quoted;
}

std::optional<Container> ContainerFor(const std::filesystem::path& out) {
  // An .mp4 is what chat apps and sites take, most of them up to 10 MB: a whole game fits
  // unless asked otherwise.
  constexpr int64_t kChatBytes = 10'000'000;
  std::string ending = Utf8(out.extension());
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending == ".mp4") return Container{"mp4", "libx264", "aac", kChatBytes, 26.5, 51};
  if (ending == ".webm") return Container{"webm", "libvpx-vp9", "libopus", 0, 30, 63};
  // Opus rather than AAC: Matroska records Opus's encoder delay in the track header, so the
  // pictures start at 0 s; with AAC this FFmpeg shifts every stream by the 1024 samples the
  // encoder puts first (23 ms at 44.1 kHz).
  if (ending == ".mkv") return Container{"matroska", "libx264", "libopus", 0, 24, 51};
  return std::nullopt;
}

std::optional<std::string> CheckFormat(const VideoFormat& f) {
  if (f.width <= 0 || f.height <= 0 || f.width % 2 != 0 || f.height % 2 != 0) {
    return "the video size " + std::to_string(f.width) + "x" + std::to_string(f.height) +
           " must be positive and even";
  }
  if (f.framesPerSecond <= 0 || f.framesPerSecond > 1000) {
    return "the frame rate " + std::to_string(f.framesPerSecond) + " is out of range";
  }
  if (f.sampleRate < 8000 || f.sampleRate > 192000) {
    return "the sample rate " + std::to_string(f.sampleRate) + " is out of range";
  }
  if (f.channels < 1 || f.channels > 2) return "the sound must have 1 or 2 channels, not " + std::to_string(f.channels);
  if (f.maxBytes < 0) return "the bound of " + std::to_string(f.maxBytes) + " bytes is no size";
  if (f.pictureQuality < 0 || f.pictureQuality > 63)
    return "the quality " + std::to_string(f.pictureQuality) + " is out of range";
  return std::nullopt;
}

std::optional<Encoders> FindEncoders(const Container& container, std::string& error) {
  const Encoders found{avcodec_find_encoder_by_name(container.videoEncoder),
                       avcodec_find_encoder_by_name(container.audioEncoder)};
  if (found.video && found.audio) return found;
  error = std::string("this FFmpeg has no ") + (found.video ? container.audioEncoder : container.videoEncoder) +
          " encoder";
  return std::nullopt;
}

std::unique_ptr<VideoContainer> VideoContainer::Open(const Container& container, const Encoders& encoders,
                                                     const VideoFormat& format, const std::filesystem::path& file,
                                                     const std::filesystem::path& shownName, std::string& error) {
  std::unique_ptr<VideoContainer> c(new VideoContainer());
  c->file_ = file;
  c->shownName_ = shownName;
  const std::string url = FileUrl(file);
  AVFormatContext* output = nullptr;
  if (const int ret = avformat_alloc_output_context2(&output, nullptr, container.muxer, url.c_str()); ret < 0) {
    error = std::string("no ") + container.muxer + " muxer: " + av::ErrorText(ret);
    return nullptr;
  }
  c->output_.reset(output);
  // Write only once every stream has a packet waiting, so the file is interleaved whatever
  // order pictures and sound arrive in.
  output->max_interleave_delta = 0;
  const bool ok = c->OpenVideo(encoders.video, container, format, error) &&
                  c->OpenAudio(encoders.audio, container, format, error) && c->AddStream(c->video_, error) &&
                  c->AddStream(c->audio_, error) && c->WriteHeader(container, url, error);
  return ok ? std::move(c) : nullptr;
}

// The video encoder: BT.709 limited range 4:2:0, which every player and site takes.
bool VideoContainer::OpenVideo(const AVCodec* codec, const Container& container, const VideoFormat& format,
                               std::string& error) {
  const std::string name = container.videoEncoder;
  video_.what = "the pictures";
  video_.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext* v = video_.encoder.get();
  if (!v) {
    error = "out of memory";
    return false;
  }
  v->width = format.width;
  v->height = format.height;
  v->time_base = AVRational{1, format.framesPerSecond};
  v->framerate = AVRational{format.framesPerSecond, 1};
  v->sample_aspect_ratio = AVRational{1, 1};
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  // A key frame every 90 s, two in a whole game: each costs many times another picture, and a
  // player seeking decodes a thousand pictures of this size in a moment.
  v->gop_size = 90 * format.framesPerSecond;
  v->color_range = AVCOL_RANGE_MPEG;
  v->color_primaries = AVCOL_PRI_BT709;
  v->color_trc = AVCOL_TRC_BT709;
  v->colorspace = AVCOL_SPC_BT709;
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av::Dictionary options;
  ChooseVideoOptions(name, v, format.pictureQuality > 0 ? format.pictureQuality : container.quality, options);
  return OpenEncoder(v, codec, name, options, error);
}

bool VideoContainer::OpenAudio(const AVCodec* codec, const Container& container, const VideoFormat& format,
                               std::string& error) {
  audio_.what = "the sound";
  audio_.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext* a = audio_.encoder.get();
  if (!a) {
    error = "out of memory";
    return false;
  }
  a->sample_fmt = ChooseSampleFormat(codec);
  a->sample_rate = ChooseSampleRate(codec, format.sampleRate);
  av_channel_layout_default(&a->ch_layout, format.channels);
  // The game's sounds are short tones and noises, mono unless a sound folder brings stereo
  // ones. Opus keeps them at 96 kbps. FFmpeg's AAC encoder gives a sixth to a quarter more than
  // it is asked for: 40 kbps a channel (about 1.1 MB of a whole mono game) keeps the tones and
  // the noises clear, where 128 kbps took 3.6 MB of an .mp4's 10, the room the pictures of a
  // game of many chains need to stay sharp.
  a->bit_rate = std::string(container.audioEncoder) == "libopus" ? 96000 : 40000 * format.channels;
  a->time_base = AVRational{1, a->sample_rate};
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av::Dictionary options;
  ChooseAudioOptions(container.audioEncoder, options);
  if (!OpenEncoder(a, codec, container.audioEncoder, options, error)) return false;
  audio_.shift = OpusShift(container, a);
  return true;
}

bool VideoContainer::AddStream(EncodedStream& s, std::string& error) {
  AVStream* stream = avformat_new_stream(output_.get(), nullptr);
  const int ret = stream ? avcodec_parameters_from_context(stream->codecpar, s.encoder.get()) : AVERROR(ENOMEM);
  if (ret < 0) {
    error = "cannot add a stream: " + av::ErrorText(ret);
    return false;
  }
  stream->time_base = s.encoder->time_base;
  if (s.encoder->codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = s.encoder->framerate;
  s.stream = stream;
  s.packet.reset(av_packet_alloc());
  if (!s.packet) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool VideoContainer::WriteHeader(const Container& container, const std::string& url, std::string& error) {
  AVFormatContext* output = output_.get();
  if (const int ret = avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE); ret < 0) {
    error = "cannot open " + Quoted(file_) + ": " + av::ErrorText(ret);
    return false;
  }
  av::Dictionary options;
  // The index goes to the front of an .mp4 once it is complete, so players start at once.
  if (std::string(container.muxer) == "mp4") options.Set("movflags", "+faststart");
  if (const int ret = avformat_write_header(output, options.Address()); ret < 0) {
    error = "cannot write the header: " + av::ErrorText(ret);
    return false;
  }
  return true;
}

bool VideoContainer::Encode(EncodedStream& s, const AVFrame* frame, std::string& error) {
  AVCodecContext* encoder = s.encoder.get();
  AVPacket* packet = s.packet.get();
  int ret = avcodec_send_frame(encoder, frame);
  while (ret >= 0) {
    ret = avcodec_receive_packet(encoder, packet);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) break;
    if (s.shift != 0) {
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += s.shift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += s.shift;
    }
    av_packet_rescale_ts(packet, encoder->time_base, s.stream->time_base);
    packet->stream_index = s.stream->index;
    s.bytes += packet->size;
    if (!WritePacket(packet, error)) return false;
  }
  error = std::string("cannot encode ") + s.what + ": " + av::ErrorText(ret);
  return false;
}

bool VideoContainer::WritePacket(AVPacket* packet, std::string& error) {
  int ret = 0;
  {
    std::lock_guard<std::mutex> hold(muxing_);
    ret = av_interleaved_write_frame(output_.get(), packet);  // takes the packet's data
  }
  if (ret >= 0) return true;
  error = "cannot write " + Quoted(shownName_) + ": " + av::ErrorText(ret);
  return false;
}

bool VideoContainer::Finish(std::string& error) {
  AVFormatContext* output = output_.get();
  if (const int ret = av_write_trailer(output); ret < 0) {
    error = "cannot finish " + Quoted(shownName_) + ": " + av::ErrorText(ret);
    return false;
  }
  // The whole file, its index moved to the front included.
  fileBytes_ = avio_size(output->pb);
  if (fileBytes_ < 0) {
    error = "cannot tell the size of " + Quoted(file_) + ": " + av::ErrorText(static_cast<int>(fileBytes_));
    return false;
  }
  if (const int ret = avio_closep(&output->pb); ret < 0) {
    error = "cannot close " + Quoted(file_) + ": " + av::ErrorText(ret);
    return false;
  }
  return true;
}

}  // namespace pm
