// The Windows game played for the world ranking: pelmarrow.exe under wine against the real
// pelmarrow-server program with a PostgreSQL of the test's own, all on loopback. The game is
// played at its own pace, as the server's pace check wants it, and what the server ranks is
// looked at through its API.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <vector>

#include "server/local_postgres.h"
#include "windows_game.h"

namespace pm::e2e {
namespace {

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  if (s >= 0) ::close(s);
  return bound ? ntohs(a.sin_port) : 0;
}

// The pelmarrow-server program on a free port of loopback, on a new database of its own
// PostgreSQL, its output in a file; stopped with SIGTERM (SIGKILL if it lingers) when it goes,
// before its PostgreSQL.
class RankingServer {
 public:
  explicit RankingServer(const std::filesystem::path& log) : port_(FreePort()) {
    postgres_.CreateDatabase("world");
    std::vector<std::string> args = {std::string(PELMARROW_BINARY_DIR) + "/pelmarrow-server", "--database",
                                     postgres_.ConnInfo("world"), "--listen", "127.0.0.1:" + std::to_string(port_)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logName = log.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~RankingServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      Sleep(50ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  RankingServer(const RankingServer&) = delete;
  RankingServer& operator=(const RankingServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(5);
    return client;
  }
  // The games of its database, one line each, for the messages of a failed test.
  std::string Games() const {
    std::string text;
    pqxx::connection c(postgres_.ConnInfo("world"));
    pqxx::nontransaction work(c);
    for (const pqxx::row& r : work.exec("SELECT id, state, length(frames), coalesce(reason, '') FROM games ORDER BY id")) {
      text += "game " + r[0].as<std::string>() + ": " + r[1].as<std::string>() + ", " + r[2].as<std::string>() +
              " frames " + r[3].as<std::string>() + "; ";
    }
    for (const pqxx::row& r : work.exec("SELECT game, name, score FROM results ORDER BY game")) {
      text += "result of game " + r[0].as<std::string>() + ": " + r[1].as<std::string>() + " " + r[2].as<std::string>() + "; ";
    }
    return text.empty() ? "no games" : text;
  }
  // Whether it answers its health check within a few seconds.
  bool Healthy() const {
    httplib::Client client = Client();
    for (int i = 0; i < 200; ++i) {
      if (const httplib::Result r = client.Get("/healthz"); r && r->status == 200) return true;
      Sleep(50ms);
    }
    return false;
  }

 private:
  server::LocalPostgres postgres_;
  int port_;
  pid_t pid_ = -1;
};

// The whole world list's entry with the name, waited for up to timeout.
std::optional<nlohmann::json> ListedAs(const RankingServer& server, const std::string& name,
                                       std::chrono::milliseconds timeout) {
  httplib::Client client = server.Client();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (const httplib::Result r = client.Get("/api/v1/top?period=all&limit=10"); r && r->status == 200) {
      // Kept whole while its entries are looked at.
      const nlohmann::json top = nlohmann::json::parse(r->body);
      for (const nlohmann::json& entry : top.at("entries")) {
        if (entry.at("name") == name) return entry;
      }
    }
    Sleep(250ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// A whole game with --server: the seed comes from the server, the frames are posted as they
// are played, and Enter after the name sends the game, which the server verifies and ranks.
// Its replay on the server is the local replay, byte for byte.
TEST_F(WindowsGame, PlaysAndSubmitsAnOnlineGame) {
  const std::filesystem::path log = folder.path / "server.txt";
  RankingServer server(log);
  ASSERT_TRUE(server.Healthy()) << "the server never answered: " << FileText(log);
  WriteNineLowEntries(dataDir);
  Start({"--server", server.Url()});
  PlayAGameAndTypeABC();
  if (HasFatalFailure()) return;
  Key("Return");

  const std::optional<nlohmann::json> entry = ListedAs(server, "ABC", 20s);
  ASSERT_TRUE(entry.has_value()) << "the world ranking does not list the game; the game said: " << FileText(output)
                                 << "; the server said: " << FileText(log) << "; its games: " << server.Games();
  ExpectRankedFirstAsABC(dataDir);
  if (HasFatalFailure()) return;
  const std::vector<std::string> rank = CrLfLines(dataDir / "Rank.Dat");
  EXPECT_EQ(entry->at("score").get<long long>(), std::stoll(rank[1])) << "the score ranked locally";
  EXPECT_EQ(entry->at("rank").get<int>(), 1);
  httplib::Client client = server.Client();
  const httplib::Result replay =
      client.Get("/api/v1/games/" + std::to_string(entry->at("game").get<long long>()) + "/replay");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 200);
  EXPECT_TRUE(replay->body == FileText(dataDir / "Rank0.Replay")) << "the server's replay is the local one";

  // The verdict's panel goes by itself after a few seconds (a key could reach the title menu
  // instead), then the title menu.
  Sleep(10s);
  ExitFromTheTitleMenu();
  ExpectOnlyTheAudioWarning();
}

}  // namespace
}  // namespace pm::e2e
