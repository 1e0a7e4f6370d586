#pragma once
// Sound buffers behave like one voice each: Play on a playing buffer lets it go on,
// SetCurrentPosition(0) rewinds, and a buffer that reaches its end stops at position 0.
#include <cstdint>
#include <filesystem>
#include <memory>

namespace pm {

class Sound {
 public:
  virtual ~Sound() = default;
  virtual void Play() = 0;
  virtual void SetCurrentPosition(uint32_t position) = 0;
};

// Rewinds the sound and starts it, so it sounds from its beginning even while it was playing.
inline void PlayFromStart(Sound& sound) {
  sound.SetCurrentPosition(0);
  sound.Play();
}

class Audio {
 public:
  virtual ~Audio() = default;
  // Loads a 16-bit PCM WAV file. Throws PlatformError naming the file when it is missing
  // or unreadable.
  virtual std::unique_ptr<Sound> LoadWav(const std::filesystem::path& file) = 0;
};

// A buffer that never sounds; counts what is asked of it so tests can see it.
class SilentSound final : public Sound {
 public:
  void Play() override { ++plays; }
  void SetCurrentPosition(uint32_t position) override {
    if (position == 0) ++rewinds;
  }
  int plays = 0;
  int rewinds = 0;
};

}  // namespace pm
