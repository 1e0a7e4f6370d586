#include "platform/web/page_audio.h"

#include <emscripten.h>

#include <iostream>
#include <utility>

#include "platform/platform.h"

namespace pm {

// One loaded sound: its file, and its voice on the device once that is open.
struct PageAudio::Slot {
  std::filesystem::path file;
  std::unique_ptr<Sound> live;
};

namespace {

// SDL's sound in a page has no thread to stop: its audio node asks for samples all the time,
// paused or not. While nothing sounds the whole audio context is suspended instead, and
// resumed by the next sound (within the key press that plays it, which the browser allows).
EM_JS(void, pm_page_sound_rest, (int resting), {
  const context = Module.SDL2 && Module.SDL2.audioContext;
  if (!context) return;
  if (resting) {
    if (context.state === "running") context.suspend();
  } else if (context.state === "suspended") {
    context.resume();
  }
});

// Silent until the device opens; then what the device's own sound does.
class PageSound final : public Sound {
 public:
  explicit PageSound(std::shared_ptr<PageAudio::Slot> slot) : slot_(std::move(slot)) {}
  void Play() override {
    if (slot_->live) slot_->live->Play();
  }
  void SetCurrentPosition(uint32_t position) override {
    if (slot_->live) slot_->live->SetCurrentPosition(position);
  }

 private:
  std::shared_ptr<PageAudio::Slot> slot_;
};

}  // namespace

PageAudio::PageAudio() = default;
PageAudio::~PageAudio() = default;

std::unique_ptr<Sound> PageAudio::LoadWav(const std::filesystem::path& file) {
  checks_.LoadWav(file);  // throws PlatformError naming the file, as on every system
  auto slot = std::make_shared<Slot>(Slot{file, live_ ? live_->LoadWav(file) : nullptr});
  slots_.push_back(slot);
  return std::make_unique<PageSound>(std::move(slot));
}

void PageAudio::Start() {
  if (live_) return;
  // Without a device: one line says so, and all stays silent.
  live_ = std::make_unique<SdlAudio>(true, [](bool resting) { pm_page_sound_rest(resting ? 1 : 0); });
  for (const std::shared_ptr<Slot>& slot : slots_) {
    try {
      slot->live = live_->LoadWav(slot->file);
    } catch (const PlatformError& e) {  // checked once already: only a device's own refusal
      std::cerr << "pelmarrow: " << e.what() << "; that sound stays silent\n";
    }
  }
}

}  // namespace pm
