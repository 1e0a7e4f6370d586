// PostgreSQL stopped under a running server: every request that needs it is answered 503 with
// one line, and once it is back the same server serves again with what was stored, from its
// first request on.
#include <chrono>
#include <thread>
#include <vector>

#include "server_fixture.h"

namespace pm::server::testing {
namespace {

const auto* const kPostgres = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

TEST_F(ServerTest, AnswersWhileTheDatabaseIsDownAndServesWhenItIsBack) {
  const std::string token = NewPlayer();
  EXPECT_EQ(Call("GET", "/healthz").status, 200);
  // Requests in flight while PostgreSQL goes down and comes back: each gets an answer. They
  // come at most a hundred a second, well within what the server takes from one address, so
  // that a slow machine (a long stop and start) never meets the flood guard.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::thread traffic([&] {
    while (!stop) {
      httplib::Client client("127.0.0.1", port);
      const httplib::Result r = client.Get("/api/v1/top");
      if (r && (r->status == 200 || r->status == 503)) {
        ++answered;
      } else {
        ADD_FAILURE() << "a request got no answer, or " << (r ? r->status : 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  PostgresEnvironment::Postgres().Stop();
  for (const char* path : {"/healthz", "/api/v1/top", "/top"}) {
    const Reply r = Call("GET", path);
    EXPECT_EQ(r.status, 503) << path << ": " << r.text;
    EXPECT_FALSE(r.body.value("error", "").empty()) << path << ": " << r.text;
    EXPECT_EQ(r.text.find('\n'), r.text.size() - 1) << path << ": one line";
  }
  EXPECT_EQ(Call("POST", "/api/v1/players").status, 503);
  EXPECT_EQ(Call("POST", "/api/v1/games", "", token).status, 503);

  PostgresEnvironment::Postgres().Start();
  EXPECT_EQ(Call("GET", "/healthz").status, 200);
  EXPECT_NE(NewGame(token).id, 0) << "the player stored before is still known";
  stop = true;
  traffic.join();
  EXPECT_GT(answered.load(), 0);
}

// Connections kept idle from before a restart are all broken: the first request after it finds
// one broken, and the server makes a new one rather than trying the next broken one.
TEST_F(ServerTest, TheFirstRequestAfterARestartIsServed) {
  // Requests at once leave several connections idle in the pool.
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t)
    clients.emplace_back([this] {
      httplib::Client client("127.0.0.1", port);
      for (int i = 0; i < 30; ++i) client.Get("/healthz");
    });
  for (std::thread& c : clients) c.join();
  PostgresEnvironment::Postgres().Stop();
  PostgresEnvironment::Postgres().Start();
  const Reply r = Call("GET", "/healthz");
  EXPECT_EQ(r.status, 200) << r.text;
}

}  // namespace
}  // namespace pm::server::testing
