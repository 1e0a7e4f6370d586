#pragma once
// The sound mixer behind the audio device: one voice per loaded sound, summed in a wide
// accumulator and clamped once. It knows no device, so it can be driven by hand.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pm {

// The rate and channels the game mixes in: what it asks of the audio device, and what the
// soundtrack of a video is mixed at.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;

class Mixer {
 public:
  using VoiceId = size_t;

  // Frames of `channels` interleaved 16-bit samples, in the device's layout.
  explicit Mixer(int channels) : channels_(channels < 1 ? 1 : channels) {}

  int Channels() const { return channels_; }

  // Adds a voice holding the given samples (already in the device's rate and layout), stopped
  // at position 0. Ids of removed voices are reused.
  VoiceId Add(std::vector<int16_t> samples);
  void Remove(VoiceId id);

  // Starts the voice from its position; a playing voice goes on undisturbed.
  void Play(VoiceId id);
  // Moves the voice to a frame (clamped to its length); does not start or stop it.
  void SetPosition(VoiceId id, size_t frame);

  bool Playing(VoiceId id) const;
  size_t Position(VoiceId id) const;  // in frames
  size_t Frames(VoiceId id) const;

  // Writes `frames` frames of the playing voices' sum into out. A voice that reaches its end
  // stops and returns to position 0.
  void Mix(int16_t* out, size_t frames);

 private:
  struct Voice {
    std::vector<int16_t> samples;
    size_t position = 0;  // frames
    bool playing = false;
    bool used = false;
  };
  Voice* Find(VoiceId id);
  const Voice* Find(VoiceId id) const;

  int channels_;
  std::vector<Voice> voices_;
  std::vector<int32_t> sum_;
};

}  // namespace pm
