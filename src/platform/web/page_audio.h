#pragma once
// Sound in a page. Browsers let a page make sound only once the player has used it (their
// autoplay rule), so the audio device opens at the first key press; until then the game runs
// silently, as with no audio device. Sound files are read and checked when they are loaded,
// as anywhere else.
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/sdl/sdl_audio.h"
#include "platform/sound.h"

namespace pm {

class PageAudio final : public Audio {
 public:
  PageAudio();
  ~PageAudio() override;
  PageAudio(const PageAudio&) = delete;
  PageAudio& operator=(const PageAudio&) = delete;

  std::unique_ptr<Sound> LoadWav(const std::filesystem::path& file) override;
  // Opens the audio device, once; the sounds loaded so far sound from now on.
  void Start();

  struct Slot;  // one loaded sound, shared with its Sound

 private:
  SdlAudio checks_{false};  // reads and checks each file, with no device
  std::unique_ptr<SdlAudio> live_;
  std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace pm
