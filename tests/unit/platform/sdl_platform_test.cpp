// The SDL backend on SDL's dummy video and audio drivers: no display or sound card needed.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "platform/keys.h"
#include "platform/sdl/sdl_window.h"
#include "platform/surface.h"
#include "support/environment.h"
#include "support/event_recorder.h"
#include "support/game_window.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"

namespace pm {
namespace {

using Recorder = testing::EventRecorder;

using Log = std::vector<std::string>;

using testing::WavFile;

class SdlPlatform : public ::testing::Test {
 protected:
  // Opens the platform on SDL's dummy video driver and the given audio driver; empty, or why
  // it could not be opened.
  std::string Open(const char* audioDriver = "dummy", const SdlWindowOptions& options = testing::GameWindow()) {
    testing::SetEnvironment("SDL_VIDEODRIVER", "dummy");
    testing::SetEnvironment("SDL_AUDIODRIVER", audioDriver);
    try {
      platform = CreateSdlPlatform(options);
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

  SdlWindow& Sdl() { return dynamic_cast<SdlWindow&>(platform->window()); }
  static void PushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scan, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  }
  // The colour at (x, y) of the window surface, as 0x00BBGGRR.
  static Colour ShownAt(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(TheWindow());
    Uint32 p = 0;
    std::memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return static_cast<Colour>((b << 16) | (g << 8) | r);
  }
  // The open audio device's id, 0 when there is none.
  static SDL_AudioDeviceID OpenAudioDevice() {
    for (SDL_AudioDeviceID id = 2; id < 64; ++id)
      if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
    return 0;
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
  PushKey(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT);
  PushKey(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 1);  // auto-repeat counts as another press
  PushKey(SDL_KEYUP, SDLK_z, SDL_SCANCODE_Z);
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

  ASSERT_NE(SDL_GetWindowSurface(TheWindow()), nullptr);
  EXPECT_EQ(ShownAt(36, 2), 0x0000FF);
  EXPECT_EQ(ShownAt(37, 2), 0x332211);
  EXPECT_EQ(ShownAt(395, 361), 0x332211);
  EXPECT_EQ(ShownAt(35, 2), 0x000000);  // the margin stays black
  EXPECT_EQ(ShownAt(36, 1), 0x000000);

  // Half off the window on the left and top: the visible part lands where it belongs.
  window.Present(picture, Rect{0, 0, 360, 360}, Rect{area.Left - 100, area.Top - 50, area.Left + 260, area.Top + 310});
  window.Present(picture, Rect{0, 0, 360, 360}, Rect{area.Left + 400, area.Top + 300, area.Left + 760, area.Top + 660});
  EXPECT_EQ(ShownAt(0, 0), 0x332211);
  EXPECT_EQ(ShownAt(400, 300), 0x0000FF);
  EXPECT_EQ(ShownAt(430, 362), 0x332211);
}

TEST_F(SdlPlatform, PresentingTheSamePictureAgainCopiesOnlyWhatWasDrawnSince) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  Window& window = platform->window();
  window.DoEvents();
  const Rect area = window.GetWindowRect();
  const Rect src{0, 0, 360, 360};
  const Rect dest{area.Left + 36, area.Top + 2, area.Left + 396, area.Top + 362};
  Surface picture(360, 360);
  window.Present(picture, src, dest);
  picture.ForgetTouched();
  // A pixel drawn and then forgotten before presenting (what no caller may do) shows that
  // only the touched region is copied: the pixel drawn after it shows, the forgotten one not.
  picture.PutPixel(10, 10, 0x0000FF);
  picture.ForgetTouched();
  picture.PutPixel(20, 20, 0x00FF00);
  window.Present(picture, src, dest);
  EXPECT_EQ(ShownAt(36 + 20, 2 + 20), 0x00FF00u);
  EXPECT_EQ(ShownAt(36 + 10, 2 + 10), 0u);
  picture.ForgetTouched();

  struct Case {
    const char* what;
    std::function<void()> present;
  };
  Surface other(picture);  // the same pixels: the forgotten one among them
  other.ForgetTouched();
  const Case cases[] = {
      {"another picture", [&] { window.Present(other, src, dest); }},
      {"another source rectangle", [&] { window.Present(picture, Rect{0, 0, 359, 360}, dest); }},
      {"another destination", [&] { window.Present(picture, src, Rect{dest.Left, dest.Top, dest.Right, dest.Bottom + 1}); }},
      {"a new size of the window",
       [&] {
         SDL_SetWindowSize(TheWindow(), 500, 400);
         window.DoEvents();
         window.Present(picture, src, dest);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The forgotten pixel is wiped from the window by the same picture presented as before...
    picture.BltColorFill(Rect{10, 10, 11, 11}, 0);
    window.Present(picture, src, dest);
    picture.ForgetTouched();
    other.ForgetTouched();
    const ShownRect& shown = Sdl().Shown();
    const auto at = [&](int x, int y) { return ShownAt(shown.x + (36 + x) * shown.scale, shown.y + (2 + y) * shown.scale); };
    ASSERT_EQ(at(10, 10), 0u);
    // ...and drawn again without being touched: only a whole copy shows it.
    picture.PutPixel(10, 10, 0x0000FF);
    picture.ForgetTouched();
    c.present();
    EXPECT_EQ(at(10, 10), 0x0000FFu) << "the whole picture copied";
    EXPECT_EQ(at(20, 20), 0x00FF00u);
  }
}

TEST_F(SdlPlatform, TheFullScreenKeysSwitchAndNeverReachTheGame) {
  std::vector<bool> changes;
  SdlWindowOptions options = testing::GameWindow();
  options.onFullscreenChanged = [&](bool on) { changes.push_back(on); };
  if (const std::string why = Open("dummy", options); !why.empty()) GTEST_SKIP() << why;
  platform->window().DoEvents();
  sink.log.clear();
  // Alt+Enter, its repeat and its release: only Alt itself is the game's.
  PushKey(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 1);
  PushKey(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT);
  // Still held after Alt is let go: its repeats and release are the platform's too.
  PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 1);
  PushKey(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
  platform->window().DoEvents();
  EXPECT_TRUE(Sdl().Fullscreen());
  EXPECT_EQ(changes, (std::vector<bool>{true}));
  int w = 0, h = 0;
  SDL_GetWindowSize(TheWindow(), &w, &h);
  EXPECT_EQ(w, 1024) << "the dummy display's size";
  EXPECT_EQ(h, 768);
  EXPECT_EQ(Sdl().Shown(), (ShownRect{81, 21, 862, 726, 2}));

  PushKey(SDL_KEYDOWN, SDLK_F11, SDL_SCANCODE_F11);
  PushKey(SDL_KEYUP, SDLK_F11, SDL_SCANCODE_F11);
  PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);  // Enter alone is the game's
  PushKey(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
  platform->window().DoEvents();
  EXPECT_FALSE(Sdl().Fullscreen());
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  SDL_GetWindowSize(TheWindow(), &w, &h);
  EXPECT_EQ(w, 431) << "back at its own scale";
  EXPECT_EQ(h, 363);
  EXPECT_EQ(sink.log, (Log{"down 18", "up 18", "down 13", "up 13"})) << "no resize either";
}

TEST_F(SdlPlatform, AnyWindowSizeShowsTheClientPictureCentredAndTheGameSeesNoChange) {
  if (const std::string why = Open(); !why.empty()) GTEST_SKIP() << why;
  Window& window = platform->window();
  window.DoEvents();
  Surface picture(360, 360);
  picture.BltColorFill(Rect{0, 0, 360, 360}, 0x332211);
  picture.PutPixel(0, 0, 0x0000FF);
  struct Case {
    int w, h;        // the size the window is given
    int shownW, shownH;  // the size it then has (set back when larger than the display)
    ShownRect shown;
  };
  const Case cases[] = {
      {728, 566, 728, 566, {148, 101, 431, 363, 1}},
      {862, 726, 862, 726, {0, 0, 862, 726, 2}},
      {200, 100, 200, 100, {41, 0, 118, 100, 0}},
      {40000, 40000, 1024, 768, {81, 21, 862, 726, 2}},
      {431, 363, 431, 363, {0, 0, 431, 363, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    SDL_SetWindowSize(TheWindow(), c.w, c.h);
    window.DoEvents();
    const Rect area = window.GetWindowRect();
    EXPECT_EQ(area.Right - area.Left, 431);
    EXPECT_EQ(area.Bottom - area.Top, 363);
    window.Present(picture, Rect{0, 0, 360, 360}, Rect{area.Left + 36, area.Top + 2, area.Left + 396, area.Top + 362});
    int w = 0, h = 0;
    SDL_GetWindowSize(TheWindow(), &w, &h);
    ASSERT_EQ(w, c.shownW);
    ASSERT_EQ(h, c.shownH);
    ASSERT_EQ(Sdl().Shown(), c.shown);
    const ShownRect& r = c.shown;
    EXPECT_EQ(ShownAt(0, 0), 0u);
    EXPECT_EQ(ShownAt(w - 1, h - 1), 0u);
    if (r.scale == 0) {
      EXPECT_NE(ShownAt(r.x + r.w / 2, r.y + r.h / 2), 0u) << "shrunk, but there";
      continue;
    }
    // The picture's first pixel fills a whole square; its neighbour outside is black.
    const int px = r.x + 36 * r.scale, py = r.y + 2 * r.scale;
    EXPECT_EQ(ShownAt(px, py), 0x0000FFu);
    EXPECT_EQ(ShownAt(px + r.scale - 1, py + r.scale - 1), 0x0000FFu);
    EXPECT_EQ(ShownAt(px + r.scale, py), 0x332211u);
    EXPECT_EQ(ShownAt(px - 1, py), 0u);
    EXPECT_EQ(ShownAt(px, py - 1), 0u);
    EXPECT_EQ(ShownAt(r.x + 396 * r.scale - 1, r.y + 362 * r.scale - 1), 0x332211u);
  }
  EXPECT_EQ(sink.log, (Log{"resize 431x363"})) << "the game's geometry never changes";
}

TEST_F(SdlPlatform, OpensAtTheScaleAskedOrInFullScreen) {
  SdlWindowOptions options = testing::GameWindow();
  options.scale = 2;
  if (const std::string why = Open("dummy", options); !why.empty()) GTEST_SKIP() << why;
  platform->window().DoEvents();
  int w = 0, h = 0;
  SDL_GetWindowSize(TheWindow(), &w, &h);
  EXPECT_EQ(w, 862);
  EXPECT_EQ(h, 726);
  EXPECT_EQ(sink.log, (Log{"resize 431x363"}));
  platform.reset();

  options.scale = 9;  // larger than the display: the largest that fits it
  options.fullscreen = true;
  if (const std::string why = Open("dummy", options); !why.empty()) GTEST_SKIP() << why;
  platform->window().DoEvents();
  EXPECT_TRUE(Sdl().Fullscreen());
  EXPECT_EQ(Sdl().WindowedScale(), 2);
  EXPECT_EQ(Sdl().Shown(), (ShownRect{81, 21, 862, 726, 2}));
}

TEST_F(SdlPlatform, ABoundKeyReachesTheGameAsItsGameKeyTypingItself) {
  SdlWindowOptions options = testing::GameWindow();
  options.keyBindings = {{SdlKeyFromName("A"), kKeyLeft}, {SdlKeyFromName("Space"), kKeyZ},
                         {SdlKeyFromName("Return"), kKeyRight}};
  if (const std::string why = Open("dummy", options); !why.empty()) GTEST_SKIP() << why;
  platform->window().DoEvents();
  sink.log.clear();
  PushKey(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
  PushKey(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
  PushKey(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE);
  PushKey(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE);
  PushKey(SDL_KEYDOWN, SDLK_z, SDL_SCANCODE_Z);
  PushKey(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT);
  PushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  PushKey(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
  platform->window().DoEvents();
  EXPECT_EQ(sink.log, (Log{"down 37 typed 65", "up 37", "down 90 typed 32", "up 90", "down 90", "down 37",
                           "down 39 typed 13", "up 39"}));
}

TEST_F(SdlPlatform, APlayedSoundIsHeardInTheMixedOutputAndAMissingFileIsNamed) {
  // SDL's disk driver writes what the device would play to a file.
  const testing::TempFolder folder;
  const std::filesystem::path mixed = folder.path() / "mixed.raw";
  testing::SetEnvironment("SDL_DISKAUDIOFILE", Utf8(mixed));
#ifndef _WIN32
  // About ten times faster than playing. (Not on Windows, where SDL reads the variables into
  // one buffer, and the delay would take the place of the file's name.)
  testing::SetEnvironment("SDL_DISKAUDIODELAY", "2");
#endif
  if (const std::string why = Open("disk"); !why.empty()) GTEST_SKIP() << why;
  constexpr int kFrames = 2205;
  WavFile wav("pelmarrow-sound-", kFrames, 44100);  // the device's rate: no resampling
  std::unique_ptr<Sound> sound = platform->audio().LoadWav(wav.path);
  const SDL_AudioDeviceID device = OpenAudioDevice();
  ASSERT_NE(device, 0u);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PAUSED) << "the device rests while nothing sounds";
  SDL_Delay(20);
  sound->Play();
  // The device resumes on a thread of its own, without holding up the game's.
  for (int waited = 0; waited < 1000 && SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_PLAYING; ++waited) SDL_Delay(1);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING) << "a sound wakes it";
  SDL_Delay(100);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PAUSED) << "and rests again once the sound has ended";
  try {
    platform->audio().LoadWav("no-such-dir/S1.wav");
    ADD_FAILURE() << "a missing sound file must stop start-up";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("S1.wav"), std::string::npos) << e.what();
  }
  sound.reset();  // released while the device still plays
  platform.reset();
  testing::ClearEnvironment("SDL_DISKAUDIOFILE");
  testing::ClearEnvironment("SDL_DISKAUDIODELAY");

  std::ifstream in(mixed, std::ios::binary);
  std::vector<int16_t> out;
  for (int16_t v = 0; in.read(reinterpret_cast<char*>(&v), sizeof v);) out.push_back(v);
  // Stereo frames: the sound on both channels, then silence. Before it, at most the silence
  // the device wrote before it was first put to rest: a resting device writes nothing.
  const auto first = std::find_if(out.begin(), out.end(), [](int16_t v) { return v != 0; });
  ASSERT_NE(first, out.end()) << "nothing was heard in " << out.size() / 2 << " frames";
  const size_t start = static_cast<size_t>(first - out.begin()) / 2 * 2;
  // The device's last output before it rests is a whole buffer of silence.
  constexpr size_t kBufferFrames = 1024;
  ASSERT_GE(out.size(), start + 2 * (kFrames + kBufferFrames));
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(start + 2 * kFrames), out.end(),
                          [](int16_t v) { return v == 0; }))
      << "silence after the sound";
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
