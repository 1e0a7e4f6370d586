// A whole game played online through the real game code, headless: the title menu's game with
// the run's one link to the ranking server in the test's process, the session's idle hook
// pumping it, the server's clock kept with the game's virtual clock so that the game's pace is
// the server's. Each answer is waited for in real time by the test's hook, so that the virtual
// frames meet the network the same way on every run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "app/online_play.h"
#include "online/online_game.h"
#include "online/world_link.h"
#include "online/world_player.h"
#include "platform/files.h"
#include "server_fixture.h"
#include "store/ranking_file.h"
#include "support/bot_play.h"
#include "support/file_bytes.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/panel_text.h"
#include "support/temp_folder.h"

namespace pm::server::testing {
namespace {

const auto* const kPostgres = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

using std::chrono::milliseconds;
constexpr uint32_t kBotSeed = 7;

// The game's side: a headless session, its data folder and the link to a server, with the
// session's idle hook pumping the link as the game's main() sets it.
class Client {
 public:
  // realWait: how long one run of the hook waits in real time for an answer in flight.
  Client(const std::string& base, milliseconds realWait, std::function<void()> keepClock = {})
      : realWait_(realWait), keepClock_(std::move(keepClock)) {
    std::string why;
    const std::optional<WorldServer> server = ParseWorldServer(base, why);
    EXPECT_TRUE(server) << why;
    link.emplace(*server, [this] {
      {
        std::lock_guard lock(mutex_);
        ++wakes_;
      }
      woken_.notify_all();
      game.session.RequestIdle();
    });
    game.session.onIdle = [this](uint32_t) { Pump(); };
  }

  void Pump() {
    if (keepClock_) keepClock_();
    std::unique_lock lock(mutex_);
    if (link->Busy()) woken_.wait_for(lock, realWait_, [this] { return wakes_ > seen_; });
    seen_ = wakes_;
    lock.unlock();
    link->Pump();
  }

  pm::testing::HeadlessGame game{1};
  pm::testing::TempFolder dir;
  std::optional<WorldLink> link;

 private:
  milliseconds realWait_;
  std::function<void()> keepClock_;
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
  int seen_ = 0;
};

// What the window and standard error showed of one game from the title menu.
struct Shown {
  std::vector<std::string> panelLines;  // those of the lines looked for that were shown
  std::vector<std::string> errorLines;
  bool logLine = false;  // the game's log said it is a local game
};

class OnlineGameTest : public ServerTest {
 protected:
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

  // The server's clock from now on follows the session's virtual clock.
  std::function<void()> ClockFollows(pm::testing::HeadlessGame& g) {
    const int64_t serverAt = clock.NowMs();
    const uint32_t virtualAt = g.now();
    return [this, &g, serverAt, virtualAt] {
      clock.Shift(milliseconds(serverAt + int64_t{g.now() - virtualAt} - clock.NowMs()));
    };
  }

  // The game's idle hook moves the server's clock with the virtual one and takes the link's
  // answers, as the app's hook takes them.
  void FollowAndPump(Client& c) {
    Client* client = &c;
    c.game.session.onIdle = [client, follow = ClockFollows(c.game)](uint32_t) {
      follow();
      client->Pump();
    };
  }

  uint64_t StoredSeed() {
    pqxx::connection c(PostgresEnvironment::Postgres().ConnInfo(database));
    pqxx::work w(c);
    return static_cast<uint64_t>(w.exec("SELECT seed FROM games ORDER BY id DESC LIMIT 1")[0][0].as<int64_t>());
  }

  // "Game Start" with the bot at the keys, "ACE" typed at the end; atFrame sees every frame.
  Shown PlayFromTheMenu(Client& c, const std::vector<std::string>& lookFor,
                        const std::function<void(const Session&)>& atFrame = {}) {
    Shown shown;
    Session& s = c.game.session;
    pm::testing::Bot bot(c.game.window(), c.game.clock(), kBotSeed);
    bool over = false;
    s.onFrame = [&](const Session& frame) {
      if (atFrame) atFrame(frame);
      for (const std::string& line : frame.log.MsgLog) shown.logLine = shown.logLine || line == kPlayedLocallyLine;
      if (frame.TimeLeft > 0) {
        bot.Act(frame);
        return;
      }
      bot.Rest();
      over = true;
      uint32_t t = c.game.now() + pm::testing::kTypingStarts;
      for (const int16_t key : {LetterKey(0), LetterKey(2), LetterKey(4), int16_t{kKeyEnter}})
        c.game.window().PostKeyPress(t += 100, key);
    };
    c.game.window().onPresent = [&](const Surface& picture, const Rect&) {
      if (!over) return;
      for (const std::string& line : lookFor)
        if (std::find(shown.panelLines.begin(), shown.panelLines.end(), line) == shown.panelLines.end() &&
            pm::testing::ShowsPanelText(picture, c.game.platform.font(), line))
          shown.panelLines.push_back(line);
    };
    ::testing::internal::CaptureStderr();
    PlayGame(s, c.dir.path(), &*c.link);
    std::istringstream err(::testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(err, line);) shown.errorLines.push_back(line);
    return shown;
  }
};

TEST_F(OnlineGameTest, AGameFromTheMenuIsDealtFromTheServersSeedStreamedSubmittedAndVerified) {
  Client c(Base(), milliseconds(5000));
  FollowAndPump(c);
  uint64_t seed = 0;
  const Shown shown = PlayFromTheMenu(c, {"Verified by the world ranking", "World rank 1"}, [&](const Session& f) {
    if (f.TimeLeft == kGameFrames - 1) seed = StoredSeed();  // issued before the first frame
  });
  EXPECT_EQ(shown.errorLines, std::vector<std::string>{});
  EXPECT_FALSE(shown.logLine);
  EXPECT_EQ(shown.panelLines, (std::vector<std::string>{"Verified by the world ranking", "World rank 1"}));

  // The local ranking and replay are as an offline game's, and the game is the one the
  // server's seed deals.
  RankingTable table;
  LoadRanking(SystemFiles(), table, c.dir.path());
  EXPECT_EQ(table.RankName[0], "ACE");
  const std::string local = pm::testing::ReadBytes(c.dir.path() / "Rank0.Replay");
  const ClientGame offline = PlayClientGame(seed, kBotSeed);
  EXPECT_EQ(local, offline.replay);
  EXPECT_EQ(table.RankScore[0], offline.score);

  // The world lists it, and its stored replay is the local file byte for byte.
  const Reply top = Call("GET", "/api/v1/top");
  ASSERT_EQ(top.body.at("entries").size(), 1u) << top.text;
  EXPECT_EQ(top.body["entries"][0].at("name"), "ACE");
  EXPECT_EQ(top.body["entries"][0].at("score"), offline.score);
  httplib::Client http("127.0.0.1", port);
  const auto replay = http.Get("/api/v1/games/" + std::to_string(top.body["entries"][0].at("game").get<int64_t>()) +
                               "/replay");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->body, local);

  // The token is kept for the owner's eyes only, with the name typed.
  const std::filesystem::path tokens = c.dir.path() / kWorldPlayersFile;
  struct stat st {};
  ASSERT_EQ(::stat(tokens.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const WorldPlayer player = LoadWorldPlayer(SystemFiles(), c.dir.path(), Base());
  EXPECT_EQ(player.token.size(), 64u);
  EXPECT_EQ(player.name, "ACE");
}

TEST_F(OnlineGameTest, AServerGoneHalfwayLeavesTheGameLocalItsFramesExactSaidOnce) {
  Client c(Base(), milliseconds(5000));
  FollowAndPump(c);
  uint64_t seed = 0;
  const Shown shown = PlayFromTheMenu(c, {"This game stays a local game:"}, [&](const Session& f) {
    if (f.TimeLeft == kGameFrames / 2) {
      seed = StoredSeed();
      StopServer();
    }
  });
  ASSERT_EQ(shown.errorLines.size(), 1u);
  EXPECT_NE(shown.errorLines[0].find("could not reach the server in time"), std::string::npos)
      << shown.errorLines[0];
  EXPECT_EQ(shown.panelLines, std::vector<std::string>{"This game stays a local game:"});
  // Its frames are those of the same seed and hands played offline.
  const ClientGame offline = PlayClientGame(seed, kBotSeed);
  EXPECT_EQ(pm::testing::ReadBytes(c.dir.path() / "Rank0.Replay"), offline.replay);
}

TEST_F(OnlineGameTest, NoSeedWithinTwoSecondsIsALocalGameSaidOnceInTheWindowAndOnStandardError) {
  // A server that takes connections and never answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  {
    Client c("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), milliseconds(5));
    uint32_t firstFrame = 0;
    const uint32_t chosen = c.game.now();
    const Shown shown = PlayFromTheMenu(c, {}, [&](const Session&) {
      if (firstFrame == 0) firstFrame = c.game.now();
    });
    EXPECT_LE(firstFrame - chosen, OnlineGame::kSeedWaitMs + 20);
    EXPECT_TRUE(shown.logLine);
    ASSERT_EQ(shown.errorLines.size(), 1u);
    EXPECT_NE(shown.errorLines[0].find("no seed came within 2 s"), std::string::npos) << shown.errorLines[0];
    RankingTable table;
    LoadRanking(SystemFiles(), table, c.dir.path());
    EXPECT_EQ(table.RankName[0], "ACE") << "saved locally as always";
  }
  ::close(listener);
}

TEST_F(OnlineGameTest, AGameWithNoLocalPlaceIsSentUnderTheNameLastTyped) {
  Client c(Base(), milliseconds(5000));
  FollowAndPump(c);
  {
    std::ofstream rank(c.dir.path() / "Rank.Dat", std::ios::binary);
    for (int i = 0; i < 9; ++i) rank << "TOP" << i << "\r\n99999999\r\n";
  }
  std::string error;
  ASSERT_TRUE(SaveWorldPlayer(SystemFiles(), c.dir.path(), Base(), {NewPlayer(), "OLD"}, error)) << error;
  const Shown shown = PlayFromTheMenu(c, {"Verified by the world ranking"});
  EXPECT_EQ(shown.errorLines, std::vector<std::string>{});
  EXPECT_EQ(shown.panelLines, std::vector<std::string>{"Verified by the world ranking"});
  const Reply top = Call("GET", "/api/v1/top");
  ASSERT_EQ(top.body.at("entries").size(), 1u) << top.text;
  EXPECT_EQ(top.body["entries"][0].at("name"), "OLD");
  EXPECT_FALSE(std::filesystem::exists(c.dir.path() / "Rank0.Replay")) << "the local ranking is as it was";
}

// Answers no game can take, from a server of the test's own: each leaves the game local with
// one line, and none is waited for longer than its time.
TEST(OnlineGameAnswers, WhatIsNoSeedMakesALocalGame) {
  const struct {
    const char* what;
    int status;
    std::string body;
    const char* says;
  } cases[] = {
      {"garbage", 201, "<html>hello", "no player could be registered"},
      {"a token that is no token", 201, R"({"player": 1, "token": "x"})", "no player could be registered"},
      {"a huge body", 201, std::string(1 << 20, ' '), "no player could be registered"},
      {"a server error", 500, R"({"error": "internal error"})", "500: internal error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Server server;
    server.Post("/api/v1/players", [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    {
      Client client("http://127.0.0.1:" + std::to_string(port), milliseconds(3000));
      OnlineGame game(*client.link, SystemFiles(), client.dir.path());
      game.AskSeed(0);
      for (int i = 0; i < 10 && !game.SeedSettled(); ++i) client.Pump();
      EXPECT_FALSE(game.Online());
      EXPECT_TRUE(game.SeedSettled());
      EXPECT_NE(game.whyLocal().find(c.says), std::string::npos) << game.whyLocal();
      EXPECT_FALSE(std::filesystem::exists(client.dir.path() / kWorldPlayersFile));
    }
    server.stop();
    serving.join();
  }
}

TEST_F(OnlineGameTest, ATokenTheServerNoLongerKnowsGetsANewPlayerOnce) {
  Client c(Base(), milliseconds(5000));
  const std::string stale(64, 'a');
  std::string error;
  ASSERT_TRUE(SaveWorldPlayer(SystemFiles(), c.dir.path(), Base(), {stale, "OLD"}, error)) << error;
  ASSERT_TRUE(SaveWorldPlayer(SystemFiles(), c.dir.path(), "http://elsewhere.example", {std::string(64, 'b'), ""},
                              error));
  OnlineGame game(*c.link, SystemFiles(), c.dir.path());
  game.AskSeed(0);
  for (int i = 0; i < 10 && !game.SeedSettled(); ++i) c.Pump();
  ASSERT_TRUE(game.Online()) << game.whyLocal();
  EXPECT_TRUE(game.seed());
  const WorldPlayer player = LoadWorldPlayer(SystemFiles(), c.dir.path(), Base());
  EXPECT_NE(player.token, stale);
  EXPECT_EQ(player.name, "OLD");
  EXPECT_EQ(LoadWorldPlayer(SystemFiles(), c.dir.path(), "http://elsewhere.example").token, std::string(64, 'b'))
      << "another server's token stays";
}

}  // namespace
}  // namespace pm::server::testing
