// The ranking view with a world ranking server: a small server on loopback with canned
// answers, the view driven by keys posted in reply to what the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/round_even.h"
#include "online/world_link.h"
#include "present/screen.h"
#include "screens/ranking_view.h"
#include "screens/sel_panel.h"
#include "store/replay_file.h"
#include "support/file_bytes.h"
#include "support/headless_game.h"
#include "support/loopback_http_server.h"
#include "support/temp_folder.h"
#include "support/window_font.h"
#include "verify/replay_check.h"

namespace pm {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(PELMARROW_SOURCE_DIR) / "tests" / "golden";
constexpr Colour kHighlight = 0x8080FF;
const Rect kPanel = InRect(0, 0, 360, 360);

// Whether the panel's band at y shows text centred in colour, white on the fill between the
// panel's white sides.
bool BandShows(const Surface& back, int32_t y, const std::string& text, Colour colour) {
  const Font& font = testing::WindowFont();
  Surface expected(360, 13);
  expected.BltColorFill(Rect{0, 0, 360, 13}, kWhite);
  expected.BltColorFill(Rect{1, 0, 359, 13}, kPanelFill);
  font.Draw(expected, RoundToInt32((360.0 - font.TextWidth(text)) / 2), 0, text, colour);
  for (int dy = 0; dy < 13; ++dy)
    for (int dx = 0; dx < 360; ++dx)
      if (back.Pixel(dx, y + dy) != expected.Pixel(dx, dy)) return false;
  return true;
}

// The panel shows title and rows, the row at highlighted in the highlight's colour.
bool Shows(const Surface& back, const std::string& title, const std::vector<std::string>& rows, int highlighted) {
  if (!BandShows(back, kPanel.Top + 5, title, kWhite)) return false;
  const int num = static_cast<int>(rows.size());
  for (int i = 0; i < num; ++i)
    if (!BandShows(back, PanelItemY(kPanel, i, num), rows[static_cast<size_t>(i)], i == highlighted ? kHighlight : kWhite))
      return false;
  return true;
}

// A key for the view once the window shows what a step waits for; then the next step.
struct Step {
  std::string title;
  std::vector<std::string> rows;
  int highlighted;
  int16_t key;
  std::function<void()> then = {};  // done when the step is seen, before its key
};

// Drives the view through steps, pressing each key when its picture is shown; the window is
// closed when the steps are not all seen within a minute, which ends the view.
class Driver {
 public:
  Driver(testing::HeadlessGame& g, std::vector<Step> steps) : g_(g), steps_(std::move(steps)) {
    g_.window().onDoEvents = [this](HeadlessWindow& w) { Look(w); };
  }
  ~Driver() { g_.window().onDoEvents = nullptr; }
  size_t seen() const { return next_; }

 private:
  void Look(HeadlessWindow& w) {
    if (std::chrono::steady_clock::now() > deadline_ && !closed_) {
      closed_ = true;
      w.PostClose(g_.now());
      return;
    }
    if (next_ >= steps_.size()) return;
    const Step& step = steps_[next_];
    if (!Shows(g_.session.dev.BackBuffer, step.title, step.rows, step.highlighted)) return;
    ++next_;
    if (step.then) step.then();
    if (step.key == kKeyZ) {
      w.PostKeyDown(g_.now(), kKeyZ);
      w.PostKeyUp(g_.now() + 150, kKeyZ);
    } else {
      w.PostKeyPress(g_.now(), step.key);
    }
  }

  testing::HeadlessGame& g_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool closed_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::minutes(1);
};

// What the server was asked, in order.
struct Asked {
  std::mutex mutex;
  std::vector<std::string> what;
  void Add(std::string s) {
    const std::lock_guard<std::mutex> lock(mutex);
    what.push_back(std::move(s));
  }
  std::vector<std::string> Take() {
    const std::lock_guard<std::mutex> lock(mutex);
    return what;
  }
};

std::string Row(const char* place, const char* score, const char* name) {
  return std::string(place) + "  " + score + "  " + name;
}
std::vector<std::string> EmptyLocal() {
  std::vector<std::string> rows;
  const char* places[] = {"1ST", "2ND", "3RD", "4TH", "5TH", "6TH", "7TH", "8TH", "9TH"};
  for (const char* p : places) rows.push_back(Row(p, "0000000", ""));
  rows.push_back("Exit");
  return rows;
}

// The end state a replay file's bytes play to, headless and undrawn.
std::string EndStateOf(const std::string& bytes) {
  Record record;
  EXPECT_EQ(ReadGivenReplay(bytes, record, "golden"), "");
  std::string state;
  PlayBackHeadless(record, nullptr, {}, [&state](const Session& s) { state = EndStateJson("game", s, {}); });
  return state;
}

TEST(WorldRankingView, TurnsBetweenTheListsAndPlaysAWorldEntryDownloaded) {
  const std::string replay = testing::ReadBytes(kGolden / "long_chain.Replay");
  Asked asked;
  testing::LoopbackHttpServer server;
  server.http.Get("/api/v1/top", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string period = req.get_param_value("period");
    asked.Add("top " + period + " " + req.get_param_value("limit"));
    if (period == "all") {
      res.set_content(R"({"entries":[{"rank":1,"name":"LONG","score":80721,"game":5,"at":"2026-12-25T10:00:00Z"},)"
                      R"({"rank":2,"name":"BAD","score":100,"game":6,"at":"2026-12-25T11:00:00Z"}]})",
                      "application/json");
    } else if (period == "week") {
      res.set_content(R"({"entries":[]})", "application/json");
    } else {
      res.status = 400;
      res.set_content(R"({"error":"no such period"})", "application/json");
    }
  });
  server.http.Get(R"(/api/v1/games/(\d+)/replay)", [&](const httplib::Request& req, httplib::Response& res) {
    asked.Add("replay " + req.matches[1].str());
    if (req.matches[1] == "5") {
      res.set_content(replay, "application/x-pelmarrow-replay");
    } else {
      res.status = 404;
      res.set_content(R"({"error":"no such game"})", "application/json");
    }
  });
  ASSERT_TRUE(server.Start());

  testing::TempFolder dir;
  testing::HeadlessGame g;
  WorldLink link(WorldServer{server.Url()}, [&g] { g.session.RequestIdle(); });
  const std::vector<std::string> all = {Row("1ST", "0080721", "LONG"), Row("2ND", "0000100", "BAD"), "Exit"};
  Driver driver(g, {
                       {"Ranking", EmptyLocal(), 0, kKeyRight},
                       {"World Ranking - All Time", all, 0, kKeyRight},
                       {"World Ranking - This Week", {"No games yet", "Exit"}, 0, kKeyRight},
                       {"World Ranking - Today",
                        {"Cannot reach the server:", "the server answered 400: no such period", "Exit"},
                        0,
                        kKeyLeft},
                       {"World Ranking - This Week", {"No games yet", "Exit"}, 0, kKeyLeft},
                       {"World Ranking - All Time", all, 0, kKeyDown},
                       {"World Ranking - All Time", all, 1, kKeyZ},  // its replay is missing
                       {"World Ranking - All Time", all, 0, kKeyZ},  // back at the list, opened again
                   });
  ::testing::internal::CaptureStderr();
  ViewRanking(g.session, dir.path(), &link);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(driver.seen(), 8u);
  EXPECT_EQ(asked.Take(), (std::vector<std::string>{"top all 9", "top week 9", "top day 9", "replay 6", "replay 5"}))
      << "each list is asked for once";
  EXPECT_EQ(errors,
            "pelmarrow: the server answered 400: no such period\n"
            "pelmarrow: cannot download the replay of game 6: the server answered 404: no such game\n");
  EXPECT_EQ(g.session.TimeLeft, 0) << "the replay was played to its end";
  EXPECT_EQ(EndStateJson("game", g.session, {}), EndStateOf(replay));
  EXPECT_FALSE(link.Busy());
}

// A list shows that it is loading until its answer comes; garbage or no server at all is the
// reason in the panel, and choosing the reason asks again.
TEST(WorldRankingView, LoadingAndTheReasonAListCannotBeHad) {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  int calls = 0;
  testing::LoopbackHttpServer server;
  server.http.Get("/api/v1/top", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    if (++calls == 1) {
      opened.wait_for(lock, std::chrono::seconds(30), [&] { return open; });
      res.set_content("<html>502 Bad Gateway</html>", "text/html");
    } else {
      res.set_content(R"({"entries":[{"rank":1,"name":"AGAIN","score":5,"game":9,"at":"x"}]})", "application/json");
    }
  });
  ASSERT_TRUE(server.Start());

  testing::TempFolder dir;
  testing::HeadlessGame g;
  WorldLink link(WorldServer{server.Url()}, [&g] { g.session.RequestIdle(); });
  const auto release = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  };
  Driver driver(g, {
                       {"Ranking", EmptyLocal(), 0, kKeyLeft},  // Left from the local list: today's
                       {"World Ranking - Today", {"Loading...", "Exit"}, 0, kKeyDown, release},
                       {"World Ranking - Today", {"Cannot reach the server:", "the top list is not JSON", "Exit"}, 1,
                        kKeyZ},
                       {"World Ranking - Today", {Row("1ST", "0000005", "AGAIN"), "Exit"}, 0, kKeyUp},
                       {"World Ranking - Today", {Row("1ST", "0000005", "AGAIN"), "Exit"}, 1, kKeyZ},
                   });
  ::testing::internal::CaptureStderr();
  ViewRanking(g.session, dir.path(), &link);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pelmarrow: the top list is not JSON\n");
  EXPECT_EQ(driver.seen(), 5u);
  EXPECT_EQ(calls, 2);

  // No server on the port at all: the transport's reason, in one line.
  testing::HeadlessGame g2;
  WorldLink nowhere(WorldServer{"http://127.0.0.1:1"}, [&g2] { g2.session.RequestIdle(); });
  std::string reason;
  Driver refused(g2, {{"Ranking", EmptyLocal(), 0, kKeyRight}});
  ::testing::internal::CaptureStderr();
  g2.window().onPresent = [&](const Surface&, const Rect&) {
    if (!reason.empty()) return;
    if (BandShows(g2.session.dev.BackBuffer, PanelItemY(kPanel, 0, 3), "Cannot reach the server:", kHighlight)) {
      reason = "shown";
      g2.window().PostKeyPress(g2.now(), kKeyUp);
      g2.window().PostKeyDown(g2.now() + 200, kKeyZ);
      g2.window().PostKeyUp(g2.now() + 400, kKeyZ);
    }
  };
  ViewRanking(g2.session, dir.path(), &nowhere);
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reason, "shown");
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

}  // namespace
}  // namespace pm
