/*
 * Converts interleaved 16-bit sound to the encoder's sample format, rate and channel layout, cuts
 * it into frames of the encoder's size and hands them to the container. Samples go from the
 * resampler into a FIFO, which evens out pieces of differing length, and from there into a single
 * reused frame. Add leaves an incomplete frame waiting for the next call, and Finish empties the
 * stages in the order they feed each other.
 */
#include "video/sound_encoder.h"

#include <algorithm>

#include "video/av_error.h"
#include "video/video_container.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace pm {

// The stream and its encoder are borrowed from the container, which must outlive this object. The
// encoder must already be open, since opening sets frame_size; an encoder that leaves it at 0
// takes frames of varying size, and 1024 is used.
SoundEncoder::SoundEncoder(VideoContainer& container, int inputChannels)
    : container_(&container),
      stream_(&container.Audio()),
      encoder_(container.Audio().encoder.get()),
      inputChannels_(inputChannels),
      frameSize_(encoder_->frame_size > 0 ? encoder_->frame_size : 1024) {}

std::optional<SoundEncoder> SoundEncoder::Create(VideoContainer& container, int inputRate, int inputChannels,
                                                 std::string& error) {
  SoundEncoder sound(container, inputChannels);
  if (!sound.SetUpFrames(error) || !sound.SetUpConverter(inputRate, error)) return std::nullopt;
  return sound;
}

// Buffers: the converter's output, the sound waiting for a whole frame, and that frame.
bool SoundEncoder::SetUpFrames(std::string& error) {
  const AVCodecContext* a = encoder_;
  converted_.reset(av_frame_alloc());
  sound_.reset(av_frame_alloc());
  // The FIFO starts with room for four frames, 4096 samples per channel at a frame size of 1024,
  // and grows when a write needs more.
  pending_.reset(av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, 4 * frameSize_));
  if (!converted_ || !sound_ || !pending_) {
    error = "out of memory";
    return false;
  }
  AVFrame* sound = sound_.get();
  sound->format = a->sample_fmt;
  sound->nb_samples = frameSize_;
  sound->sample_rate = a->sample_rate;
  int ret = av_channel_layout_copy(&sound->ch_layout, &a->ch_layout);
  if (ret >= 0) ret = av_frame_get_buffer(sound, 0);
  if (ret < 0) {
    error = "cannot allocate frames: " + av::ErrorText(ret);
    return false;
  }
  return true;
}

bool SoundEncoder::SetUpConverter(int inputRate, std::string& error) {
  AVCodecContext* a = encoder_;
  AVChannelLayout inputLayout;
  av_channel_layout_default(&inputLayout, inputChannels_);
  SwrContext* resampler = nullptr;
  int ret = swr_alloc_set_opts2(&resampler, &a->ch_layout, a->sample_fmt, a->sample_rate, &inputLayout,
                                AV_SAMPLE_FMT_S16, inputRate, 0, nullptr);
  // The handle takes ownership before any result is checked, so a failed swr_init still frees the
  // resampler.
  resampler_.reset(resampler);
  if (ret >= 0) ret = swr_init(resampler);
  if (ret < 0) {
    error = "cannot set up the sound converter: " + av::ErrorText(ret);
    return false;
  }
  return true;
}

bool SoundEncoder::Add(const int16_t* samples, int frames, std::string& error) {
  return Resample(samples, frames, error) && EncodePending(false, error);
}

// What the resampler still holds, the last short frame, and the encoder's own delay.
bool SoundEncoder::Finish(std::string& error) {
  return Resample(nullptr, 0, error) && EncodePending(true, error) && container_->Encode(*stream_, nullptr, error);
}

bool SoundEncoder::ReserveConverted(int samples, std::string& error) {
  // nb_samples holds the buffer's capacity, not the count last converted: a buffer for 1200
  // samples serves a request for 1100, while one for 1300 replaces it.
  if (converted_->nb_samples >= samples && converted_->buf[0]) return true;
  // Unreferencing also resets the frame's fields, so format, size and layout must be set again
  // before allocating.
  av_frame_unref(converted_.get());
  converted_->format = encoder_->sample_fmt;
  converted_->nb_samples = samples;
  int ret = av_channel_layout_copy(&converted_->ch_layout, &encoder_->ch_layout);
  if (ret >= 0) ret = av_frame_get_buffer(converted_.get(), 0);
  if (ret < 0) {
    error = "cannot allocate a sound buffer: " + av::ErrorText(ret);
    return false;
  }
  return true;
}

bool SoundEncoder::Resample(const int16_t* samples, int frames, std::string& error) {
  for (;;) {
    // This is an upper bound that includes samples the resampler still holds; the real count is
    // what swr_convert returns.
    const int room = swr_get_out_samples(resampler_.get(), frames);
    if (room < 0) {
      error = "cannot convert the sound: " + av::ErrorText(room);
      return false;
    }
    if (room == 0) return true;
    if (!ReserveConverted(room, error)) return false;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    // A null input tells the resampler to flush its tail.
    const int got = swr_convert(resampler_.get(), converted_->data, room, samples ? in : nullptr, frames);
    if (got < 0) {
      error = "cannot convert the sound: " + av::ErrorText(got);
      return false;
    }
    if (av_audio_fifo_write(pending_.get(), reinterpret_cast<void**>(converted_->data), got) != got) {
      error = "cannot buffer the sound: out of memory";
      return false;
    }
    // Input is taken whole at once; draining (no input) goes on until nothing comes out.
    if (samples || got == 0) return true;
  }
}

bool SoundEncoder::EncodePending(bool all, std::string& error) {
  for (;;) {
    const int available = av_audio_fifo_size(pending_.get());
    // With 2500 samples waiting and a frame size of 1024, two frames go out and 452 samples stay,
    // unless all is set, when they become the last frame.
    if (available == 0 || (!all && available < frameSize_)) return true;
    if (!TakeFrame(available, error)) return false;
    // Timestamps count samples per channel, giving 0, 1024, 2048 and so on. TakeFrame has already
    // set nb_samples, so the count advances by what is really sent.
    sound_->pts = samplesSent_;
    samplesSent_ += sound_->nb_samples;
    if (!container_->Encode(*stream_, sound_.get(), error)) return false;
  }
}

bool SoundEncoder::TakeFrame(int available, std::string& error) {
  const bool smallLastFrame = (encoder_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  const int take = std::min(available, frameSize_);
  // The full size is restored first because av_frame_make_writable sizes a new buffer by
  // nb_samples. It allocates one when the encoder still holds a reference to the previous data,
  // which must not be overwritten.
  sound_->nb_samples = frameSize_;
  if (const int ret = av_frame_make_writable(sound_.get()); ret < 0) {
    error = "cannot allocate a sound frame: " + av::ErrorText(ret);
    return false;
  }
  if (av_audio_fifo_read(pending_.get(), reinterpret_cast<void**>(sound_->data), take) != take) {
    error = "cannot read back buffered sound";
    return false;
  }
  // An encoder that refuses a short last frame gets it padded: 452 samples of 1024 are followed by
  // 572 of silence and nb_samples stays 1024. Otherwise the frame is sent with its true length.
  if (take < frameSize_ && !smallLastFrame) {
    av_samples_set_silence(sound_->data, take, frameSize_ - take, encoder_->ch_layout.nb_channels,
                           encoder_->sample_fmt);
  } else {
    sound_->nb_samples = take;
  }
  return true;
}

}  // namespace pm
