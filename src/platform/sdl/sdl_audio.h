#pragma once
// Sound through one SDL audio device: a callback feeds it from our own mixer. While no sound
// plays the device rests, and where SDL feeds it from a thread of its own, that thread sleeps.
#include <cstddef>
#include <functional>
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
  // Told when a device that is only paused while nothing sounds (no thread of SDL's own to
  // stop: the page's) goes to rest (true, from the device's callback) and wakes (false, from
  // the thread that plays): the page then suspends its whole sound output meanwhile.
  using RestHook = std::function<void(bool resting)>;
  explicit SdlAudio(bool openDevice = true, RestHook onRest = {});
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  std::unique_ptr<Sound> LoadWav(const std::filesystem::path& file) override;

 private:
  std::shared_ptr<AudioDevice> device_;  // null without a device; shared with the sounds
};

}  // namespace pm
