#pragma once
// The sound's way into its encoder: the game's interleaved 16-bit samples converted to the
// encoder's format and rate, cut into the whole frames the encoder takes, and encoded into the
// container's sound stream. It runs on the sound thread.
#include <cstdint>
#include <optional>
#include <string>

#include "video/av_handles.h"

namespace pm {

class VideoContainer;
struct EncodedStream;

class SoundEncoder {
 public:
  // For sound of inputRate and inputChannels going to container's sound stream; nullopt with
  // the reason in error when the converter or its buffers cannot be had.
  static std::optional<SoundEncoder> Create(VideoContainer& container, int inputRate, int inputChannels,
                                            std::string& error);

  int InputChannels() const { return inputChannels_; }

  // Converts and encodes frames of interleaved samples, following on from the sound before;
  // what does not fill a whole encoder frame waits for the next.
  bool Add(const int16_t* samples, int frames, std::string& error);

  // Encodes what the converter still holds and the short last frame, and ends the stream.
  bool Finish(std::string& error);

 private:
  SoundEncoder(VideoContainer& container, int inputChannels);
  bool SetUpFrames(std::string& error);
  bool SetUpConverter(int inputRate, std::string& error);
  // Makes sure `converted_` holds at least `samples` samples.
  bool ReserveConverted(int samples, std::string& error);
  // Resamples interleaved 16-bit frames (none: what the resampler still holds) into `pending_`.
  bool Resample(const int16_t* samples, int frames, std::string& error);
  // Encodes whole frames from `pending_`; with `all`, the short remainder too.
  bool EncodePending(bool all, std::string& error);
  // Fills `sound_` with the next frame of `pending_`, padded with silence where the encoder
  // takes only whole frames.
  bool TakeFrame(int available, std::string& error);

  VideoContainer* container_;
  EncodedStream* stream_;
  AVCodecContext* encoder_;
  int inputChannels_;
  av::Swr resampler_;
  av::AudioFifo pending_;  // converted sound not yet a whole encoder frame
  av::Frame converted_;    // the resampler's output buffer
  av::Frame sound_;        // one encoder frame
  int frameSize_ = 0;
  int64_t samplesSent_ = 0;  // at the encoder's rate
};

}  // namespace pm
