#pragma once
// Sound through one SDL audio device: a callback feeds it from our own mixer. While no sound
// plays the device rests, and where SDL feeds it from a thread of its own, that thread sleeps.
#include <cstddef>
#include <memory>

#include "platform/sdl/sound_file.h"
#include "platform/sound.h"

namespace pm {

class AudioDevice;

class SdlAudio final : public Audio {
 public:
  // Opens the default audio device. Without one, writes one warning line on standard error;
  // the sounds are then silent but their files are still read and checked. With openDevice
  // false no device is looked for: the sounds are checked and silent.
  explicit SdlAudio(bool openDevice = true);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  std::unique_ptr<Sound> LoadWav(const std::filesystem::path& file) override;

 private:
  std::shared_ptr<AudioDevice> device_;  // null without a device; shared with the sounds
};

}  // namespace pm
