/*
 * Decodes a media file with FFmpeg into the times of its pictures, the RGB pixels of chosen
 * pictures and its sound as interleaved floats. Open picks a video stream, which must exist, and
 * an audio stream, which may be missing, and opens a decoder for each. Decode then makes one pass
 * over the packets, handing each to its stream's decoder; Drain collects the finished frames and
 * passes them to TakePicture or TakeSound. State keeps the FFmpeg handles between calls, while a
 * Pass holds what a single Decode gathers. Once the decoders are flushed, the sound is shifted to
 * start in step with the first picture.
 */
#include "video_reader.h"

#include <algorithm>
#include <set>

#include "video/av_error.h"
#include "video/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace pm {
namespace {

// Only the reader scales decoded pictures back to RGB.
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Sws = std::unique_ptr<SwsContext, SwsFree>;

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Opens a decoder for a stream, using all cores; nullptr and error set on failure.
av::CodecContext OpenDecoder(const AVStream* stream, std::string& error) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
    return nullptr;
  }
  av::CodecContext decoder(avcodec_alloc_context3(codec));
  // A failed allocation is turned into an error code, so the one check below covers allocation,
  // parameters and opening.
  int ret = decoder ? avcodec_parameters_to_context(decoder.get(), stream->codecpar) : AVERROR(ENOMEM);
  if (ret >= 0) {
    // Gives the decoder the unit of the packets' timestamps, which it needs to correct a frame's
    // time when it drops samples from the start of the sound.
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 0;
    ret = avcodec_open2(decoder.get(), codec, nullptr);
  }
  if (ret < 0) {
    error = std::string("cannot open the ") + codec->name + " decoder: " + av::ErrorText(ret);
    return nullptr;
  }
  return decoder;
}

}  // namespace

struct VideoReader::State {
  std::filesystem::path file;
  av::Input input;
  // Both streams belong to input and live only as long as it does. audioStream and audio stay null
  // for a file without sound.
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  av::CodecContext video;
  av::CodecContext audio;
  // Made anew for each kept picture from that frame's size and format.
  Sws toRgb;
  av::Frame rgb;  // toRgb's output
  av::Swr toFloat;
  // Set by the first Decode and never cleared: by then the input has been read on and nothing here
  // rewinds it.
  bool decoded = false;

  // What one decoding pass gathers.
  struct Pass {
    DecodedVideo* out = nullptr;
    // Picture numbers from 0, in the order the decoder gives them out. Duplicates in the caller's
    // list fall away.
    std::set<int> keep;
    // In the video stream's time base, while firstSoundPts is in the audio stream's; they must be
    // rescaled before they are compared.
    int64_t firstPicturePts = AV_NOPTS_VALUE;
    int64_t firstSoundPts = AV_NOPTS_VALUE;
    std::vector<float> sound;  // from the first sound frame on
  };

  // Takes every frame the decoder has ready; false and error set on a decoding failure.
  bool Drain(AVCodecContext* decoder, AVFrame* frame, Pass& pass, std::string& error);
  bool TakePicture(const AVFrame* frame, Pass& pass, std::string& error);
  bool TakeSound(const AVFrame* frame, Pass& pass, std::string& error);
};

bool VideoReader::State::Drain(AVCodecContext* decoder, AVFrame* frame, Pass& pass, std::string& error) {
  for (;;) {
    const int ret = avcodec_receive_frame(decoder, frame);
    // EAGAIN means the decoder wants another packet, EOF that it has been flushed and is empty.
    // Both end the loop normally.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) {
      error = "cannot decode " + Quoted(file) + ": " + av::ErrorText(ret);
      return false;
    }
    const bool ok = decoder == video.get() ? TakePicture(frame, pass, error) : TakeSound(frame, pass, error);
    // Done before ok is looked at, so the frame's buffers are let go on failure too.
    av_frame_unref(frame);
    if (!ok) return false;
  }
}

bool VideoReader::State::TakePicture(const AVFrame* frame, Pass& pass, std::string& error) {
  // The number of pictures seen so far, so the first one is 0. It has to be read before the
  // push_back below.
  const int index = static_cast<int>(pass.out->pictureTimes.size());
  const int64_t pts = frame->best_effort_timestamp;
  if (pass.firstPicturePts == AV_NOPTS_VALUE) pass.firstPicturePts = pts;
  // Stored in microseconds: with a time base of 1/1000, a timestamp of 50 becomes 50000.
  pass.out->pictureTimes.push_back(av_rescale_q(pts, videoStream->time_base, AVRational{1, 1000000}));
  // The time is already stored, so pictureTimes covers all decoded pictures, while only the kept
  // ones cost a conversion.
  if (!pass.keep.contains(index)) return true;

  // Nearest-neighbour chroma, so a flat 2x2 block comes back as one colour.
  toRgb.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                             frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
  if (!toRgb) {
    error = "cannot convert the pictures of " + Quoted(file) + " to RGB";
    return false;
  }
  // Uses the colour matrix and range the frame itself states, and asks for full-range RGB.
  // Brightness 0 and 1 << 16 for contrast and saturation, which is 1.0 in 16.16 fixed point, leave
  // the picture unadjusted.
  sws_setColorspaceDetails(toRgb.get(), sws_getCoefficients(frame->colorspace), frame->color_range == AVCOL_RANGE_JPEG,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  // swscale's RGB writers may store past the end of a row, so convert into a padded frame
  // and copy the rows out.
  if (!rgb) rgb.reset(av_frame_alloc());
  if (!rgb || rgb->width != frame->width || rgb->height != frame->height) {
    av_frame_unref(rgb.get());
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = frame->width;
    rgb->height = frame->height;
    if (const int ret = av_frame_get_buffer(rgb.get(), 0); ret < 0) {
      error = "cannot allocate a picture: " + av::ErrorText(ret);
      return false;
    }
  }
  sws_scale(toRgb.get(), frame->data, frame->linesize, 0, frame->height, rgb->data, rgb->linesize);
  // Rows are stored without padding: a width of 720 gives 2160 bytes. The source is stepped by its
  // linesize, which may be larger, so one copy of the whole block would slant the picture.
  const size_t row = static_cast<size_t>(frame->width) * 3;
  std::vector<uint8_t>& picture = pass.out->pictures[index];
  picture.resize(row * static_cast<size_t>(frame->height));
  for (int y = 0; y < frame->height; ++y) {
    std::copy_n(rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0], row, picture.data() + row * y);
  }
  return true;
}

bool VideoReader::State::TakeSound(const AVFrame* frame, Pass& pass, std::string& error) {
  // The converter is made from the first sound frame and kept for the rest. Rate and channel
  // layout are the same on both sides, so only the sample format changes.
  if (!toFloat) {
    SwrContext* converter = nullptr;
    AVChannelLayout layout = frame->ch_layout;  // swr_alloc_set_opts2 takes it unqualified; it only reads it
    int ret = swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, &layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // Takes ownership before ret is checked, so the converter is freed on the error path as well.
    toFloat.reset(converter);
    if (ret >= 0) ret = swr_init(converter);
    if (ret < 0) {
      error = "cannot convert the sound of " + Quoted(file) + ": " + av::ErrorText(ret);
      return false;
    }
    // Only the first frame's time is kept; later frames are appended directly behind it, without a
    // look at their own times.
    pass.firstSoundPts = frame->best_effort_timestamp;
  }
  const int channels = frame->ch_layout.nb_channels;
  const size_t start = pass.sound.size();
  // Makes room for the whole frame, such as 2048 floats for 1024 stereo samples; after the
  // conversion it is cut to what was written.
  pass.sound.resize(start + static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels));
  // Interleaved output has a single plane. The pointer is taken after the resize, which may move
  // the buffer.
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pass.sound.data() + start)};
  const int got = swr_convert(toFloat.get(), out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
  if (got < 0) {
    error = "cannot convert the sound of " + Quoted(file) + ": " + av::ErrorText(got);
    return false;
  }
  pass.sound.resize(start + static_cast<size_t>(got) * static_cast<size_t>(channels));
  return true;
}

VideoReader::VideoReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because deleting the State needs its full definition.
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::Open(const std::filesystem::path& file, std::string& error) {
  auto state = std::make_unique<State>();
  state->file = file;
  AVFormatContext* input = nullptr;
  // The prefix keeps FFmpeg from taking the part of a path before a colon for a protocol name.
  const std::string url = "file:" + file.string();
  int ret = avformat_open_input(&input, url.c_str(), nullptr, nullptr);
  if (ret < 0) {
    error = "cannot open " + Quoted(file) + ": " + av::ErrorText(ret);
    return nullptr;
  }
  // Ownership starts only now, as avformat_open_input frees the context itself when it fails. From
  // here on each early return closes the input through state.
  state->input.reset(input);
  if ((ret = avformat_find_stream_info(input, nullptr)) < 0) {
    error = "cannot read the streams of " + Quoted(file) + ": " + av::ErrorText(ret);
    return nullptr;
  }
  const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) {
    error = Quoted(file) + " has no video stream";
    return nullptr;
  }
  state->videoStream = input->streams[videoIndex];
  if (!(state->video = OpenDecoder(state->videoStream, error))) return nullptr;
  // Passing the video stream makes FFmpeg prefer sound that belongs to the same programme.
  const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  if (audioIndex >= 0) {
    state->audioStream = input->streams[audioIndex];
    if (!(state->audio = OpenDecoder(state->audioStream, error))) return nullptr;
  }
  return std::unique_ptr<VideoReader>(new VideoReader(std::move(state)));
}

std::string VideoReader::VideoCodec() const { return avcodec_get_name(state_->videoStream->codecpar->codec_id); }
std::string VideoReader::AudioCodec() const {
  return state_->audioStream ? avcodec_get_name(state_->audioStream->codecpar->codec_id) : "";
}
// Size, codec names, sample rate and channels come from the stream parameters, so they can be
// asked for before Decode.
int VideoReader::Width() const { return state_->videoStream->codecpar->width; }
int VideoReader::Height() const { return state_->videoStream->codecpar->height; }
double VideoReader::FramesPerSecond() const {
  return av_q2d(av_guess_frame_rate(state_->input.get(), state_->videoStream, nullptr));
}
double VideoReader::DurationSeconds() const {
  // Counted in AV_TIME_BASE units, so 3000000 gives 3.0 seconds; an unknown duration gives 0.
  const int64_t d = state_->input->duration;
  return d == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(d) / AV_TIME_BASE;
}
int VideoReader::SampleRate() const { return state_->audioStream ? state_->audioStream->codecpar->sample_rate : 0; }
int VideoReader::Channels() const {
  return state_->audioStream ? state_->audioStream->codecpar->ch_layout.nb_channels : 0;
}

// Clears out first, even when it then refuses a second pass. After a failure midway, out may hold
// the pictures taken so far but no sound, which is moved there only at the end.
bool VideoReader::Decode(const std::vector<int>& keep, DecodedVideo& out, std::string& error) {
  State& s = *state_;
  out = DecodedVideo{};
  State::Pass pass;
  pass.out = &out;
  pass.keep = std::set<int>(keep.begin(), keep.end());
  if (s.decoded) {
    error = "the file was decoded already; open it again to decode it again";
    return false;
  }
  // Set before any reading, so a pass that fails uses up the reader too.
  s.decoded = true;
  av::Packet packet(av_packet_alloc());
  av::Frame frame(av_frame_alloc());
  if (!packet || !frame) {
    error = "out of memory";
    return false;
  }
  int ret = 0;
  for (;;) {
    ret = av_read_frame(s.input.get(), packet.get());
    if (ret == AVERROR_EOF) break;
    if (ret < 0) {
      error = "cannot read " + Quoted(s.file) + ": " + av::ErrorText(ret);
      return false;
    }
    // Stays null for packets of other streams, which are dropped.
    AVCodecContext* decoder = nullptr;
    if (packet->stream_index == s.videoStream->index) decoder = s.video.get();
    if (s.audioStream && packet->stream_index == s.audioStream->index) decoder = s.audio.get();
    if (decoder) {
      ret = avcodec_send_packet(decoder, packet.get());
      av_packet_unref(packet.get());
      if (ret < 0) {
        error = "cannot decode " + Quoted(s.file) + ": " + av::ErrorText(ret);
        return false;
      }
      // Emptying the decoder after each packet matters: with frames still waiting it could refuse
      // the next packet with EAGAIN, which is treated as an error above.
      if (!s.Drain(decoder, frame.get(), pass, error)) return false;
    } else {
      av_packet_unref(packet.get());
    }
  }
  // A null packet flushes a decoder. Frames held back for reordering or by decoding threads come
  // out only now; without this step the last pictures could be missing.
  for (AVCodecContext* decoder : {s.video.get(), s.audio.get()}) {
    if (!decoder) continue;
    if ((ret = avcodec_send_packet(decoder, nullptr)) < 0) {
      error = "cannot decode " + Quoted(s.file) + ": " + av::ErrorText(ret);
      return false;
    }
    if (!s.Drain(decoder, frame.get(), pass, error)) return false;
  }

  // Put the sound on the pictures' clock: pad or trim its start by how far its first sample
  // lies from the first picture.
  if (s.audioStream && pass.firstSoundPts != AV_NOPTS_VALUE && pass.firstPicturePts != AV_NOPTS_VALUE) {
    // One tick per sample, so the offset counts samples per channel. At 48000 Hz, sound that
    // starts 20 ms after the first picture gives 960, and that many silent samples go in front for
    // each channel; at -960 as many are cut off.
    const AVRational perSample{1, s.audioStream->codecpar->sample_rate};
    const int64_t offset = av_rescale_q(pass.firstSoundPts, s.audioStream->time_base, perSample) -
                           av_rescale_q(pass.firstPicturePts, s.videoStream->time_base, perSample);
    const size_t channels = static_cast<size_t>(Channels());
    if (offset >= 0) {
      out.sound.assign(static_cast<size_t>(offset) * channels, 0.0f);
      out.sound.insert(out.sound.end(), pass.sound.begin(), pass.sound.end());
    } else {
      // Limited to the sound there is, so sound lying wholly before the first picture ends up
      // empty.
      const size_t drop = std::min(pass.sound.size(), static_cast<size_t>(-offset) * channels);
      out.sound.assign(pass.sound.begin() + static_cast<std::ptrdiff_t>(drop), pass.sound.end());
    }
  }
  // Without an audio stream, or with either first timestamp unknown, out.sound stays empty and the
  // pass still succeeds.
  return true;
}

}  // namespace pm
