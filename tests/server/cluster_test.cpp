// The world ranking as a cluster: two server nodes behind nginx (configured from the same
// template as scripts/cluster.sh), on a PostgreSQL primary whose commits wait for a streaming
// standby. Each node is a process forked from the test, serving on a clock kept in memory it
// shares with the test, which moves it to play a game of three minutes in milliseconds; a node
// is lost as a machine would be, with SIGKILL. Beside them the pelmarrow-server program itself,
// on the same connection string, shows the program finding a promoted standby.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "server/database.h"
#include "server_fixture.h"
#include "support/temp_folder.h"

namespace pm::server::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kProgram = std::string(PELMARROW_BINARY_DIR) + "/pelmarrow-server";
const std::filesystem::path kNginxTemplate =
    std::filesystem::path(PELMARROW_SOURCE_DIR) / "scripts" / "cluster" / "nginx.conf.in";

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  close(s);
  if (!ok) throw std::runtime_error("no free port");
  return ntohs(a.sin_port);
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A request to 127.0.0.1:port; status 0 when no answer came.
Reply Call(int port, const std::string& method, const std::string& path, const std::string& body = "",
           const std::string& token = "") {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(20, 0);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  const httplib::Result r =
      method == "GET" ? client.Get(path, headers) : client.Post(path, headers, body, "application/json");
  Reply reply;
  if (!r) return reply;
  reply.status = r->status;
  reply.text = r->body;
  reply.body = nlohmann::json::parse(r->body, nullptr, false);
  return reply;
}

// Asks until the answer is 200 or the time is up; true when it came.
bool ServesWithin(int port, Clock::duration limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (Call(port, "GET", "/healthz").status == 200) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

// The server's clock in memory shared with the processes forked after it is made.
class SharedClock {
 public:
  SharedClock() {
    void* memory = mmap(nullptr, sizeof(ServerClock), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap");
    clock_ = new (memory) ServerClock;
  }
  ~SharedClock() {
    clock_->~ServerClock();
    munmap(clock_, sizeof(ServerClock));
  }
  SharedClock(const SharedClock&) = delete;
  SharedClock& operator=(const SharedClock&) = delete;
  ServerClock& operator*() const { return *clock_; }

 private:
  ServerClock* clock_ = nullptr;
};

// A child process, killed (SIGKILL, or the signal given) and waited for by Stop or the
// destructor.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() { Stop(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 protected:
  pid_t pid_ = -1;
};

// A server node: the ranking server in a process of its own on a free loopback port. Forked
// while the test has no other thread.
class Node : public Child {
 public:
  Node(const std::string& database, const ServerClock& clock, const std::string& readDatabase = "",
       int64_t readLagMs = 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int port = -1;
      try {
        ServerOptions options;
        options.database = database;
        options.readDatabase = readDatabase;
        if (readLagMs > 0) options.readLagMs = readLagMs;
        options.clock = &clock;
        options.threads = 8;
        // Every request comes from loopback: the flood guard is not what these tests are for.
        options.floodBurst = 1e6;
        options.floodPerSecond = 1e6;
        RankingServer server(options);
        port = server.Bind("127.0.0.1", 0);
        (void)!write(fds[1], &port, sizeof port);
        if (port > 0) server.Listen();
      } catch (...) {
        if (port == -1) (void)!write(fds[1], &port, sizeof port);
      }
      _exit(0);
    }
    close(fds[1]);
    const ssize_t got = pid_ > 0 ? read(fds[0], &port_, sizeof port_) : -1;
    close(fds[0]);
    if (got != static_cast<ssize_t>(sizeof port_) || port_ <= 0) throw std::runtime_error("the node did not start");
  }
  int Port() const { return port_; }
  void Kill() { Stop(SIGKILL); }

 private:
  int port_ = -1;
};

// The pelmarrow-server program on a free loopback port; its output in a file.
class Program : public Child {
 public:
  Program(const std::string& database, const std::filesystem::path& log) : port_(FreePort()) {
    std::vector<std::string> args{kProgram, "--listen", "127.0.0.1:" + std::to_string(port_), "--database", database};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Program() { Stop(SIGTERM); }
  int Port() const { return port_; }

 private:
  int port_;
};

// nginx in front of the nodes, from the cluster's configuration template, in a folder of its
// own; a master started here, stopped (and its workers with it) by the destructor.
class Nginx : public Child {
 public:
  explicit Nginx(const std::vector<int>& nodes) : port_(FreePort()) {
    std::string pattern = "/tmp/pelmarrow-nginx-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    // As root, the workers run as an unprivileged user, who must pass through it.
    chmod(folder_.c_str(), 0755);
    std::string upstreams;
    for (const int node : nodes)
      upstreams += "server 127.0.0.1:" + std::to_string(node) + " max_fails=1 fail_timeout=10s;\n    ";
    std::string config = ReadAll(kNginxTemplate);
    if (config.empty()) throw std::runtime_error("no template at " + kNginxTemplate.string());
    // Loopback is one client address for every player of a test: no limit that they meet.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"@PREFIX@", folder_.string()},
             {"@LISTEN@", "127.0.0.1:" + std::to_string(port_)},
             {"@UPSTREAMS@", upstreams},
             {"@RATE@", "100000"},
             {"@BURST@", "100000"},
             {"@CONNECTIONS@", "10000"}})
      for (size_t at = config.find(name); at != std::string::npos; at = config.find(name, at + value.size()))
        config.replace(at, name.size(), value);
    std::ofstream(folder_ / "nginx.conf") << config;
    const std::string program = std::filesystem::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    std::vector<std::string> args{program, "-p", folder_.string(), "-e", (folder_ / "error.log").string(),
                                  "-c", (folder_ / "nginx.conf").string(), "-g", "daemon off;"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // A fast stop when the test dies: the master takes its workers with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int out = open((folder_ / "output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // Up once it takes a connection.
    for (int tries = 0; tries < 200; ++tries) {
      httplib::Client client("127.0.0.1", port_);
      client.set_connection_timeout(0, 100 * 1000);
      if (client.Get("/nginx-up")) return;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(milliseconds(50));
    }
    const std::string why = ReadAll(folder_ / "output.log") + ReadAll(folder_ / "error.log");
    Stop(SIGKILL);
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("nginx did not start: " + why);
  }
  ~Nginx() {
    Stop(SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  int Port() const { return port_; }

 private:
  int port_;
  std::filesystem::path folder_;
};

// One player's game as the test plays it: issued, dealt and streamed by chunks.
struct Game {
  std::string token;
  int64_t id = 0;
  ClientGame played;
  int sent = 0;  // frames the server has taken
};

constexpr int kChunk = 200;

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    primary_ = std::make_unique<LocalPostgres>();
    standby_ = LocalPostgres::StandbyOf(*primary_);
    primary_->WaitForStandbyOnCommit();
    primary_->CreateDatabase("ranking");
    {
      pqxx::connection c(primary_->ConnInfo("ranking"));
      MigrateSchema(c);
    }
    // The primary's host first, then the standby's: a connection goes to whichever takes writes.
    database_ = "host=" + primary_->Folder().string() + "," + standby_->Folder().string() +
                " user=postgres dbname=ranking target_session_attrs=read-write";
    nodeA_ = std::make_unique<Node>(database_, *clock_);
    nodeB_ = std::make_unique<Node>(database_, *clock_);
    nginx_ = std::make_unique<Nginx>(std::vector<int>{nodeA_->Port(), nodeB_->Port()});
  }

  // A player and a game, asked of the node (or nginx) at port.
  Game NewGame(int port, uint32_t botSeed) {
    Game game;
    Reply r = Call(port, "POST", "/api/v1/players");
    EXPECT_EQ(r.status, 201) << r.text;
    game.token = r.body.value("token", "");
    r = Call(port, "POST", "/api/v1/games", "", game.token);
    EXPECT_EQ(r.status, 201) << r.text;
    if (r.status != 201) return game;
    game.id = r.body.at("game").get<int64_t>();
    game.played = PlayClientGame(SeedOf(r.body.at("seed").get<std::string>()), botSeed);
    return game;
  }

  // Moves the clock to ms after startMs_, the time the games were asked for.
  void ClockTo(int64_t ms) { (*clock_).Shift(milliseconds(startMs_ + ms - (*clock_).NowMs())); }

  // Posts the game's frames up to `upTo` through port, a chunk a post, each at its time. A 503
  // is asked again, up to `patience`; anything but 204 and 503 is a failure.
  void Stream(int port, Game& game, int upTo, Clock::duration patience = seconds(0)) {
    while (game.sent < upTo) {
      const int count = std::min(kChunk, upTo - game.sent);
      ClockTo(int64_t{game.sent + count} * kFrameMs);
      const nlohmann::json body{{"played", game.sent}, {"codes", game.played.codes.substr(game.sent, count)}};
      const Clock::time_point end = Clock::now() + patience;
      Reply r;
      for (;;) {
        r = Call(port, "POST", "/api/v1/games/" + std::to_string(game.id) + "/frames", body.dump(), game.token);
        if (r.status != 503 || Clock::now() >= end) break;
        std::this_thread::sleep_for(milliseconds(50));
      }
      ASSERT_EQ(r.status, 204) << "game " << game.id << ", frames after " << game.sent << ": " << r.text;
      game.sent += count;
    }
  }

  Reply Submit(int port, const Game& game) {
    const nlohmann::json body{{"name", "NODE"}, {"replay", game.played.replay}};
    return Call(port, "POST", "/api/v1/games/" + std::to_string(game.id) + "/result", body.dump(), game.token);
  }

  SharedClock clock_;
  int64_t startMs_ = 0;
  std::unique_ptr<LocalPostgres> primary_;
  std::unique_ptr<LocalPostgres> standby_;
  std::string database_;
  std::unique_ptr<Node> nodeA_;
  std::unique_ptr<Node> nodeB_;
  std::unique_ptr<Nginx> nginx_;

  void TearDown() override {
    nginx_.reset();
    nodeA_.reset();
    nodeB_.reset();
    standby_.reset();
    primary_.reset();
  }
};

// How one submission ended, asked again while the database answered 503.
struct Outcome {
  int status = 0;          // the last answer's
  int unavailable = 0;     // the 503s before it
  std::string text;        // the last answer's body
  std::vector<int> other;  // answers that were neither 200 nor 503
};

TEST_F(ClusterTest, APrimaryLostWhileGamesAreSubmittedLosesNoAnsweredResult) {
  pm::testing::TempFolder logs;
  const std::filesystem::path programLog = logs.path() / "program.log";
  Program program(database_, programLog);
  ASSERT_TRUE(ServesWithin(program.Port(), seconds(10))) << ReadAll(programLog);

  // Games started on node A and streamed to node B; all but the last few are played out.
  constexpr int kFinished = 16;
  constexpr int kInFlight = 3;
  startMs_ = (*clock_).NowMs();
  std::vector<Game> games;
  for (int i = 0; i < kFinished + kInFlight; ++i) games.push_back(NewGame(nodeA_->Port(), 100 + i));
  ASSERT_FALSE(HasFailure());
  for (int upTo = kChunk; upTo <= kGameFrames; upTo += kChunk)
    for (int i = 0; i < kFinished + kInFlight; ++i)
      if (i < kFinished || upTo <= kGameFrames / 2) {
        ASSERT_NO_FATAL_FAILURE(Stream(nodeB_->Port(), games[i], upTo));
      }

  // The first results straight to node B, the one the games were not started on.
  for (int i = 0; i < 2; ++i) {
    const Reply r = Submit(nodeB_->Port(), games[i]);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body.value("score", -1), games[i].played.score);
  }

  // The rest through nginx, two at a time, each asked again after a 503 until 20 s after the
  // standby's promotion, while the primary is killed under them.
  std::vector<Outcome> outcomes(kFinished);
  std::atomic<int> next{2};
  std::atomic<int> accepted{2};
  std::atomic<bool> promoted{false};
  std::atomic<int64_t> giveUpAtMs{std::numeric_limits<int64_t>::max()};
  const auto nowMs = [] {
    return std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
  };
  auto submitter = [&] {
    for (int i = next++; i < kFinished; i = next++) {
      Outcome& o = outcomes[i];
      for (;;) {
        const Reply r = Submit(nginx_->Port(), games[i]);
        o.status = r.status;
        o.text = r.text;
        if (r.status == 200) ++accepted;
        if (r.status != 503) {
          if (r.status != 200) o.other.push_back(r.status);
          // A result listed whose answer was lost in the kill is refused when sent again.
          const bool takenBefore = r.status == 409 && r.text.find("finished") != std::string::npos;
          if (r.status == 200 || takenBefore || nowMs() >= giveUpAtMs) break;
        } else {
          ++o.unavailable;
          if (r.body.value("error", "").rfind("database unavailable", 0) != 0) o.other.push_back(503);
          if (nowMs() >= giveUpAtMs) break;
        }
        std::this_thread::sleep_for(milliseconds(promoted ? 20 : 100));
      }
    }
  };
  std::thread first(submitter);
  std::thread second(submitter);
  while (accepted < 4 && next < kFinished) std::this_thread::sleep_for(milliseconds(1));
  primary_->Kill();
  std::this_thread::sleep_for(seconds(1));
  standby_->Promote();
  const Clock::time_point promotedAt = Clock::now();
  promoted = true;
  giveUpAtMs = nowMs() + 20000;
  // Every server serves again within 10 s of the promotion, without a restart.
  for (const int port : {nodeA_->Port(), nodeB_->Port(), program.Port()})
    EXPECT_TRUE(ServesWithin(port, seconds(10) - (Clock::now() - promotedAt))) << "port " << port;
  const Clock::time_point servingAt = Clock::now();
  EXPECT_EQ(Call(program.Port(), "POST", "/api/v1/players").status, 201) << "a write through the program";
  first.join();
  second.join();

  int unavailable = 0;
  for (int i = 2; i < kFinished; ++i) {
    const Outcome& o = outcomes[i];
    unavailable += o.unavailable;
    EXPECT_TRUE(o.status == 200 || o.status == 409) << "game " << games[i].id << ": " << o.status << " " << o.text;
    if (o.status == 200) {
      EXPECT_TRUE(o.other.empty()) << "game " << games[i].id << ": an answer of " << o.other[0];
    }
  }
  EXPECT_GT(unavailable, 0) << "no submission met the lost primary";
  std::cout << "while the primary was lost: " << unavailable << " answers of 503, the servers serving again "
            << std::chrono::duration_cast<milliseconds>(servingAt - promotedAt).count() << " ms after the promotion\n";

  // The games in flight play on through the new primary and are listed.
  for (int i = kFinished; i < kFinished + kInFlight; ++i) {
    ASSERT_NO_FATAL_FAILURE(Stream(nginx_->Port(), games[i], kGameFrames, seconds(10)));
    const Reply r = Submit(nginx_->Port(), games[i]);
    EXPECT_EQ(r.status, 200) << r.text;
  }

  // Every result that was answered 200 (or taken before its answer was lost) is in the new
  // primary, with its score.
  pqxx::connection c(standby_->ConnInfo("ranking"));
  pqxx::work work(c);
  EXPECT_FALSE(work.exec("SELECT pg_is_in_recovery()")[0][0].as<bool>());
  for (int i = 0; i < kFinished + kInFlight; ++i) {
    const pqxx::result r = work.exec_params("SELECT score FROM results WHERE game = $1", games[i].id);
    ASSERT_EQ(r.size(), 1u) << "game " << games[i].id << " is not listed";
    EXPECT_EQ(r[0][0].as<int32_t>(), games[i].played.score);
  }
}

TEST_F(ClusterTest, AGameGoesOnThroughTheOtherNodeWhenOneIsKilled) {
  startMs_ = (*clock_).NowMs();
  Game game = NewGame(nginx_->Port(), 7);
  ASSERT_NE(game.id, 0);
  ASSERT_NO_FATAL_FAILURE(Stream(nginx_->Port(), game, kGameFrames / 2));
  nodeA_->Kill();
  // Not one request of the game's meets the lost node: nginx passes each on to the other.
  ASSERT_NO_FATAL_FAILURE(Stream(nginx_->Port(), game, kGameFrames));
  const Reply r = Submit(nginx_->Port(), game);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body.value("score", -1), game.played.score);
  const Reply top = Call(nginx_->Port(), "GET", "/api/v1/top");
  ASSERT_EQ(top.status, 200) << top.text;
  ASSERT_EQ(top.body["entries"].size(), 1u);
  EXPECT_EQ(top.body["entries"][0].value("game", int64_t{0}), game.id);
}

// The entries of the all-time list, read through port.
size_t TopSize(int port) {
  const Reply r = Call(port, "GET", "/api/v1/top");
  EXPECT_EQ(r.status, 200) << r.text;
  return r.status == 200 ? r.body["entries"].size() : 0;
}

TEST_F(ClusterTest, TopListsAreReadFromTheStandbyWhileItKeepsUp) {
  constexpr int64_t kLagMs = 3000;
  Node reader(database_, *clock_,
              "host=" + standby_->Folder().string() + "," + primary_->Folder().string() +
                  " user=postgres dbname=ranking target_session_attrs=prefer-standby",
              kLagMs);
  startMs_ = (*clock_).NowMs();
  Game first = NewGame(reader.Port(), 21);
  Game second = NewGame(reader.Port(), 22);
  ASSERT_NO_FATAL_FAILURE(Stream(reader.Port(), first, kGameFrames));
  ASSERT_NO_FATAL_FAILURE(Stream(reader.Port(), second, kGameFrames));
  ASSERT_EQ(Submit(reader.Port(), first).status, 200);
  // The standby replays it in a moment.
  for (int tries = 0; tries < 100 && TopSize(reader.Port()) != 1; ++tries) std::this_thread::sleep_for(milliseconds(50));
  ASSERT_EQ(TopSize(reader.Port()), 1u);

  // With the standby's replay held, a result committed on the primary (on the standby's disk,
  // not yet in its tables) is missing from the lists read there, until the standby is further
  // behind than the bound: then the lists come from the primary.
  pqxx::connection standby(standby_->ConnInfo("ranking"));
  pqxx::nontransaction(standby).exec("SELECT pg_wal_replay_pause()");
  const Clock::time_point pausedAt = Clock::now();
  ASSERT_EQ(Submit(reader.Port(), second).status, 200);
  if (Clock::now() - pausedAt < milliseconds(kLagMs - 1000)) {
    EXPECT_EQ(TopSize(reader.Port()), 1u) << "read on the standby";
  }
  std::this_thread::sleep_until(pausedAt + milliseconds(kLagMs + 1000));
  EXPECT_EQ(TopSize(reader.Port()), 2u) << "read on the primary once the standby is behind";
  const Reply page = Call(reader.Port(), "GET", "/top");
  EXPECT_EQ(page.status, 200);
  pqxx::nontransaction(standby).exec("SELECT pg_wal_replay_resume()");

  // A standby gone: the lists come from the primary.
  standby_->Kill();
  EXPECT_EQ(TopSize(reader.Port()), 2u);
}

}  // namespace
}  // namespace pm::server::testing
