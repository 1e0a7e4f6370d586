// The load a world ranking server takes: many games played at once against a running
// pelmarrow-server (or nginx in front of several) at the game's real pace, each as the game
// plays one (a player, a game whose seed the server issues, the frames' action codes posted
// every few seconds, the replay submitted at the end), while the top list is asked for beside
// them. Prints the latency (p50, p99) of each kind of request, how late the generator itself
// ran its requests, the verified submissions a second, and the CPU of the server and of the
// generator. Loopback only; the run is bounded by the game's length.
//   bash bench/server_load.sh starts PostgreSQL and the server (or nginx and its nodes) and
//   runs it; by hand:
//   build/bench/pelmarrow_server_load --server 127.0.0.1:8080 [--games N] [--stagger K]
//     [--post-seconds S] [--workers W] [--server-pid PID] [--verified-file PATH]
//     [--keep-connections]
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "game/session.h"
#include "rules/record.h"
#include "store/replay_file.h"
#include "verify/seeded_game.h"

namespace pm {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int kFrameMs = 50;

struct Options {
  std::string host = "127.0.0.1";
  int port = 8080;
  int games = 1000;
  double stagger = 0;  // games started a second; 0: all at once
  double postSeconds = 2;
  int workers = 16;
  int serverPid = 0;
  uint64_t seed = 1;
  std::string verifiedFile;  // where the ids of the games answered verified go, one a line
  // One connection for each game, kept open from its first request to its last, as the game's
  // client keeps its own (nginx keeps a connection idle for over a minute; the server itself
  // closes one idle for 2 s, shorter than the time between posts).
  bool keepConnections = false;
};

// Latencies in milliseconds, gathered from every worker.
class Latencies {
 public:
  void Add(double ms) {
    std::lock_guard lock(mutex_);
    values_.push_back(ms);
  }
  std::string Summary() {
    std::lock_guard lock(mutex_);
    if (values_.empty()) return "none";
    std::sort(values_.begin(), values_.end());
    const auto at = [&](double q) { return values_[std::min(values_.size() - 1, size_t(q * values_.size()))]; };
    char text[160];
    std::snprintf(text, sizeof text, "p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu requests)", at(0.5), at(0.99),
                  values_.back(), values_.size());
    return text;
  }

 private:
  std::mutex mutex_;
  std::vector<double> values_;
};

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The CPU seconds a process has used, from /proc (0 when unknown).
double CpuSeconds(int pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3, utime 14 and stime 15.
  for (int n = 3; n <= 15 && fields >> field; ++n)
    if (n >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One game: its player, the seed the server issued, the actions played and how far it is.
struct Game {
  uint32_t address = 0;  // the player's own loopback address, 127.1.0.1 and on
  std::string token;
  int64_t id = 0;
  uint64_t seed = 0;
  Clock::time_point issued;
  std::string codes;   // one hexadecimal digit per frame
  std::string replay;  // the replay file the game writes
  int posted = 0;      // frames posted
  bool done = false;
  bool verified = false;  // its submission was answered verified
  std::unique_ptr<httplib::Client> client;  // its connection, when kept
};

// Busy but plausible hands: a move in about one frame of eight, a rotation in one of twenty.
std::vector<uint8_t> PlayedActions(std::mt19937_64& random) {
  std::vector<uint8_t> actions(kGameFrames, kActionNone);
  std::uniform_int_distribution<int> roll(0, 159);
  for (uint8_t& a : actions) {
    const int r = roll(random);
    if (r < 20) a = static_cast<uint8_t>(kActionLeft + r % 4);
    else if (r < 28) a = static_cast<uint8_t>(kActionRotateRowLeft + r % 4);
  }
  return actions;
}

class Load {
 public:
  explicit Load(const Options& o) : o_(o), games_(static_cast<size_t>(o.games)) {
    // Each player comes from an address of its own, as players do from their own machines, so
    // that the server's guard against a flood from one address sees each player's own pace.
    for (size_t i = 0; i < games_.size(); ++i) games_[i].address = (127u << 24 | 1u << 16) + 1 + uint32_t(i);
  }

  int Run() {
    const auto started = Clock::now();
    // Every game starts at its time; a worker takes the earliest task that is due.
    for (size_t i = 0; i < games_.size(); ++i)
      Schedule(started + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(o_.stagger > 0 ? double(i) / o_.stagger : 0.0)),
               i);
    std::vector<std::thread> workers;
    for (int w = 0; w < o_.workers; ++w) workers.emplace_back([this] { Work(); });
    std::thread top([this] { AskTop(); });
    for (std::thread& t : workers) t.join();
    // The server's CPU from the first submission to the last (and the top lists beside them).
    const double cpu = resultsStarted_ > 0 ? CpuSeconds(o_.serverPid) - burstCpu_ : 0;
    stop_ = true;
    top.join();

    const double seconds = MsSince(started) / 1000;
    const double burstSeconds = std::chrono::duration<double>(lastResult_ - firstResult_).count();
    std::printf("games: %d (%d verified, %d refused, %d failed requests) in %.1f s\n", o_.games, verified_.load(),
                refused_.load(), failed_.load(), seconds);
    std::printf("submissions: %d sent, %d answered verified, %d not\n", resultsStarted_,
                verified_.load(), resultsStarted_ - verified_.load());
    std::printf("one game dealt and played headless here: %.3f ms (mean of %d)\n", dealMs_ / o_.games, o_.games);
    std::printf("POST /api/v1/players: %s\n", players_.Summary().c_str());
    std::printf("POST /api/v1/games: %s\n", newGames_.Summary().c_str());
    std::printf("frames posts, %d games streaming: %s\n", o_.games, frames_.Summary().c_str());
    std::printf("GET /api/v1/top meanwhile: %s\n", top_.Summary().c_str());
    std::printf("result posts: %s\n", results_.Summary().c_str());
    // When the generator cannot keep up, its requests leave late and the latencies above
    // understate what players would see: this says how late they left.
    std::printf("generator lateness (a request sent after its time): %s\n", lateness_.Summary().c_str());
    std::printf("generator CPU: %.1f s over %.1f s (%.0f%% of a core)\n", CpuSeconds(getpid()), seconds,
                100 * CpuSeconds(getpid()) / std::max(1e-9, seconds));
    if (!o_.verifiedFile.empty()) {
      std::ofstream out(o_.verifiedFile);
      for (const Game& g : games_)
        if (g.verified) out << g.id << '\n';
      if (!out) std::printf("  error: cannot write %s\n", o_.verifiedFile.c_str());
    }
    if (burstSeconds > 0)
      std::printf("submissions: %d verified in %.2f s, %.1f a second\n", verified_.load(), burstSeconds,
                  verified_ / burstSeconds);
    if (o_.serverPid > 0 && cpu > 0)
      std::printf("server CPU meanwhile: %.2f s, %.0f verified submissions a second per server core "
                  "(%.3f ms of CPU each)\n",
                  cpu, verified_ / cpu, 1000 * cpu / std::max(1, verified_.load()));
    for (const std::string& e : errors_) std::printf("  error: %s\n", e.c_str());
    return failed_ == 0 && refused_ == 0 ? 0 : 1;
  }

 private:
  struct Task {
    Clock::time_point due;
    size_t game;
    bool operator>(const Task& t) const { return due > t.due; }
  };

  void Schedule(Clock::time_point due, size_t game) {
    std::lock_guard lock(mutex_);
    tasks_.push(Task{due, game});
    ready_.notify_one();
  }

  void Note(const std::string& error) {
    std::lock_guard lock(mutex_);
    if (errors_.size() < 8) errors_.push_back(error);
  }

  // A client whose connections come from address.
  std::unique_ptr<httplib::Client> ClientFrom(uint32_t address) const {
    auto client = std::make_unique<httplib::Client>(o_.host, o_.port);
    client->set_connection_timeout(5);
    client->set_read_timeout(30);
    client->set_tcp_nodelay(true);  // as the game's own client does
    client->set_keep_alive(o_.keepConnections);
    client->set_socket_options([address](int sock) {
      const int yes = 1;
      setsockopt(sock, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(address);
      bind(sock, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    });
    return client;
  }

  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (tasks_.empty() && pending_ == 0) {
            ready_.notify_all();
            return;
          }
          if (!tasks_.empty() && tasks_.top().due <= Clock::now()) break;
          if (tasks_.empty()) ready_.wait(lock);
          else ready_.wait_until(lock, tasks_.top().due);
        }
        task = tasks_.top();
        tasks_.pop();
        ++pending_;
      }
      lateness_.Add(MsSince(task.due));
      Game& g = games_[task.game];
      // A connection of the game's own, kept for the whole game, or one for each request.
      std::unique_ptr<httplib::Client> once;
      if (!o_.keepConnections) once = ClientFrom(g.address);
      else if (!g.client) g.client = ClientFrom(g.address);
      bool more = false;
      try {
        more = Step(once ? *once : *g.client, task.game);
      } catch (const std::exception& e) {  // an answer that is not the JSON the API gives
        ++failed_;
        Note(std::string("game ") + std::to_string(g.id) + ": " + e.what());
      }
      if (more) {
        // The next post: a few seconds on, or when the last frame is due.
        Schedule(std::min(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(o_.postSeconds)),
                          g.issued + std::chrono::milliseconds(int64_t(kGameFrames) * kFrameMs)),
                 task.game);
      } else {
        g.client.reset();
      }
      std::lock_guard lock(mutex_);
      --pending_;
      ready_.notify_all();
    }
  }

  // A failed request ends its game.
  bool Check(const httplib::Result& r, int status, const char* what) {
    if (r && r->status == status) return true;
    ++failed_;
    Note(std::string(what) + ": " + (r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error())));
    return false;
  }

  // The game's next step: its start, a frames post, or its end. True when it has more to do.
  bool Step(httplib::Client& client, size_t i) {
    Game& g = games_[i];
    if (g.id == 0) {
      if (!Start(client, i)) return false;
    } else if (!PostFrames(client, g)) {
      return false;
    }
    if (g.posted < kGameFrames) return true;
    Submit(client, g);
    return false;
  }

  bool Start(httplib::Client& client, size_t i) {
    Game& g = games_[i];
    auto t = Clock::now();
    auto player = client.Post("/api/v1/players", "", "application/json");
    players_.Add(MsSince(t));
    if (!Check(player, 201, "POST /api/v1/players")) return false;
    g.token = Json::parse(player->body).at("token").get<std::string>();
    const httplib::Headers auth{{"Authorization", "Bearer " + g.token}};
    t = Clock::now();
    auto game = client.Post("/api/v1/games", auth, "", "application/json");
    newGames_.Add(MsSince(t));
    if (!Check(game, 201, "POST /api/v1/games")) return false;
    g.issued = Clock::now();
    const Json body = Json::parse(game->body);
    g.id = body.at("game").get<int64_t>();
    g.seed = std::stoull(body.at("seed").get<std::string>(), nullptr, 16);

    // The whole game is played at once, as the player's hands would over three minutes; its
    // frames are then posted as time reaches them.
    std::mt19937_64 random(o_.seed * 1000003 + i);
    const SeededGame dealt{g.seed, PlayedActions(random)};
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint8_t a : dealt.actions) g.codes += kHex[a];
    t = Clock::now();
    std::string error;
    const bool played = PlaySeededGame(dealt, [&](const Session& s) { g.replay = FormatReplay(s.record); }, error);
    {
      std::lock_guard lock(mutex_);
      dealMs_ += MsSince(t);
    }
    if (!played) {
      ++failed_;
      Note("dealing game " + std::to_string(g.id) + ": " + error);
      return false;
    }
    return true;
  }

  bool PostFrames(httplib::Client& client, Game& g) {
    // Frame n is posted once n x 50 ms have passed since the seed came: never early.
    const int due = std::min<int>(kGameFrames, static_cast<int>(MsSince(g.issued) / kFrameMs));
    if (due <= g.posted) return true;
    const Json body{{"played", g.posted}, {"codes", g.codes.substr(size_t(g.posted), size_t(due - g.posted))}};
    const auto t = Clock::now();
    auto r = client.Post("/api/v1/games/" + std::to_string(g.id) + "/frames",
                         httplib::Headers{{"Authorization", "Bearer " + g.token}}, body.dump(), "application/json");
    frames_.Add(MsSince(t));
    if (!Check(r, 204, "POST frames")) return false;
    g.posted = due;
    return true;
  }

  void Submit(httplib::Client& client, Game& g) {
    const Json body{{"name", "LOAD" + std::to_string(g.id % 10000)}, {"replay", g.replay}};
    {
      std::lock_guard lock(mutex_);
      if (resultsStarted_++ == 0) {
        firstResult_ = Clock::now();
        burstCpu_ = CpuSeconds(o_.serverPid);
      }
    }
    const auto t = Clock::now();
    auto r = client.Post("/api/v1/games/" + std::to_string(g.id) + "/result",
                         httplib::Headers{{"Authorization", "Bearer " + g.token}}, body.dump(), "application/json");
    results_.Add(MsSince(t));
    {
      std::lock_guard lock(mutex_);
      lastResult_ = Clock::now();
    }
    g.done = true;
    if (r && r->status == 200 && Json::parse(r->body).value("verified", false)) {
      ++verified_;
      g.verified = true;
    } else if (r && r->status == 422) {
      ++refused_;
      Note("refused: " + r->body);
    } else {
      Check(r, 200, "POST result");
    }
  }

  // The top list, asked for twenty times a second while the games stream.
  void AskTop() {
    const auto top = ClientFrom(127u << 24 | 1);
    httplib::Client& client = *top;
    static const char* const kPeriods[] = {"all", "week", "day"};
    for (int n = 0; !stop_; ++n) {
      const auto t = Clock::now();
      auto r = client.Get(std::string("/api/v1/top?period=") + kPeriods[n % 3] + "&limit=100");
      top_.Add(MsSince(t));
      if (!r || r->status != 200) Check(r, 200, "GET /api/v1/top");
      std::this_thread::sleep_until(t + std::chrono::milliseconds(50));
    }
  }

  const Options o_;
  std::vector<Game> games_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::priority_queue<Task, std::vector<Task>, std::greater<Task>> tasks_;
  int pending_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> verified_{0}, refused_{0}, failed_{0};
  std::vector<std::string> errors_;
  double dealMs_ = 0;
  int resultsStarted_ = 0;
  Clock::time_point firstResult_, lastResult_;
  double burstCpu_ = 0;  // the server's CPU seconds at the first submission
  Latencies players_, newGames_, frames_, top_, results_, lateness_;
};

}  // namespace
}  // namespace pm

int main(int argc, char** argv) {
  using pm::OptionRule;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const pm::CommandLine line =
      pm::ParseCommandLine(args, {OptionRule{"server", true}, OptionRule{"games", true}, OptionRule{"stagger", true},
                                  OptionRule{"post-seconds", true}, OptionRule{"workers", true},
                                  OptionRule{"server-pid", true}, OptionRule{"seed", true}, OptionRule{"verified-file", true},
                                  OptionRule{"keep-connections", false}, OptionRule{"help", false}});
  if (!line.error.empty() || line.Has("help") || !line.operands.empty()) {
    std::cerr << (line.error.empty() ? "" : line.error + "\n")
              << "usage: pelmarrow_server_load [--server HOST:PORT] [--games N] [--stagger GAMES_A_SECOND]\n"
                 "         [--post-seconds S] [--workers W] [--server-pid PID] [--seed N]\n"
                 "         [--verified-file PATH] [--keep-connections]\n";
    return line.Has("help") ? 0 : 2;
  }
  pm::Options o;
  try {
    if (auto s = line.Value("server")) {
      const size_t colon = s->rfind(':');
      if (colon == std::string::npos) throw std::invalid_argument("--server takes HOST:PORT");
      o.host = s->substr(0, colon);
      o.port = std::stoi(s->substr(colon + 1));
    }
    if (auto v = line.Value("games")) o.games = std::max(1, std::stoi(*v));
    if (auto v = line.Value("stagger")) o.stagger = std::stod(*v);
    if (auto v = line.Value("post-seconds")) o.postSeconds = std::max(0.1, std::stod(*v));
    if (auto v = line.Value("workers")) o.workers = std::max(1, std::stoi(*v));
    if (auto v = line.Value("server-pid")) o.serverPid = std::stoi(*v);
    if (auto v = line.Value("seed")) o.seed = std::stoull(*v);
    if (auto v = line.Value("verified-file")) o.verifiedFile = *v;
    o.keepConnections = line.Has("keep-connections");
  } catch (const std::exception& e) {
    std::cerr << "pelmarrow_server_load: " << e.what() << "\n";
    return 2;
  }
  return pm::Load(o).Run();
}
