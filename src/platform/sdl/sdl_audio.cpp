#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/mixer.h"
#include "platform/platform.h"

namespace pm {

// The audio subsystem, the open device and the mixer its callback reads. The sounds share
// it, so it stays valid for as long as any of them lives.
class AudioDevice {
 public:
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the default device, which rests until a sound plays; false with the reason in error.
  bool Open(std::string& error) {
    // Without a device the sound libraries print lines of their own; the game says it in one
    // line itself.
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;  // the mixer's format; SDL converts if the device differs
    want.channels = kMixChannels;
    want.samples = 1024;  // about 23 ms: a sound starts within the 50 ms frame that plays it
    want.callback = &AudioDevice::Callback;
    want.userdata = this;
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &format_,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id_ == 0) {
      error = SDL_GetError();
      return false;
    }
    // The device opens paused, so the callback cannot see the mixer before it is made; it
    // stays paused until a sound plays.
    mixer_ = Mixer(format_.channels);
    sounding_.reserve(8);
    return true;
  }

  const SDL_AudioSpec& Format() const { return format_; }

  // Runs f on the mixer while the callback cannot.
  template <class F>
  auto Locked(F&& f) {
    SDL_LockAudioDevice(id_);
    struct Unlock {
      SDL_AudioDeviceID id;
      ~Unlock() { SDL_UnlockAudioDevice(id); }
    } unlock{id_};
    return f(mixer_);
  }

  // Starts a voice and wakes the device if it rests. Under the device's lock, as the
  // callback runs, so a voice that starts is either seen by the next callback or wakes a
  // device that callback has just put to rest.
  void Play(Mixer::VoiceId voice) {
    Locked([&](Mixer& m) {
      m.Play(voice);
      if (std::find(sounding_.begin(), sounding_.end(), voice) == sounding_.end()) sounding_.push_back(voice);
      if (resting_) {
        resting_ = false;
        SDL_PauseAudioDevice(id_, 0);
      }
    });
  }

 private:
  // SDL calls this with the device's lock held.
  static void Callback(void* self, Uint8* stream, int len) {
    auto* device = static_cast<AudioDevice*>(self);
    Mixer& mixer = device->mixer_;
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(mixer.Channels());
    mixer.Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / frameBytes);
    // Once every voice has ended, the device rests: SDL then feeds it silence itself instead
    // of calling here to mix nothing. This buffer, with the ends of the sounds, still plays.
    std::erase_if(device->sounding_, [&](Mixer::VoiceId v) { return !mixer.Playing(v); });
    if (device->sounding_.empty() && !device->resting_) {
      device->resting_ = true;
      SDL_PauseAudioDevice(device->id_, 1);  // the lock SDL holds here may be taken again
    }
  }

  bool subsystem_ = false;
  SDL_AudioDeviceID id_ = 0;
  SDL_AudioSpec format_{};
  Mixer mixer_{1};
  std::vector<Mixer::VoiceId> sounding_;  // voices started and not yet seen ended
  bool resting_ = true;                   // paused while nothing sounds
};

namespace {

class SdlSound final : public Sound {
 public:
  SdlSound(std::shared_ptr<AudioDevice> device, Mixer::VoiceId voice, size_t sourceBytes)
      : device_(std::move(device)), voice_(voice), sourceBytes_(sourceBytes) {}
  ~SdlSound() override {
    device_->Locked([&](Mixer& m) { m.Remove(voice_); });
  }
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  void Play() override { device_->Play(voice_); }
  void SetCurrentPosition(uint32_t position) override {
    device_->Locked(
        [&](Mixer& m) { m.SetPosition(voice_, ConvertedFrameAt(position, m.Frames(voice_), sourceBytes_)); });
  }

 private:
  std::shared_ptr<AudioDevice> device_;
  Mixer::VoiceId voice_;
  size_t sourceBytes_;
};

}  // namespace

SdlAudio::SdlAudio(bool openDevice) {
  if (!openDevice) return;
  auto device = std::make_shared<AudioDevice>();
  std::string error;
  if (device->Open(error)) {
    device_ = std::move(device);
  } else {
    std::cerr << "pelmarrow: no audio device (" << error << "); the game runs without sound\n";
  }
}

SdlAudio::~SdlAudio() = default;

std::unique_ptr<Sound> SdlAudio::LoadWav(const std::filesystem::path& file) {
  // Read through the game's files: only a regular file, never more than the limit.
  const WavData wav = ReadSoundFile(SystemFiles(), file);
  if (!device_) return std::make_unique<SilentSound>();
  const SDL_AudioSpec& format = device_->Format();
  std::vector<int16_t> samples = ConvertSound(file, wav, format.freq, format.channels);
  const Mixer::VoiceId voice = device_->Locked([&](Mixer& m) { return m.Add(std::move(samples)); });
  return std::make_unique<SdlSound>(device_, voice, wav.bytes.size());
}

}  // namespace pm
