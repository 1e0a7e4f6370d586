#pragma once
// Sound without a device: the sounds are loaded as the audio device loads them, into a mixer
// of its own, which is read by hand, as much at a time as the caller asks. A video's
// soundtrack is made this way, from the same mixer and the same samples as the game plays.
//
// Implements: loading WAV files (checked against the sound limits, converted to the mix
// format), one voice per sound with the mixer's voice rules, and mixing on request.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/mixer.h"
#include "platform/sound.h"

namespace pm {

class Files;

class OfflineAudio final : public Audio {
 public:
  // Mixes at rate with channels; files are read through files.
  OfflineAudio(Files& files, int rate = kMixRate, int channels = kMixChannels);
  OfflineAudio(const OfflineAudio&) = delete;
  OfflineAudio& operator=(const OfflineAudio&) = delete;

  // The sounds it gives must go before it does. Throws PlatformError naming the file when
  // the file is missing, unreadable or beyond the sound limits.
  std::unique_ptr<Sound> LoadWav(const std::filesystem::path& file) override;

  int Rate() const { return rate_; }
  int Channels() const { return mixer_.Channels(); }

  // Appends the next `frames` frames of the mix (interleaved, Channels() samples a frame).
  void Mix(size_t frames, std::vector<int16_t>& out);

 private:
  Files& files_;
  int rate_;
  Mixer mixer_;
};

}  // namespace pm
