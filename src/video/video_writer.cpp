#include "video/video_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/staged_file.h"
#include "video/av_error.h"
#include "video/av_handles.h"
#include "video/yuv_picture.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace pm {
namespace {

// What each file name ending is written as.
struct Container {
  const char* muxer;
  const char* videoEncoder;
  const char* audioEncoder;
};

std::optional<Container> ContainerFor(const std::filesystem::path& out) {
  std::string ending = Utf8(out.extension());
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending == ".mp4") return Container{"mp4", "libx264", "aac"};
  if (ending == ".webm") return Container{"webm", "libvpx-vp9", "libopus"};
  // Opus rather than AAC: Matroska records Opus's encoder delay in the track header, so the
  // pictures start at 0 s; with AAC this FFmpeg shifts every stream by the 1024 samples the
  // encoder puts first (23 ms at 44.1 kHz).
  if (ending == ".mkv") return Container{"matroska", "libx264", "libopus"};
  return std::nullopt;
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + Utf8(path) + "\""; }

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

// Settings for pictures of flat colours with sharp edges on a mostly black background. Both
// leave the picture far above 35 dB PSNR, so they are tuned for speed. Thread counts are what
// measured fastest: beyond them the threads only wait on each other.
void ChooseVideoOptions(const std::string& encoder, AVCodecContext* c, av::Dictionary& options) {
  if (encoder == "libx264") {
    // Frame threads; at 720x720 and 1080x1080 four to eight were fastest, fifteen 20% slower.
    c->thread_count = std::min(CoreCount(), 6);
    options.Set("preset", "superfast");
    options.Set("crf", "18");
    // x264 gives its lookahead a third of the threads by default; on pictures this small
    // the lookahead's slices spend more time waiting on each other than working. B-frames
    // cost a quarter of the time and made a game's video no smaller: its pictures change all
    // over every frame (the frame colour drifts), with nothing between two to predict from.
    options.Set("x264-params", "lookahead-threads=2:bframes=0");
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
    options.Set("crf", "30");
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
  return std::nullopt;
}

// Flushes what FFmpeg wrote to the file to the disk before the file is put in place, so a
// crash never leaves the name on a video whose end is missing.
bool SyncFile(const std::filesystem::path& file, std::string& error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  const int saved = errno;
  if (fd >= 0) ::close(fd);
  if (!ok) error = "cannot flush " + Quoted(file) + " to disk: " + std::strerror(saved);
  return ok;
}

// Pictures and pieces of sound waiting for their threads; enough to ride out uneven encoding
// times, few enough that the caller never runs far ahead.
constexpr size_t kQueuedPictures = 4;
constexpr size_t kQueuedSound = 16;

}  // namespace

// The caller converts each picture and hands it to the picture thread, and hands the sound to
// the sound thread, so that the caller's drawing, both encoders and the video encoder's own
// threads all run at once. Both threads hand packets to the muxer under `muxing`, and the
// muxer puts them in order of time, so the file does not depend on how the threads ran.
struct VideoWriter::State {
  // Declared first so that it goes last: the muxer's file is closed before it is removed.
  std::optional<StagedFile> file;
  Container container{};
  VideoFormat format;

  av::Output output;
  std::mutex muxing;  // around every call into the muxer while the threads run
  av::CodecContext video;
  av::CodecContext audio;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;

  // The picture thread's own.
  av::Packet videoPacket;

  // The sound thread's own.
  av::Packet audioPacket;
  av::Swr resampler;
  av::AudioFifo pending;  // converted sound not yet a whole encoder frame
  av::Frame converted;    // the resampler's output buffer
  av::Frame sound;        // one encoder frame
  int soundFrameSize = 0;
  int64_t samplesSent = 0;  // at the encoder's rate
  int64_t soundShift = 0;   // added to sound packets' timestamps; see OpusShift

  // Shared with the threads, under `lock`.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<av::Frame> queuedPictures;  // converted pictures waiting for the encoder, in order
  std::vector<av::Frame> sparePictures;  // encoded ones, whose buffers the next pictures reuse
  std::deque<std::vector<int16_t>> queuedSound;
  std::vector<std::vector<int16_t>> spareSound;
  bool closing = false;    // nothing more comes: finish both streams
  bool abandoned = false;  // nothing more comes: stop at once
  std::string threadFailure;
  std::thread pictureThread;  // last, so they start after everything they use exists
  std::thread soundThread;

  // The caller's own.
  int64_t picturesSent = 0;
  std::string failure;  // the first error; every later call repeats it
  bool finished = false;

  ~State() { StopThreads(true); }

  // Why the writer takes no more, or empty while it does; a failure of a thread becomes the
  // writer's own.
  std::string Stopped();
  // Sends a frame (nullptr: end of stream) and writes every packet the encoder has ready.
  bool Encode(AVCodecContext* encoder, AVStream* stream, AVPacket* packet, const AVFrame* frame, std::string& error);
  // Makes sure `converted` holds at least `samples` samples.
  bool ReserveConverted(int samples, std::string& error);
  // Resamples interleaved 16-bit frames (none: what the resampler still holds) into `pending`.
  bool Resample(const int16_t* samples, int frames, std::string& error);
  // Encodes whole frames from `pending`; with `all`, the short remainder too.
  bool EncodePending(bool all, std::string& error);

  void RunPictureThread();
  void RunSoundThread();
  // Notes a thread's failure; the first one is the one reported.
  void ThreadFailed(const std::string& error);
  // Ends the threads: at once when abandoning, else after they have flushed the encoders.
  void StopThreads(bool abandon);
};

bool VideoWriter::State::Encode(AVCodecContext* encoder, AVStream* stream, AVPacket* packet, const AVFrame* frame,
                                std::string& error) {
  const char* what = encoder == video.get() ? "the pictures" : "the sound";
  int ret = avcodec_send_frame(encoder, frame);
  if (ret < 0) {
    error = std::string("cannot encode ") + what + ": " + av::ErrorText(ret);
    return false;
  }
  for (;;) {
    ret = avcodec_receive_packet(encoder, packet);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) {
      error = std::string("cannot encode ") + what + ": " + av::ErrorText(ret);
      return false;
    }
    if (encoder == audio.get() && soundShift != 0) {
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += soundShift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += soundShift;
    }
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    {
      std::lock_guard<std::mutex> hold(muxing);
      ret = av_interleaved_write_frame(output.get(), packet);  // takes the packet's data
    }
    if (ret < 0) {
      error = "cannot write " + Quoted(file->Final()) + ": " + av::ErrorText(ret);
      return false;
    }
  }
}

bool VideoWriter::State::ReserveConverted(int samples, std::string& error) {
  if (converted->nb_samples >= samples && converted->buf[0]) return true;
  av_frame_unref(converted.get());
  converted->format = audio->sample_fmt;
  converted->nb_samples = samples;
  int ret = av_channel_layout_copy(&converted->ch_layout, &audio->ch_layout);
  if (ret >= 0) ret = av_frame_get_buffer(converted.get(), 0);
  if (ret < 0) {
    error = "cannot allocate a sound buffer: " + av::ErrorText(ret);
    return false;
  }
  return true;
}

bool VideoWriter::State::Resample(const int16_t* samples, int frames, std::string& error) {
  for (;;) {
    const int room = swr_get_out_samples(resampler.get(), frames);
    if (room < 0) {
      error = "cannot convert the sound: " + av::ErrorText(room);
      return false;
    }
    if (room == 0) return true;
    if (!ReserveConverted(room, error)) return false;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int got = swr_convert(resampler.get(), converted->data, room, samples ? in : nullptr, frames);
    if (got < 0) {
      error = "cannot convert the sound: " + av::ErrorText(got);
      return false;
    }
    if (av_audio_fifo_write(pending.get(), reinterpret_cast<void**>(converted->data), got) != got) {
      error = "cannot buffer the sound: out of memory";
      return false;
    }
    // Input is taken whole at once; draining (no input) goes on until nothing comes out.
    if (samples || got == 0) return true;
  }
}

bool VideoWriter::State::EncodePending(bool all, std::string& error) {
  const bool smallLastFrame = (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  for (;;) {
    const int available = av_audio_fifo_size(pending.get());
    if (available == 0 || (!all && available < soundFrameSize)) return true;
    const int take = std::min(available, soundFrameSize);
    sound->nb_samples = soundFrameSize;
    int ret = av_frame_make_writable(sound.get());
    if (ret < 0) {
      error = "cannot allocate a sound frame: " + av::ErrorText(ret);
      return false;
    }
    if (av_audio_fifo_read(pending.get(), reinterpret_cast<void**>(sound->data), take) != take) {
      error = "cannot read back buffered sound";
      return false;
    }
    if (take < soundFrameSize && !smallLastFrame) {
      av_samples_set_silence(sound->data, take, soundFrameSize - take, audio->ch_layout.nb_channels,
                             audio->sample_fmt);
    } else {
      sound->nb_samples = take;
    }
    sound->pts = samplesSent;
    samplesSent += sound->nb_samples;
    if (!Encode(audio.get(), audioStream, audioPacket.get(), sound.get(), error)) return false;
  }
}

std::string VideoWriter::State::Stopped() {
  if (finished) return "the video is already finished";
  if (!failure.empty()) return "the video writer stopped after an error: " + failure;
  std::lock_guard<std::mutex> hold(lock);
  failure = threadFailure;  // reported in its own words the first time
  return failure;
}

void VideoWriter::State::ThreadFailed(const std::string& error) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (threadFailure.empty()) threadFailure = error;
  }
  wake.notify_all();  // a caller waiting for room sees it
}

void VideoWriter::State::RunPictureThread() {
  std::string error;
  for (;;) {
    av::Frame picture;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return !queuedPictures.empty() || closing || abandoned; });
      if (abandoned || queuedPictures.empty()) break;
      picture = std::move(queuedPictures.front());
      queuedPictures.pop_front();
    }
    wake.notify_all();  // there is room in the queue
    const bool ok = Encode(video.get(), videoStream, videoPacket.get(), picture.get(), error);
    {
      std::lock_guard<std::mutex> hold(lock);
      sparePictures.push_back(std::move(picture));
    }
    if (!ok) return ThreadFailed(error);  // the rest are dropped
  }
  bool flush = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    flush = !abandoned;
  }
  if (flush && !Encode(video.get(), videoStream, videoPacket.get(), nullptr, error)) ThreadFailed(error);
}

void VideoWriter::State::RunSoundThread() {
  std::string error;
  const size_t channels = static_cast<size_t>(format.channels);
  for (;;) {
    std::vector<int16_t> piece;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return !queuedSound.empty() || closing || abandoned; });
      if (abandoned || queuedSound.empty()) break;
      piece = std::move(queuedSound.front());
      queuedSound.pop_front();
    }
    wake.notify_all();
    const bool ok = Resample(piece.data(), static_cast<int>(piece.size() / channels), error) &&
                    EncodePending(false, error);
    {
      std::lock_guard<std::mutex> hold(lock);
      spareSound.push_back(std::move(piece));
    }
    if (!ok) return ThreadFailed(error);
  }
  bool flush = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    flush = !abandoned;
  }
  // What the resampler still holds, the last short frame, and the encoder's own delay.
  if (flush && !(Resample(nullptr, 0, error) && EncodePending(true, error) &&
                 Encode(audio.get(), audioStream, audioPacket.get(), nullptr, error)))
    ThreadFailed(error);
}

void VideoWriter::State::StopThreads(bool abandon) {
  {
    std::lock_guard<std::mutex> hold(lock);
    closing = true;
    abandoned = abandoned || abandon;
  }
  wake.notify_all();
  if (pictureThread.joinable()) pictureThread.join();
  if (soundThread.joinable()) soundThread.join();
}

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoWriter::~VideoWriter() = default;

std::unique_ptr<VideoWriter> VideoWriter::Create(Files& files, const std::filesystem::path& out,
                                                 const VideoFormat& format, std::string& error) {
  // FFmpeg's libraries report every encoder's settings and statistics on standard error unless
  // told not to; what goes wrong is told in the writer's own words.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  const std::string cannot = "cannot write a video to " + Quoted(out) + ": ";
  const std::optional<Container> container = ContainerFor(out);
  if (!container) {
    error = cannot + "the file name must end in .mp4, .webm or .mkv";
    return nullptr;
  }
  if (std::optional<std::string> problem = CheckFormat(format)) {
    error = cannot + *problem;
    return nullptr;
  }
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(container->videoEncoder);
  const AVCodec* audioCodec = avcodec_find_encoder_by_name(container->audioEncoder);
  if (!videoCodec || !audioCodec) {
    error = cannot + "this FFmpeg has no " + (videoCodec ? container->audioEncoder : container->videoEncoder) +
            " encoder";
    return nullptr;
  }

  std::error_code ec;
  if (!out.has_filename()) {
    error = cannot + "it names a folder, not a file";
    return nullptr;
  }
  if (files.Kind(out, ec) == FileKind::Directory) {
    error = cannot + "a folder of that name is in the way";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->container = *container;
  state->format = format;
  // An empty file under a temporary name beside out, which FFmpeg then writes.
  std::string why;
  std::optional<StagedFile> staged = StagedFile::Create(files, out, "", why);
  if (!staged) {
    error = cannot + "cannot create a file in " + Quoted(FolderOf(out)) + ": " + why;
    return nullptr;
  }
  state->file.emplace(std::move(*staged));
  const std::string url = FileUrl(state->file->Temp());

  AVFormatContext* output = nullptr;
  int ret = avformat_alloc_output_context2(&output, nullptr, container->muxer, url.c_str());
  if (ret < 0) {
    error = cannot + "no " + container->muxer + " muxer: " + av::ErrorText(ret);
    return nullptr;
  }
  state->output.reset(output);
  // Write only once every stream has a packet waiting, so the file is interleaved whatever
  // order pictures and sound arrive in.
  output->max_interleave_delta = 0;
  const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // The video encoder: BT.709 limited range 4:2:0, which every player and site takes.
  state->video.reset(avcodec_alloc_context3(videoCodec));
  AVCodecContext* v = state->video.get();
  v->width = format.width;
  v->height = format.height;
  v->time_base = AVRational{1, format.framesPerSecond};
  v->framerate = AVRational{format.framesPerSecond, 1};
  v->sample_aspect_ratio = AVRational{1, 1};
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  v->gop_size = 10 * format.framesPerSecond;  // a key frame every 10 s, for seeking
  v->color_range = AVCOL_RANGE_MPEG;
  v->color_primaries = AVCOL_PRI_BT709;
  v->color_trc = AVCOL_TRC_BT709;
  v->colorspace = AVCOL_SPC_BT709;
  if (globalHeader) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av::Dictionary videoOptions;
  ChooseVideoOptions(container->videoEncoder, v, videoOptions);
  if ((ret = avcodec_open2(v, videoCodec, videoOptions.Address())) < 0) {
    error = cannot + "cannot open the " + container->videoEncoder + " encoder: " + av::ErrorText(ret);
    return nullptr;
  }
  if (const AVDictionaryEntry* left = videoOptions.FirstLeft()) {
    error = cannot + container->videoEncoder + " does not know the option " + left->key;
    return nullptr;
  }

  // The sound encoder.
  state->audio.reset(avcodec_alloc_context3(audioCodec));
  AVCodecContext* a = state->audio.get();
  a->sample_fmt = ChooseSampleFormat(audioCodec);
  a->sample_rate = ChooseSampleRate(audioCodec, format.sampleRate);
  av_channel_layout_default(&a->ch_layout, format.channels);
  a->bit_rate = std::string(container->audioEncoder) == "libopus" ? 96000 : 128000;
  a->time_base = AVRational{1, a->sample_rate};
  if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av::Dictionary audioOptions;
  ChooseAudioOptions(container->audioEncoder, audioOptions);
  if ((ret = avcodec_open2(a, audioCodec, audioOptions.Address())) < 0) {
    error = cannot + "cannot open the " + container->audioEncoder + " encoder: " + av::ErrorText(ret);
    return nullptr;
  }
  state->soundFrameSize = a->frame_size > 0 ? a->frame_size : 1024;
  state->soundShift = OpusShift(*container, a);

  for (AVCodecContext* encoder : {v, a}) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream || (ret = avcodec_parameters_from_context(stream->codecpar, encoder)) < 0) {
      error = cannot + "cannot add a stream: " + av::ErrorText(stream ? ret : AVERROR(ENOMEM));
      return nullptr;
    }
    stream->time_base = encoder->time_base;
    (encoder == v ? state->videoStream : state->audioStream) = stream;
  }
  state->videoStream->avg_frame_rate = v->framerate;

  if ((ret = avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = cannot + "cannot open " + Quoted(state->file->Temp()) + ": " + av::ErrorText(ret);
    return nullptr;
  }
  av::Dictionary muxerOptions;
  // The index goes to the front of an .mp4 once it is complete, so players start at once.
  if (std::string(container->muxer) == "mp4") muxerOptions.Set("movflags", "+faststart");
  if ((ret = avformat_write_header(output, muxerOptions.Address())) < 0) {
    error = cannot + "cannot write the header: " + av::ErrorText(ret);
    return nullptr;
  }

  // Buffers: the sound converter's, and the sound waiting for a whole frame.
  state->videoPacket.reset(av_packet_alloc());
  state->audioPacket.reset(av_packet_alloc());
  state->converted.reset(av_frame_alloc());
  state->sound.reset(av_frame_alloc());
  state->pending.reset(av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, 4 * state->soundFrameSize));
  if (!state->videoPacket || !state->audioPacket || !state->converted || !state->sound ||
      !state->pending) {
    error = cannot + "out of memory";
    return nullptr;
  }
  AVFrame* sound = state->sound.get();
  sound->format = a->sample_fmt;
  sound->nb_samples = state->soundFrameSize;
  sound->sample_rate = a->sample_rate;
  ret = av_channel_layout_copy(&sound->ch_layout, &a->ch_layout);
  if (ret >= 0) ret = av_frame_get_buffer(sound, 0);
  if (ret < 0) {
    error = cannot + "cannot allocate frames: " + av::ErrorText(ret);
    return nullptr;
  }

  AVChannelLayout inputLayout;
  av_channel_layout_default(&inputLayout, format.channels);
  SwrContext* resampler = nullptr;
  ret = swr_alloc_set_opts2(&resampler, &a->ch_layout, a->sample_fmt, a->sample_rate, &inputLayout,
                            AV_SAMPLE_FMT_S16, format.sampleRate, 0, nullptr);
  state->resampler.reset(resampler);
  if (ret >= 0) ret = swr_init(resampler);
  if (ret < 0) {
    error = cannot + "cannot set up the sound converter: " + av::ErrorText(ret);
    return nullptr;
  }
  State* s = state.get();
  state->pictureThread = std::thread([s] { s->RunPictureThread(); });
  state->soundThread = std::thread([s] { s->RunSoundThread(); });
  return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(state)));
}

bool VideoWriter::Fail(std::string& error, std::string message) {
  state_->failure = message;
  error = std::move(message);
  return false;
}

bool VideoWriter::AddPicture(const uint32_t* pixels, int width, int height, int stride, std::string& error) {
  State& s = *state_;
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  if (!pixels) return Fail(error, "a picture without pixels");
  const int scale = width > 0 ? s.format.width / width : 0;
  if (width <= 0 || height <= 0 || stride < width || scale == 0 || width * scale != s.format.width ||
      height != s.format.height / scale || s.format.height % scale != 0) {
    return Fail(error, "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                           " does not scale by a whole number to the video's " + std::to_string(s.format.width) + "x" +
                           std::to_string(s.format.height));
  }
  // Converted on this thread into a spare frame, and encoded on the picture thread; waits
  // while the queue is full, so the caller never runs far ahead of the encoder.
  av::Frame picture;
  {
    std::unique_lock<std::mutex> hold(s.lock);
    s.wake.wait(hold, [&s] { return s.queuedPictures.size() < kQueuedPictures || !s.threadFailure.empty(); });
    if (!s.threadFailure.empty()) {
      hold.unlock();
      error = s.Stopped();
      return false;
    }
    if (!s.sparePictures.empty()) {
      picture = std::move(s.sparePictures.back());
      s.sparePictures.pop_back();
    }
  }
  if (!picture) {
    picture.reset(av_frame_alloc());
    if (!picture) return Fail(error, "cannot allocate a picture: out of memory");
    const AVCodecContext* v = s.video.get();
    picture->format = v->pix_fmt;
    picture->width = v->width;
    picture->height = v->height;
    picture->color_range = v->color_range;
    picture->color_primaries = v->color_primaries;
    picture->color_trc = v->color_trc;
    picture->colorspace = v->colorspace;
    if (const int ret = av_frame_get_buffer(picture.get(), 0); ret < 0) {
      return Fail(error, "cannot allocate a picture: " + av::ErrorText(ret));
    }
  }
  // The encoder may still hold a reference to a spare's buffer; then this gives it a new one.
  if (const int ret = av_frame_make_writable(picture.get()); ret < 0) {
    return Fail(error, "cannot allocate a picture: " + av::ErrorText(ret));
  }
  ToYuv420(pixels, width, height, stride, scale, picture->data, picture->linesize);
  picture->pts = s.picturesSent++;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.queuedPictures.push_back(std::move(picture));
  }
  s.wake.notify_all();
  return true;
}

bool VideoWriter::AddSound(const int16_t* samples, size_t frames, std::string& error) {
  State& s = *state_;
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  if (!samples && frames > 0) return Fail(error, "sound without samples");
  // In pieces, so a whole soundtrack at once needs no buffer of its size on the way.
  constexpr size_t kPiece = 8192;
  const size_t channels = static_cast<size_t>(s.format.channels);
  while (frames > 0) {
    const size_t piece = std::min(frames, kPiece);
    std::vector<int16_t> copy;
    {
      std::unique_lock<std::mutex> hold(s.lock);
      s.wake.wait(hold, [&s] { return s.queuedSound.size() < kQueuedSound || !s.threadFailure.empty(); });
      if (!s.threadFailure.empty()) {
        hold.unlock();
        error = s.Stopped();
        return false;
      }
      if (!s.spareSound.empty()) {
        copy = std::move(s.spareSound.back());
        s.spareSound.pop_back();
      }
    }
    copy.assign(samples, samples + piece * channels);
    {
      std::lock_guard<std::mutex> hold(s.lock);
      s.queuedSound.push_back(std::move(copy));
    }
    s.wake.notify_all();
    samples += piece * channels;
    frames -= piece;
  }
  return true;
}

bool VideoWriter::Finish(std::string& error) {
  State& s = *state_;
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  // The threads encode what is queued and flush their encoders.
  s.StopThreads(false);
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  std::string message;
  AVFormatContext* output = s.output.get();
  int ret = av_write_trailer(output);
  if (ret < 0) return Fail(error, "cannot finish " + Quoted(s.file->Final()) + ": " + av::ErrorText(ret));
  ret = avio_closep(&output->pb);
  if (ret < 0) return Fail(error, "cannot close " + Quoted(s.file->Temp()) + ": " + av::ErrorText(ret));
  if (!SyncFile(s.file->Temp(), message)) return Fail(error, message);
  if (!s.file->Commit(message))
    return Fail(error, "cannot move the finished video to " + Quoted(s.file->Final()) + ": " + message);
  s.finished = true;
  return true;
}

}  // namespace pm
