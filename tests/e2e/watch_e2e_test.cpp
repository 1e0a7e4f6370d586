// Watching a replay file in the real window: at 8x it comes to the replay checker's last
// picture, with the pause told in the margin beside it, and the program ends with status 0;
// Space pauses and each Right shows exactly the next frame. The board frame's colour drifts
// from a seed taken from the clock, so a picture is compared with the checker's with that one
// colour matched to the window's own: every other pixel (cells, cursor, score line, time bar,
// log, popups) must be the same.
#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/loopback_http_server.h"  // before Xlib, whose macros clash with it
#include "game_window.h"  // gtest before Xlib, whose macros clash with it

namespace pm::e2e {
namespace {

const std::filesystem::path kGolden = std::filesystem::path(PELMARROW_SOURCE_DIR) / "tests" / "golden";
constexpr int kLastFrame = 3599;
// Where the 360 x 360 picture lies in the window at scale 1.
constexpr int kLeft = 36, kTop = 2;
// A pixel inside the board frame that no cell, line or text covers: the frame colour.
constexpr int kFrameX = 5, kFrameY = 65;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The replay checker's picture of a frame.
Picture CheckerFrame(const std::filesystem::path& folder, const std::filesystem::path& replay, int frame) {
  const std::filesystem::path png = folder / ("frame-" + std::to_string(frame) + ".png");
  const std::string command = std::string("'") + PELMARROW_BINARY_DIR + "/pelmarrow-replay' --frame " +
                              std::to_string(frame) + " --png '" + png.string() + "' '" + replay.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (png_image_begin_read_from_file(&image, png.c_str()) == 0) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    p.pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return p;
}

// The pixels of the window's picture that differ from the checker's, its frame colour taken
// as the window's.
long Differences(const Screenshot& shot, const Picture& want) {
  if (want.width != 360 || shot.width < kLeft + 360 || shot.height < kTop + 360) return -1;
  const uint32_t wantFrame = want.At(kFrameX, kFrameY), shownFrame = shot.At(kLeft + kFrameX, kTop + kFrameY);
  long differ = 0;
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 360; ++x) {
      const uint32_t w = want.At(x, y), s = shot.At(kLeft + x, kTop + y);
      if (s != w && !(w == wantFrame && s == shownFrame)) ++differ;
    }
  }
  return differ;
}

struct Watch : ::testing::Test {
  XDisplay x;
  GameFolder folder;
  std::optional<GameProcess> game;
  Window window = 0;

  GameLaunch Launch(const std::string& watched, const std::filesystem::path& output = {}) {
    return GameLaunch{PELMARROW_GAME,
                      folder.path,
                      {"--watch", watched, "--scale", "1"},
                      {{"PELMARROW_HOME", folder.path.string()}, {"XDG_CONFIG_HOME", (folder.path / "config").string()}},
                      output};
  }
  void Start(const std::filesystem::path& replay) { Start(replay.string(), replay.filename().string()); }
  // Watches what watched names, shown in the caption as name.
  void Start(const std::string& watched, const std::string& name) {
    game.emplace(x, Launch(watched));
    window = FindWindow(x.display(), "1x - " + name + " - Pelmarrow", 10s);
    ASSERT_NE(window, 0u) << "the watching window did not appear";
    Focus(x.display(), window);
  }
  void Key(const std::string& keys, int delayMs = 20) {
    ASSERT_EQ(x.Run("xdotool key --delay " + std::to_string(delayMs) + " " + keys), 0);
  }
  // The frame the caption says the pause holds, or 0 while playing.
  int PausedFrame() {
    std::smatch m;
    const std::string title = WindowTitle(x.display(), window);
    return std::regex_search(title, m, std::regex("^PAUSED at frame ([0-9]+) of 3599 - ")) ? std::stoi(m[1]) : 0;
  }
  // Waits for the caption to say the pause holds `frame`.
  bool PausedAt(int frame) {
    for (int i = 0; i < 100 && PausedFrame() != frame; ++i) Sleep(50ms);
    return PausedFrame() == frame;
  }
};

// At 8x, paused a little before the end and stepped to the last frame: the checker's last
// picture, and the program ends with status 0 on the next step.
void WatchToTheEnd(Watch& w, const std::filesystem::path& replay, const std::string& name) {
  auto& x = w.x;
  auto& game = w.game;
  auto& window = w.window;
  const auto Key = [&w](const std::string& keys, int delayMs = 20) { w.Key(keys, delayMs); };
  const auto PausedFrame = [&w] { return w.PausedFrame(); };
  const auto PausedAt = [&w](int frame) { return w.PausedAt(frame); };
  const Picture last = CheckerFrame(w.folder.path, replay, kLastFrame);
  Key("4");
  const auto started = std::chrono::steady_clock::now();
  // 3599 frames at 6.25 ms take 22.5 s; a little before that, pause, and step to the last.
  std::this_thread::sleep_until(started + 20s);
  ASSERT_TRUE(game->Running()) << "ended sooner than 8x allows";
  EXPECT_NE(WindowTitle(x.display(), window).find("8x - " + name), std::string::npos);
  Key("space");
  Sleep(300ms);
  const int paused = PausedFrame();
  ASSERT_GT(paused, 0) << WindowTitle(x.display(), window);
  std::printf("paused at frame %d after 20 s at 8x\n", paused);
  std::string rights;
  for (int f = paused; f < kLastFrame; ++f) rights += " Right";
  if (!rights.empty()) Key(rights, 2);  // counted while paused, however fast they come
  ASSERT_TRUE(PausedAt(kLastFrame)) << WindowTitle(x.display(), window);
  Sleep(200ms);
  const Screenshot shot = Capture(x.display(), window);
  EXPECT_EQ(Differences(shot, last), 0) << "the board and the score of frame 3599";
  // The margin left of the picture tells the speed and the pause, for a full screen that
  // hides the caption.
  long lit = 0;
  for (int py = 0; py < shot.height; ++py)
    for (int px = 0; px < kLeft; ++px) lit += shot.At(px, py) != 0;
  EXPECT_GT(lit, 0) << "nothing drawn beside the picture";
  Key("Right");  // the last frame is computed but not shown: the replay has ended
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value()) << "still running after its end";
  EXPECT_EQ(*status, 0);
}

TEST_F(Watch, AtEightTimesItEndsWithTheCheckersLastPictureAndStatusZero) {
  const std::filesystem::path replay = kGolden / "long_chain.Replay";
  Start(replay);
  WatchToTheEnd(*this, replay, "long_chain.Replay");
}

// A game's replay on a server, watched from its address as the file is: named by its game in
// the caption, and ending as watching the file ends.
TEST_F(Watch, AReplayFromAServersAddressIsWatchedAsItsFileIs) {
  const std::filesystem::path replay = kGolden / "long_chain.Replay";
  std::ifstream in(replay, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testing::LoopbackHttpServer server;
  server.http.Get("/api/v1/games/5/replay", [&bytes](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes, "application/x-pelmarrow-replay");
  });
  ASSERT_TRUE(server.Start());
  Start(server.Url("/api/v1/games/5/replay"), "game 5");
  WatchToTheEnd(*this, replay, "game 5");
}

// An address with no server behind it, or one that answers with no replay, is one line and
// status 2 before any window opens, as a file that is no replay is.
TEST_F(Watch, AnAddressWithoutAReplayIsOneLineAndStatusTwo) {
  testing::LoopbackHttpServer server;
  server.http.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>no replay here</html>", "text/html");
  });
  server.http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"error":"no such game"})", "application/json");
  });
  ASSERT_TRUE(server.Start());
  const struct {
    std::string url;
    std::string says;
  } cases[] = {
      {"http://127.0.0.1:1/api/v1/games/5/replay", "pelmarrow: cannot download http://127.0.0.1:1/api/v1/games/5/replay: "},
      {server.Url("/page"), "pelmarrow: " + server.Url("/page") + " is not a replay file\n"},
      {server.Url("/missing"),
       "pelmarrow: cannot download " + server.Url("/missing") + ": the server answered 404: no such game\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::filesystem::path output = folder.path / "output.txt";
    GameProcess failed(x, Launch(c.url, output));
    const std::optional<int> status = failed.WaitExit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 2);
    std::ifstream said(output);
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

TEST_F(Watch, SpacePausesAndEachRightShowsExactlyTheNextFrame) {
  const std::filesystem::path replay = kGolden / "busy_keys.Replay";
  Start(replay);
  Sleep(1500ms);
  Key("space");
  Sleep(300ms);
  const int paused = PausedFrame();
  ASSERT_GT(paused, 0) << WindowTitle(x.display(), window);
  const Screenshot held = Capture(x.display(), window);
  Sleep(500ms);
  EXPECT_EQ(PausedFrame(), paused) << "no frame passes while paused";
  EXPECT_EQ(Differences(Capture(x.display(), window), CheckerFrame(folder.path, replay, paused)), 0) << paused;
  EXPECT_EQ(Capture(x.display(), window).pixels, held.pixels) << "the picture holds still";
  for (int step = 1; step <= 2; ++step) {
    Key("Right");
    ASSERT_TRUE(PausedAt(paused + step)) << WindowTitle(x.display(), window);
    Sleep(200ms);
    EXPECT_EQ(Differences(Capture(x.display(), window), CheckerFrame(folder.path, replay, paused + step)), 0)
        << "frame " << paused + step;
  }
  Key("Escape");
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace pm::e2e
