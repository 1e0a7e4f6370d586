#pragma once
// The world ranking server in the test's own process, on a loopback port, against a
// PostgreSQL that the test program starts once in a temporary folder (and stops at its end,
// also after a failure); each test gets a database of its own and a clock of its own, which
// it moves to play a game of three minutes in milliseconds.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/session.h"
#include "rules/record.h"
#include "server/local_postgres.h"
#include "server/ranking_server.h"
#include "server/server_clock.h"
#include "store/replay_file.h"
#include "support/scripted_play.h"
#include "verify/seeded_game.h"

namespace pm::server::testing {

class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { postgres_ = std::make_unique<LocalPostgres>(); }
  void TearDown() override { postgres_.reset(); }
  static LocalPostgres& Postgres() { return *postgres_; }

 private:
  static inline std::unique_ptr<LocalPostgres> postgres_;
};

// A game as a client plays it: the game's own loop on the headless platform, dealt from the
// server's seed, the test bot at the keys.
struct ClientGame {
  std::string codes;  // the action code of each frame, as the frames are posted
  std::string replay;  // the replay file the game writes
  int32_t score = 0;   // the ranked score: the score with the pending points added
};

inline std::string CodeText(const std::vector<uint8_t>& actions) {
  std::string text;
  for (const uint8_t a : actions) text.push_back("0123456789ABCDEF"[a & 15]);
  return text;
}

inline ClientGame PlayClientGame(uint64_t seed, uint32_t botSeed) {
  ClientGame game;
  pm::testing::PlayOptions o;
  o.seed = seed;
  o.botSeed = botSeed;
  o.atEnd = [&](const Session& s) {
    game.codes = CodeText(FrameActions(s.record));
    game.replay = FormatReplay(s.record);
    game.score = s.scoring.Score;
  };
  pm::testing::Play(1, o);
  return game;
}

inline uint64_t SeedOf(const std::string& text) { return std::stoull(text, nullptr, 16); }

struct Reply {
  int status = 0;
  nlohmann::json body;
  std::string text;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(ServerOptions{}); }
  void TearDown() override { StopServer(); }

  void StartServer(ServerOptions options) {
    static std::atomic<int> databases{0};
    database = "ranking_" + std::to_string(++databases);
    PostgresEnvironment::Postgres().CreateDatabase(database);
    options.database = PostgresEnvironment::Postgres().ConnInfo(database);
    options.clock = &clock;
    options.threads = 8;
    server_ = std::make_unique<RankingServer>(options);
    server_->PrepareDatabase();
    port = server_->Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    listening_ = std::thread([this] { server_->Listen(); });
  }
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    listening_.join();
    server_.reset();
  }

  Reply Call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& token = "") {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    const httplib::Result r = method == "GET" ? client.Get(path, headers)
                                              : client.Post(path, headers, body, "application/json");
    Reply reply;
    if (!r) {
      ADD_FAILURE() << method << " " << path << ": no answer (" << httplib::to_string(r.error()) << ")";
      return reply;
    }
    reply.status = r->status;
    reply.text = r->body;
    reply.body = nlohmann::json::parse(r->body, nullptr, false);
    return reply;
  }

  std::string NewPlayer() {
    const Reply r = Call("POST", "/api/v1/players");
    EXPECT_EQ(r.status, 201) << r.text;
    return r.body.value("token", "");
  }

  struct Issued {
    int64_t id = 0;
    uint64_t seed = 0;
    int64_t atMs = 0;  // the clock just before the game was asked for
  };
  Issued NewGame(const std::string& token) {
    Issued game;
    game.atMs = clock.NowMs();
    const Reply r = Call("POST", "/api/v1/games", "", token);
    EXPECT_EQ(r.status, 201) << r.text;
    if (r.status != 201) return game;
    game.id = r.body.at("game").get<int64_t>();
    game.seed = SeedOf(r.body.at("seed").get<std::string>());
    return game;
  }

  // Moves the clock to ms after the game was issued.
  void ClockTo(const Issued& game, int64_t ms) {
    clock.Shift(std::chrono::milliseconds(game.atMs + ms - clock.NowMs()));
  }

  Reply PostFrames(const std::string& token, int64_t game, int played, const std::string& codes) {
    const nlohmann::json body{{"played", played}, {"codes", codes}};
    return Call("POST", "/api/v1/games/" + std::to_string(game) + "/frames", body.dump(), token);
  }

  // Streams every frame of codes in posts of `chunk` frames, each at the time its last frame
  // is played.
  void StreamAtPace(const std::string& token, const Issued& game, const std::string& codes, int chunk = 200) {
    for (int played = 0; played < static_cast<int>(codes.size()); played += chunk) {
      const int count = std::min<int>(chunk, static_cast<int>(codes.size()) - played);
      ClockTo(game, int64_t{played + count} * kFrameMs);
      const Reply r = PostFrames(token, game.id, played, codes.substr(played, count));
      ASSERT_EQ(r.status, 204) << "frames after " << played << ": " << r.text;
    }
  }

  Reply PostResult(const std::string& token, int64_t game, const std::string& name, const std::string& replay) {
    const nlohmann::json body{{"name", name}, {"replay", replay}};
    return Call("POST", "/api/v1/games/" + std::to_string(game) + "/result", body.dump(), token);
  }

  // A new game of the player, played by the bot, streamed and submitted; the client's game.
  ClientGame PlayAndSubmit(const std::string& token, const std::string& name, uint32_t botSeed, int64_t* id = nullptr) {
    const Issued game = NewGame(token);
    const ClientGame played = PlayClientGame(game.seed, botSeed);
    StreamAtPace(token, game, played.codes);
    const Reply r = PostResult(token, game.id, name, played.replay);
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body.value("score", -1), played.score);
    if (id) *id = game.id;
    return played;
  }

  ServerClock clock;
  int port = 0;
  std::string database;  // the test's own

 private:
  std::unique_ptr<RankingServer> server_;
  std::thread listening_;
};

}  // namespace pm::server::testing
