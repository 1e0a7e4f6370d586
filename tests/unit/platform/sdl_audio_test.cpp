// The audio device at rest, on SDL's dummy audio driver (no sound card needed): once no
// sound plays, none of its threads wakes; a sound played then is mixed at once; and the
// device closes from any state without waiting for ever.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "support/environment.h"
#include "support/wav_file.h"

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#endif

namespace pm {
namespace {

using testing::WavFile;

// The open audio device's id, 0 when there is none.
SDL_AudioDeviceID OpenAudioDevice() {
  for (SDL_AudioDeviceID id = 2; id < 64; ++id)
    if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
  return 0;
}

// Waits (up to two seconds) for the device to reach a status; whether it did.
bool Reaches(SDL_AudioDeviceID device, SDL_AudioStatus status) {
  for (int waited = 0; waited < 2000; ++waited) {
    if (SDL_GetAudioDeviceStatus(device) == status) return true;
    SDL_Delay(1);
  }
  return SDL_GetAudioDeviceStatus(device) == status;
}

#ifdef __linux__
// How often every thread of the program but the calling one has gone to sleep and been woken
// since it started.
long OtherThreadsWakeUps() {
  const std::string self = std::to_string(::syscall(SYS_gettid));
  long sum = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:")) sum += std::stol(line.substr(line.find(':') + 1));
  }
  return sum;
}
#endif

// Ends the test program if the scope it guards lasts longer than ten seconds: a deadlock
// then fails the test at once instead of hanging the whole run.
class Deadline {
 public:
  explicit Deadline(const char* what)
      : watcher_([this, what] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            std::fprintf(stderr, "%s did not return\n", what);
            std::abort();
          }
        }) {}
  ~Deadline() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;
};

class SdlAudioRest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetEnvironment("SDL_AUDIODRIVER", "dummy");
    audio = std::make_unique<SdlAudio>();
    device = OpenAudioDevice();
    if (device == 0) GTEST_SKIP() << "no SDL dummy audio driver here";
  }

  std::unique_ptr<SdlAudio> audio;
  SDL_AudioDeviceID device = 0;
};

TEST_F(SdlAudioRest, ARestingDeviceWakesNoThreadAndEverySoundAfterIsMixed) {
  WavFile wav("pelmarrow-rest-", 441, 44100);  // 10 ms
  const std::unique_ptr<Sound> sound = audio->LoadWav(wav.path);
  // Played again as soon as the device rests, over and over: a sound that comes as the
  // device goes to rest must still be mixed. The device rests again only once its callback
  // has mixed the sound to its end.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    sound->Play();
    ASSERT_TRUE(Reaches(device, SDL_AUDIO_PLAYING)) << "a sound wakes the device";
    ASSERT_TRUE(Reaches(device, SDL_AUDIO_PAUSED)) << "and it rests again once the sound has been mixed";
  }
#ifdef __linux__
  SDL_Delay(100);  // the last buffer of silence plays, and the device's thread goes to sleep
  const long before = OtherThreadsWakeUps();
  SDL_Delay(300);  // a device fed silence would wake about thirteen times
  const long resting = OtherThreadsWakeUps() - before;
  EXPECT_LE(resting, 1) << "threads woke while no sound played: " << resting;
  sound->Play();
  ASSERT_TRUE(Reaches(device, SDL_AUDIO_PLAYING));
  ASSERT_TRUE(Reaches(device, SDL_AUDIO_PAUSED)) << "the sound after a long rest is mixed too";
  EXPECT_GT(OtherThreadsWakeUps() - before, resting + 1) << "the device's thread ran again";
#endif
}

TEST_F(SdlAudioRest, TheDeviceClosesWhileRestingOrPlayingInEitherOrder) {
  WavFile wav("pelmarrow-close-", 44100, 44100);  // a second: still playing when closed
  const struct {
    const char* what;
    bool playing;
    bool soundFirst;  // the device closes with the last of the audio and its sounds
  } cases[] = {
      {"resting", false, true},
      {"playing", true, true},
      {"playing, the sound outliving the audio", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!audio) {
      audio = std::make_unique<SdlAudio>();
      device = OpenAudioDevice();
      ASSERT_NE(device, 0u);
    }
    std::unique_ptr<Sound> sound = audio->LoadWav(wav.path);
    if (c.playing) {
      sound->Play();
      ASSERT_TRUE(Reaches(device, SDL_AUDIO_PLAYING));
    } else {
      SDL_Delay(50);  // long enough for the device's thread to be put to sleep
    }
    const Deadline deadline("closing the audio device");
    if (c.soundFirst) sound.reset();
    audio.reset();
    sound.reset();
    EXPECT_EQ(OpenAudioDevice(), 0u) << "the device closed";
  }
}

}  // namespace
}  // namespace pm
