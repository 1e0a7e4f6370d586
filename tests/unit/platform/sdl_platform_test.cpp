// The SDL backend on SDL's dummy video and audio drivers: no display or sound card needed.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "support/event_recorder.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

using Recorder = testing::EventRecorder;

using Log = std::vector<std::string>;

// A short 16-bit mono WAV file, removed again at the end. Its samples are Sample(i).
struct WavFile {
  static int16_t Sample(int i) { return static_cast<int16_t>((i % 50) * 400 - 10000); }
  explicit WavFile(const std::string& name, int frames = 2205, uint32_t rate = 22050) {
    path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".wav");
    std::string d = "RIFF";
    const auto put = [&d](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(36 + static_cast<uint32_t>(frames) * 2, 4);
    d += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    d += "data";
    put(static_cast<uint32_t>(frames) * 2, 4);
    for (int i = 0; i < frames; ++i) put(static_cast<uint16_t>(Sample(i)), 2);
    std::ofstream(path, std::ios::binary) << d;
  }
  ~WavFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

class SdlPlatform : public ::testing::Test {
 protected:
  // Opens the platform on SDL's dummy video driver and the given audio driver; empty, or why
  // it could not be opened.
  std::string Open(const char* audioDriver = "dummy") {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    try {
      platform = CreateSdlPlatform();
    } catch (const std::exception& e) {
      return std::string("no SDL dummy drivers here: ") + e.what();
    }
    platform->window().SetEventSink(&sink);
    return {};
  }
  // The one window the platform made, to read back what was presented.
  static SDL_Window* TheWindow() {
    for (Uint32 id = 1; id < 1000; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }

  std::unique_ptr<Platform> platform;
  Recorder sink;
};

TEST_F(SdlPlatform, FirstPumpReportsTheClientSize) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  platform->window().DoEvents();
  ASSERT_FALSE(sink.log.empty());
  EXPECT_EQ(sink.log.front(), "resize 431x363");
  const Rect r = platform->window().GetWindowRect();
  EXPECT_EQ(r.Right - r.Left, 431);
  EXPECT_EQ(r.Bottom - r.Top, 363);
  SDL_Window* w = TheWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Vemo_tal's - Puzzle - Pelmarrow Ver1.3");
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE, 0u);
}

TEST_F(SdlPlatform, KeysAndCloseReachTheSink) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  platform->window().DoEvents();
  sink.log.clear();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_LEFT;
  e.key.keysym.scancode = SDL_SCANCODE_LEFT;
  SDL_PushEvent(&e);
  e.key.repeat = 1;  // auto-repeat counts as another press
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.keysym.sym = SDLK_z;
  e.key.keysym.scancode = SDL_SCANCODE_Z;
  SDL_PushEvent(&e);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  SDL_PushEvent(&quit);
  platform->window().DoEvents();
  EXPECT_EQ(sink.log, (Log{"down 37", "down 37", "up 90", "close"}));
}

TEST_F(SdlPlatform, PresentCopiesTheColoursToTheWindowAndClips) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  Window& window = platform->window();
  window.DoEvents();
  Surface picture(360, 360);
  picture.BltColorFill(Rect{0, 0, 360, 360}, 0x332211);  // red 0x11, green 0x22, blue 0x33
  picture.PutPixel(0, 0, 0x0000FF);
  const Rect area = window.GetWindowRect();
  const Rect dest{area.Left + 36, area.Top + 2, area.Left + 396, area.Top + 362};
  window.Present(picture, Rect{0, 0, 360, 360}, dest);

  SDL_Surface* s = SDL_GetWindowSurface(TheWindow());
  ASSERT_NE(s, nullptr);
  const auto rgbAt = [s](int x, int y) {
    Uint32 p = 0;
    std::memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return (b << 16) | (g << 8) | r;
  };
  EXPECT_EQ(rgbAt(36, 2), 0x0000FF);
  EXPECT_EQ(rgbAt(37, 2), 0x332211);
  EXPECT_EQ(rgbAt(395, 361), 0x332211);
  EXPECT_EQ(rgbAt(35, 2), 0x000000);  // the margin stays black
  EXPECT_EQ(rgbAt(36, 1), 0x000000);

  // Half off the window on the left and top: the visible part lands where it belongs.
  window.Present(picture, Rect{0, 0, 360, 360}, Rect{area.Left - 100, area.Top - 50, area.Left + 260, area.Top + 310});
  window.Present(picture, Rect{0, 0, 360, 360}, Rect{area.Left + 400, area.Top + 300, area.Left + 760, area.Top + 660});
  EXPECT_EQ(rgbAt(0, 0), 0x332211);
  EXPECT_EQ(rgbAt(400, 300), 0x0000FF);
  EXPECT_EQ(rgbAt(430, 362), 0x332211);
}

TEST_F(SdlPlatform, APlayedSoundIsHeardInTheMixedOutputAndAMissingFileIsNamed) {
  // SDL's disk driver writes what the device would play to a file.
  const testing::TempFolder folder;
  const std::filesystem::path mixed = folder.path() / "mixed.raw";
  setenv("SDL_DISKAUDIOFILE", mixed.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // about ten times faster than playing
  if (const std::string why = Open("disk"); !why.empty()) GTEST_SKIP() << why;
  constexpr int kFrames = 2205;
  WavFile wav("pelmarrow-sound-", kFrames, 44100);  // the device's rate: no resampling
  std::unique_ptr<Sound> sound = platform->audio().LoadWav(wav.path);
  SDL_Delay(20);
  sound->Play();
  SDL_Delay(100);
  try {
    platform->audio().LoadWav("no-such-dir/S1.wav");
    ADD_FAILURE() << "a missing sound file must stop start-up";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("S1.wav"), std::string::npos) << e.what();
  }
  sound.reset();  // released while the device still plays
  platform.reset();
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");

  std::ifstream in(mixed, std::ios::binary);
  std::vector<int16_t> out;
  for (int16_t v = 0; in.read(reinterpret_cast<char*>(&v), sizeof v);) out.push_back(v);
  // Stereo frames: silence, then the sound on both channels, then silence again.
  const auto first = std::find_if(out.begin(), out.end(), [](int16_t v) { return v != 0; });
  ASSERT_NE(first, out.end()) << "nothing was heard in " << out.size() / 2 << " frames";
  const size_t start = static_cast<size_t>(first - out.begin()) / 2 * 2;
  EXPECT_GT(start, 0u) << "silence before the sound was played";
  ASSERT_GE(out.size(), start + 2 * kFrames + 2);
  for (int i = 0; i < kFrames; ++i) {
    // Channel conversion rounds through floats: a step of one either way.
    ASSERT_NEAR(out[start + 2 * static_cast<size_t>(i)], WavFile::Sample(i), 2) << "frame " << i;
    ASSERT_NEAR(out[start + 2 * static_cast<size_t>(i) + 1], WavFile::Sample(i), 2) << "frame " << i;
  }
  EXPECT_EQ(out[start + 2 * kFrames], 0) << "a sound that reached its end stops";
}

TEST_F(SdlPlatform, WithoutAnAudioDeviceSoundsAreSilentAfterOneWarning) {
  ::testing::internal::CaptureStderr();
  const std::string why = Open("no-such-audio-driver");
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  WavFile wav("pelmarrow-silent-");
  std::unique_ptr<Sound> sound = platform->audio().LoadWav(wav.path);
  ASSERT_NE(sound, nullptr);
  sound->Play();
  // The file is still read: a missing one stops start-up all the same.
  EXPECT_THROW(platform->audio().LoadWav("no-such-dir/S2.wav"), PlatformError);
}

TEST_F(SdlPlatform, SoundsBeyondTheLimitsOrWithoutSamplesAreRefusedSayingWhy) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* what;
    int frames;
    uint32_t rate;
    const char* says;
  } cases[] = {
      {"no samples", 0, 22050, "no samples"},
      {"1 Hz", 100, 1, "a sample rate of 1 Hz"},
      {"20 s at 8 kHz", 20 * 8000, 8000, "20.0 s long; the limit for a sound is 10.0 s"},
      {"17 MiB", 17 * 512 * 1024, 44100, "larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WavFile wav("pelmarrow-limit-", c.frames, c.rate);
    try {
      platform->audio().LoadWav(wav.path);
      ADD_FAILURE() << "loaded";
    } catch (const PlatformError& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(wav.path.filename().string()), std::string::npos) << said;
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
  }
}

TEST_F(SdlPlatform, TicksAreMilliseconds) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  Clock& clock = platform->clock();
  const uint32_t t0 = clock.GetTickCount();
  clock.Sleep(20);
  const int32_t elapsed = TicksSince(clock.GetTickCount(), t0);
  EXPECT_GE(elapsed, 19);
  EXPECT_LT(elapsed, 1000);
}

}  // namespace
}  // namespace pm
