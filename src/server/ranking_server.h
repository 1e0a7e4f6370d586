#pragma once
// The world ranking's HTTP server: anonymous players, games dealt from seeds it draws itself
// and streamed to it frame by frame at the game's pace, results re-played before they are
// listed, the lists, the replays, a page for people and the browser build. Every state lives in
// PostgreSQL; what the server keeps in memory is its connections and the flood guard.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::server {

class ServerClock;

struct ServerOptions {
  std::string database;                       // libpq's connection string ("" for its defaults)
  // Where the top lists are read, when not "": a standby, most likely. One further behind the
  // primary than readLagMs, or that cannot be reached, is passed over for the database.
  std::string readDatabase;
  int64_t readLagMs = 5000;
  std::optional<std::filesystem::path> site;  // the browser build, when served
  const ServerClock* clock = nullptr;         // the time every rule is checked against
  int threads = 32;                           // workers, each serving one connection at a time
  double floodBurst = 600;                    // requests an address may make at once
  double floodPerSecond = 300;                // and then per second
  // Reverse proxies in front (nginx): a request from one of these addresses is the flood
  // guard's business under the client address the proxy added last to X-Forwarded-For.
  std::vector<std::string> proxies;
};

// How long after a game's last frame its result may come (the time to type a name).
constexpr int64_t kResultWithinMs = 5 * 60 * 1000;
// New games a player may start in an hour.
constexpr int kGamesPerHour = 30;

class RankingServer {
 public:
  explicit RankingServer(ServerOptions options);
  ~RankingServer();
  RankingServer(const RankingServer&) = delete;
  RankingServer& operator=(const RankingServer&) = delete;

  // Creates or migrates the schema; throws the database's error (pqxx's, or
  // std::runtime_error) when it cannot.
  void PrepareDatabase();
  // Binds the listening socket: to port, or to a free one when port is 0. Returns the port,
  // or -1 when the address cannot be bound.
  int Bind(const std::string& host, int port);
  // Serves until Stop; false when it could not serve at all.
  bool Listen();
  // Ends Listen, from any thread or a signal's thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pm::server
