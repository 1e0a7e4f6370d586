// The installed game in a real window playing for the world ranking of the pelmarrow-server
// program, on loopback, with a PostgreSQL of the test's own: a whole game at the real pace,
// sent with the typed name and verified, the verdict shown, the local replay the server's byte
// for byte, then found in the world's list of the ranking view and its replay played from
// there; and the same with the server stopped halfway, the game finishing at its pace as a
// local one. About three minutes each.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <string>
#include <vector>

#include "game_window.h"
#include "server/local_postgres.h"

namespace pm::e2e {
namespace {

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(s);
  return ntohs(a.sin_port);
}

// The server program, its output thrown away; stopped with SIGTERM, killed if it lingers.
class ServerProgram {
 public:
  ServerProgram(const std::string& database, int port) {
    const std::string program = std::string(PELMARROW_BINARY_DIR) + "/pelmarrow-server";
    std::vector<std::string> args{program, "--database", database, "--listen", "127.0.0.1:" + std::to_string(port)};
    pid_ = ::fork();
    if (pid_ == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~ServerProgram() { Stop(); }
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The installed game, its home of its own, started with --server against the program.
struct OnlineWindowGame : Player {
  GameFolder folder;
  std::filesystem::path home, dataDir;
  server::LocalPostgres postgres;
  int port = 0;
  std::optional<ServerProgram> server;

  void SetUp() override {
    postgres.CreateDatabase("world");
    port = FreePort();
    server.emplace(postgres.ConnInfo("world"), port);
    httplib::Client client("127.0.0.1", port);
    int health = 0;
    for (int i = 0; i < 200 && health == 0; ++i) {
      if (const httplib::Result r = client.Get("/healthz")) health = r->status;
      else std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(health, 200) << "the server never answered";

    const std::filesystem::path prefix = folder.path / "installed prefix";
    home = folder.path / "home";
    dataDir = home / ".local" / "share" / "pelmarrow";
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + PELMARROW_BINARY_DIR +
                                "' --prefix '" + prefix.string() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    WriteNineLowEntries(dataDir);
    game.emplace(x, GameLaunch{prefix / "bin" / "pelmarrow", "/", {"--server", "http://127.0.0.1:" + std::to_string(port)},
                               {{"HOME", home.string()}, {"PELMARROW_HOME", std::nullopt},
                                {"XDG_DATA_HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}},
                               folder.path / "output.txt"});
    window = FindWindow(x.display(), kCaption, 10s);
    ASSERT_NE(window, 0u) << "the game window did not appear";
    Focus(x.display(), window);
  }
  void TearDown() override {
    game.reset();
    server.reset();
  }

  // The lines the game said of the world ranking (a machine without sound says that too).
  std::vector<std::string> WorldLines() {
    std::istringstream in(FileText(folder.path / "output.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find("world ranking") != std::string::npos) lines.push_back(line);
    return lines;
  }
};

// Where the 360 x 360 picture lies in the window at scale 1, and the colours of the panels as
// the window shows them: their fill and the highlighted choice.
constexpr int kLeft = 36, kTop = 2;
constexpr uint32_t kFill = 0x8080C0, kHighlight = 0xFF8080, kWhite = 0xFFFFFF;

// The pixels of the picture's band of text from y, 13 rows high, between the panel's sides at
// x0 and x1 (both excluded).
std::vector<uint32_t> Band(const Screenshot& shot, int y, int x0 = 0, int x1 = 359) {
  std::vector<uint32_t> band;
  for (int dy = 0; dy < 13; ++dy)
    for (int dx = x0 + 1; dx < x1; ++dx) band.push_back(shot.At(kLeft + dx, kTop + y + dy));
  return band;
}
bool Has(const std::vector<uint32_t>& band, uint32_t colour) {
  return std::find(band.begin(), band.end(), colour) != band.end();
}
bool OnlyFill(const std::vector<uint32_t>& band) {
  return std::all_of(band.begin(), band.end(), [](uint32_t p) { return p == kFill; });
}
// The top of row i of a ranking panel of num rows over the whole picture.
int RowY(int i, int num) { return 20 + 320 * (2 * i + 1) / (2 * num); }

// The world ranking's verdict on a verified game: a panel of five lines across the middle of
// the picture (from 10 to 350, 135 to 225), its fourth line empty, the others written.
bool ShowsVerdictPanel(const Screenshot& shot) {
  if (shot.width < kLeft + 360 || shot.height < kTop + 360) return false;
  for (int x = 10; x < 350; ++x)
    if (shot.At(kLeft + x, kTop + 135) != kWhite || shot.At(kLeft + x, kTop + 224) != kWhite) return false;
  if (shot.At(kLeft + 11, kTop + 136) != kFill || shot.At(kLeft + 348, kTop + 223) != kFill) return false;
  for (int line = 0; line < 5; ++line) {
    const std::vector<uint32_t> band = Band(shot, 145 + 14 * line, 10, 349);
    if ((line == 3) != OnlyFill(band)) return false;
    if (line != 3 && !Has(band, kWhite)) return false;
  }
  return true;
}

TEST_F(OnlineWindowGame, PlaysSubmitsAndIsVerifiedWithTheLocalReplayTheServersOwn) {
  PlayAGameAndTypeABC();
  if (HasFatalFailure()) return;
  Key("Return");
  // Saved, sent and checked: the verdict's panel shows for a while, and Enter closes it.
  const auto sent = std::chrono::steady_clock::now();
  bool verdict = false;
  while (!verdict && std::chrono::steady_clock::now() < sent + 7s) {
    verdict = ShowsVerdictPanel(Capture(x.display(), window));
    if (!verdict) Sleep(100ms);
  }
  EXPECT_TRUE(verdict) << "the verified game's panel";
  Key("Return");
  ExpectRankedFirstAsABC(dataDir);
  const std::vector<std::string> rank = CrLfLines(dataDir / "Rank.Dat");

  httplib::Client client("127.0.0.1", port);
  const httplib::Result top = client.Get("/api/v1/top");
  ASSERT_TRUE(top);
  const nlohmann::json entries = nlohmann::json::parse(top->body).at("entries");
  ASSERT_EQ(entries.size(), 1u) << top->body;
  EXPECT_EQ(entries[0].at("name"), "ABC");
  EXPECT_EQ(entries[0].at("score").get<int64_t>(), std::stoll(rank[1]));
  const httplib::Result replay =
      client.Get("/api/v1/games/" + std::to_string(entries[0].at("game").get<int64_t>()) + "/replay");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->body, FileText(dataDir / "Rank0.Replay"));
  EXPECT_EQ(WorldLines(), std::vector<std::string>{}) << "nothing went wrong";

  // The title menu again: "Ranking", the local list first, its first entry highlighted.
  Sleep(1200ms);
  Key("Down");
  HoldZ();
  const auto Await = [this](const std::function<bool(const Screenshot&)>& shows) {
    Screenshot shot = Capture(x.display(), window);
    for (int i = 0; i < 50 && !shows(shot); ++i) {
      Sleep(100ms);
      shot = Capture(x.display(), window);
    }
    return shot;
  };
  const Screenshot local = Await([](const Screenshot& s) { return Has(Band(s, RowY(0, 10)), kHighlight); });
  const std::vector<uint32_t> ours = Band(local, RowY(0, 10));
  ASSERT_TRUE(Has(ours, kHighlight)) << "the local list's first entry, highlighted";
  // Right turns to the world's list of all time: the one game, then Exit. Its entry reads as
  // the local list's first, pixel for pixel: the same place, score and name.
  Key("Right");
  const Screenshot world = Await([&ours](const Screenshot& s) { return Band(s, RowY(0, 2)) == ours; });
  EXPECT_EQ(Band(world, RowY(0, 2)), ours) << "1ST, the score and ABC, highlighted";
  EXPECT_TRUE(OnlyFill(Band(world, RowY(0, 10)))) << "no local entry is left where the local list begins";
  EXPECT_TRUE(Has(Band(world, RowY(1, 2)), kWhite)) << "Exit";
  EXPECT_FALSE(Has(Band(world, RowY(1, 2)), kHighlight));
  EXPECT_NE(Band(world, 5), Band(local, 5)) << "a title of its own";
  // Z plays the entry's replay, downloaded from the server.
  HoldZ();
  const auto Playing = [](const Screenshot& s) {
    return s.At(kLeft + 0, kTop + 60) == kWhite && s.At(kLeft + 330, kTop + 0) == kWhite &&
           s.At(kLeft + 315, kTop + 200) == 0u;
  };
  const Screenshot playing = Await(Playing);
  EXPECT_EQ(playing.At(kLeft + 0, kTop + 60), kWhite) << "the board frame's corner";
  EXPECT_EQ(playing.At(kLeft + 330, kTop + 0), kWhite) << "the time bar's frame";
  EXPECT_EQ(playing.At(kLeft + 315, kTop + 200), 0u) << "the column between them stays black";

  // Closing the window during playback ends the game and changes no file.
  RequestClose(x.display(), window);
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(CrLfLines(dataDir / "Rank.Dat"), rank);
}

TEST_F(OnlineWindowGame, AServerStoppedHalfwayLeavesALocalGameAtItsPaceWithAnExactReplay) {
  Sleep(1200ms);
  HoldZ();  // "Game Start"
  const auto started = std::chrono::steady_clock::now();
  Sleep(500ms);
  Key("Right");
  Key("Down");
  std::this_thread::sleep_until(started + 90s);
  server->Stop();
  std::this_thread::sleep_until(started + 183s);
  ASSERT_TRUE(game->Running());
  for (const char* k : {"a", "b", "c"}) Key(k);
  Key("Return");
  Sleep(2s);

  const std::vector<std::string> rank = CrLfLines(dataDir / "Rank.Dat");
  ASSERT_EQ(rank.size(), 18u);
  EXPECT_EQ(rank[0], "ABC");
  const std::vector<std::string> said = WorldLines();
  ASSERT_EQ(said.size(), 1u) << "one line";
  EXPECT_NE(said[0].find("could not reach the server in time"), std::string::npos) << said[0];
  // What the server took before it stopped is the start of the game's own frames: the
  // frame f's code is the replay's action code for time 3600 - f.
  pqxx::connection db(postgres.ConnInfo("world"));
  pqxx::work query(db);
  const std::string stored = query.exec("SELECT frames FROM games")[0][0].as<std::string>();
  const std::vector<std::string> replay = CrLfLines(dataDir / "Rank0.Replay");
  ASSERT_EQ(replay.size(), 3u);
  ASSERT_EQ(replay[0].size(), 3601u);
  std::string codes;
  for (size_t f = 0; f < 3600; ++f) codes.push_back(replay[0][3600 - f]);
  EXPECT_GE(stored.size(), 1700u) << "posted every few seconds until the server stopped";
  EXPECT_LT(stored.size(), 1850u);
  EXPECT_EQ(stored, codes.substr(0, stored.size()));
  // The replay checker plays the saved replay to the score the ranking holds.
  const std::string command = std::string("'") + PELMARROW_BINARY_DIR + "/pelmarrow-replay' '" +
                              (dataDir / "Rank0.Replay").string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string checked;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) checked += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << checked;
  EXPECT_NE(checked.find("\"ranked_score\":" + std::to_string(std::stoll(rank[1]))), std::string::npos) << checked;
}

}  // namespace
}  // namespace pm::e2e
