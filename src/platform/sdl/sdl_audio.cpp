#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/utf8_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/mixer.h"
#include "platform/platform.h"

namespace pm {

namespace {

// Whether the device is fed by SDL's own audio thread, whose loop takes the device's lock
// before each buffer, paused or not: only then does holding that lock stop the thread. A
// driver that calls back from a thread of its own (a sound server's, the browser's) must
// never be held up, so there the device is only paused. Later libraries that carry SDL 2's
// interface over another SDL number their releases from 50 up, and work differently inside.
bool FedBySdlsOwnThread() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  SDL_version linked{};
  SDL_GetVersion(&linked);
  if (linked.major != 2 || linked.patch >= 50) return false;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr) return false;
  static constexpr std::string_view kThreadLoopDrivers[] = {
      "pulseaudio", "alsa", "sndio", "dsp", "jack", "wasapi", "directsound", "winmm", "disk", "dummy"};
  return std::find(std::begin(kThreadLoopDrivers), std::end(kThreadLoopDrivers), std::string_view(driver)) !=
         std::end(kThreadLoopDrivers);
#endif
}

}  // namespace

// The audio subsystem, the open device and the mixer its callback reads. The sounds share
// it, so it stays valid for as long as any of them lives.
//
// While no sound plays the device rests, and its thread must not wake at all. Pausing alone
// is not enough: a paused device's thread still writes a buffer of silence, plays it and
// waits, over and over. So a thread of our own, the rest keeper, holds the device's lock
// while it rests: SDL's thread then blocks on that lock before its next buffer and sleeps
// until a sound plays. Closing the device instead would stop the thread too, but opening
// one again can take tens of milliseconds, and a sound must start within the frame that
// plays it. The keeper sleeps too, on a condition, except for the moments it takes or
// gives back the lock.
//
// The mixer has a lock of its own, so that the game's thread never waits on the device's
// lock the keeper holds. The order is always the device's lock, then the mixer's: the
// callback runs under SDL's lock and takes the mixer's, so whoever holds the mixer's lock
// never takes the device's (the keeper gives it back under the mixer's lock, which cannot
// block).
class AudioDevice {
 public:
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice() {
    // The keeper gives the device's lock back before the device closes: closing waits for
    // the device's thread, which would wait for the lock for ever.
    if (keeper_.joinable()) {
      {
        const std::lock_guard lock(mutex_);
        closing_ = true;
      }
      changed_.notify_all();
      keeper_.join();
    }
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
    // stays paused until a sound plays, and the keeper at once puts its thread to sleep.
    mixer_ = Mixer(format_.channels);
    sounding_.reserve(8);
    if (FedBySdlsOwnThread()) {
      try {
        keeper_ = std::thread([this] { KeepRest(); });
      } catch (const std::system_error&) {
        // No thread to be had: the device is only paused while it rests.
      }
    }
    return true;
  }

  const SDL_AudioSpec& Format() const { return format_; }

  // Runs f on the mixer while the callback cannot.
  template <class F>
  auto Locked(F&& f) {
    const std::lock_guard lock(mutex_);
    return f(mixer_);
  }

  // Starts a voice and wakes the device if it rests. Under the mixer's lock, as the callback
  // runs, so a voice that starts is either seen by the next callback or wakes a device that
  // callback has just put to rest.
  void Play(Mixer::VoiceId voice) {
    bool resume = false;
    {
      const std::lock_guard lock(mutex_);
      mixer_.Play(voice);
      if (std::find(sounding_.begin(), sounding_.end(), voice) == sounding_.end()) sounding_.push_back(voice);
      if (!resting_) return;
      resting_ = false;
      if (keeper_.joinable()) {
        // The keeper lets the device go; it resumes the device under the device's lock, so
        // SDL's thread, once it has the lock, mixes this sound into its very next buffer.
        changed_.notify_all();
      } else if (paused_) {
        paused_ = false;
        resume = true;
      }
    }
    // Outside the mixer's lock: resuming takes the device's. The callback cannot run
    // meanwhile, the device being paused.
    if (resume) {
      SDL_PauseAudioDevice(id_, 0);
      if (onRest_) onRest_(false);
    }
  }

  void SetRestHook(SdlAudio::RestHook onRest) { onRest_ = std::move(onRest); }

 private:
  // SDL calls this with the device's lock held.
  static void Callback(void* self, Uint8* stream, int len) {
    auto* device = static_cast<AudioDevice*>(self);
    const std::lock_guard lock(device->mutex_);
    Mixer& mixer = device->mixer_;
    const bool silentBefore = device->sounding_.empty();
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(mixer.Channels());
    mixer.Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / frameBytes);
    std::erase_if(device->sounding_, [&](Mixer::VoiceId v) { return !mixer.Playing(v); });
    // Once a whole buffer of silence follows the ends of the sounds, the device rests: paused
    // it calls here no more, and the keeper (where there is one) stops its thread. That
    // buffer still plays, so the device's last output is silence, as a paused device's is.
    if (silentBefore && device->sounding_.empty() && !device->resting_) {
      device->resting_ = true;
      device->paused_ = true;
      SDL_PauseAudioDevice(device->id_, 1);  // the lock SDL holds here may be taken again
      device->changed_.notify_all();
      if (!device->keeper_.joinable() && device->onRest_) device->onRest_(true);
    }
  }

  // The rest keeper's thread: whenever the device has been paused, holds the device's lock
  // until a sound plays or the device closes, then resumes it and gives the lock back.
  void KeepRest() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closing_ || paused_; });
      if (closing_) return;
      // Never wait for the device's lock under the mixer's: the callback takes them the
      // other way round. It waits here until the callback that paused the device returns.
      lock.unlock();
      SDL_LockAudioDevice(id_);
      lock.lock();
      changed_.wait(lock, [this] { return closing_ || !resting_; });
      if (!closing_) {
        SDL_PauseAudioDevice(id_, 0);  // the lock held here is taken again, not waited for
        paused_ = false;
      }
      SDL_UnlockAudioDevice(id_);
      if (closing_) return;
    }
  }

  bool subsystem_ = false;
  SDL_AudioDeviceID id_ = 0;
  SDL_AudioSpec format_{};
  std::mutex mutex_;  // the mixer's lock: guards everything below it
  Mixer mixer_{1};
  std::vector<Mixer::VoiceId> sounding_;  // voices started and not yet seen ended
  bool resting_ = true;                   // nothing sounds
  bool paused_ = true;                    // the device is paused, and not yet resumed
  bool closing_ = false;
  std::condition_variable changed_;  // wakes the keeper when any of the above changes
  std::thread keeper_;               // the rest keeper, where the device has SDL's own thread
  SdlAudio::RestHook onRest_;        // where there is no keeper; set before the device plays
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

SdlAudio::SdlAudio(bool openDevice, RestHook onRest) {
  if (!openDevice) return;
  auto device = std::make_shared<AudioDevice>();
  device->SetRestHook(std::move(onRest));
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
