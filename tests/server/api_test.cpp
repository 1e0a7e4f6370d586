// The ranking's API against a real PostgreSQL: a whole game played by a client with the
// server's seed, streamed at the game's pace (the server's clock moved by the test), checked
// and listed; and every way a client can be refused.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <pqxx/pqxx>

#include "server/core/requests.h"
#include "server/core/submission.h"
#include "server/database.h"
#include "server/top_page.h"
#include "server_fixture.h"
#include "support/temp_folder.h"

namespace pm::server::testing {
namespace {

const auto* const kPostgres = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

using std::chrono::hours;
using std::chrono::milliseconds;

// What the replay checker prints for one file.
std::string CheckerOutput(const std::filesystem::path& file) {
  const std::string command = std::string(PELMARROW_BINARY_DIR) + "/pelmarrow-replay " + file.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) {
    EXPECT_EQ(pclose(pipe), 0) << out;
  }
  return out;
}

TEST_F(ServerTest, AWholeGameIsCheckedListedAndDownloadable) {
  const std::string token = NewPlayer();
  ASSERT_EQ(token.size(), 64u);
  const Issued game = NewGame(token);
  const ClientGame played = PlayClientGame(game.seed, 7);
  ASSERT_EQ(played.codes.size(), static_cast<size_t>(kGameFrames));
  ASSERT_GT(played.score, 0) << "the bot should clear lines";
  StreamAtPace(token, game, played.codes);

  // Before all the frames are in (a game with its frames missing) nothing can be submitted.
  const Reply early = PostResult(NewPlayer(), game.id, "ACE", played.replay);
  EXPECT_EQ(early.status, 404) << "another player's game is no game of theirs";

  const Reply r = PostResult(token, game.id, "ACE", played.replay);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body, (nlohmann::json{{"verified", true}, {"score", played.score}, {"rank", 1}}));

  const Reply top = Call("GET", "/api/v1/top");
  ASSERT_EQ(top.status, 200) << top.text;
  ASSERT_EQ(top.body.at("entries").size(), 1u);
  const nlohmann::json& entry = top.body["entries"][0];
  EXPECT_EQ(entry.at("rank"), 1);
  EXPECT_EQ(entry.at("name"), "ACE");
  EXPECT_EQ(entry.at("score"), played.score);
  EXPECT_EQ(entry.at("game"), game.id);
  EXPECT_EQ(entry.at("at").get<std::string>().size(), std::string("2026-12-25T18:00:00Z").size());

  httplib::Client client("127.0.0.1", port);
  const httplib::Result download = client.Get("/api/v1/games/" + std::to_string(game.id) + "/replay");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/x-pelmarrow-replay");
  EXPECT_EQ(download->body, played.replay);
  // The replay checker plays the downloaded file to the score the server ranked.
  pm::testing::TempFolder folder;
  const std::filesystem::path file = folder.path() / "Rank0.Replay";
  std::ofstream(file, std::ios::binary) << download->body;
  const std::string checked = CheckerOutput(file);
  EXPECT_NE(checked.find("\"ranked_score\":" + std::to_string(played.score)), std::string::npos) << checked;

  const Reply page = Call("GET", "/top");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("ACE"), std::string::npos);
  EXPECT_NE(page.text.find("href=\"/watch/" + std::to_string(game.id) + "\""), std::string::npos);
  EXPECT_NE(page.text.find("href=\"/api/v1/games/" + std::to_string(game.id) + "/replay\""), std::string::npos);

  EXPECT_EQ(Call("GET", "/api/v1/games/999999/replay").status, 404);
  EXPECT_EQ(Call("GET", "/healthz").status, 200);
}

TEST_F(ServerTest, RefusesEveryReplayButTheGamesOwnAndTakesItOnce) {
  const std::string token = NewPlayer();
  const Issued game = NewGame(token);
  const ClientGame played = PlayClientGame(game.seed, 11);
  StreamAtPace(token, game, played.codes);

  // The same actions dealt from another seed: a board the client picked.
  std::string otherColours;
  SeededGame other{game.seed ^ 1, {}};
  for (const char c : played.codes) other.actions.push_back(static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
  std::string error;
  ASSERT_TRUE(PlaySeededGame(other, [&](const Session& s) { otherColours = FormatReplay(s.record); }, error)) << error;
  // One action changed: codes not as streamed.
  std::string otherCodes = played.replay;
  otherCodes[100] = otherCodes[100] == '0' ? '1' : '0';
  // One colour changed, for a board the seed did not deal.
  std::string otherColour = played.replay;
  const size_t colours = otherColour.rfind("\r\n", otherColour.size() - 3) + 2;
  otherColour[colours + 5] = otherColour[colours + 5] == '1' ? '2' : '1';
  // A letter where the game's own loader would read a 0: the same game in other bytes.
  std::string notADigit = played.replay;
  const size_t zero = notADigit.find('0', notADigit.rfind("\r\n", notADigit.size() - 3));
  ASSERT_NE(zero, std::string::npos);
  notADigit[zero] = 'x';
  std::string bareLf = played.replay;
  bareLf.erase(bareLf.find("\r\n"), 1);

  const struct {
    const char* what;
    std::string replay;
  } forged[] = {
      {"colours not from the seed", otherColours},
      {"a colour changed", otherColour},
      {"codes not as streamed", otherCodes},
      {"a letter read as 0", notADigit},
      {"a bare line feed", bareLf},
      {"cut short", played.replay.substr(0, played.replay.size() - 10)},
      {"empty", ""},
      {"a NUL byte", played.replay + std::string(1, '\0')},
  };
  for (const auto& f : forged) {
    const Reply r = PostResult(token, game.id, "ACE", f.replay);
    EXPECT_EQ(r.status, 422) << f.what << ": " << r.text;
    EXPECT_EQ(r.body.value("verified", true), false) << f.what;
    EXPECT_FALSE(r.body.value("error", "").empty()) << f.what;
  }
  EXPECT_EQ(Call("GET", "/api/v1/top").body["entries"].size(), 0u) << "nothing refused is listed";

  // A refused replay leaves the game open for its own.
  ASSERT_EQ(PostResult(token, game.id, "ACE", played.replay).status, 200);
  const Reply again = PostResult(token, game.id, "ACE", played.replay);
  EXPECT_EQ(again.status, 409) << again.text;
  EXPECT_NE(again.body.value("error", "").find("finished"), std::string::npos) << again.text;

  // The same bytes for another game of the same player: already listed.
  const Issued second = NewGame(token);
  StreamAtPace(token, second, played.codes);
  const Reply copy = PostResult(token, second.id, "ACE", played.replay);
  EXPECT_EQ(copy.status, 409) << copy.text;
  EXPECT_NE(copy.body.value("error", "").find("already listed"), std::string::npos) << copy.text;
  EXPECT_EQ(Call("GET", "/api/v1/top").body["entries"].size(), 1u);
}

TEST_F(ServerTest, ResultsComeOnlyAfterTheLastFrameAndNotLongAfter) {
  const std::string token = NewPlayer();
  const Issued game = NewGame(token);
  const ClientGame played = PlayClientGame(game.seed, 3);
  StreamAtPace(token, game, played.codes.substr(0, 3000));
  const Reply unfinished = PostResult(token, game.id, "ACE", played.replay);
  EXPECT_EQ(unfinished.status, 409) << unfinished.text;
  EXPECT_NE(unfinished.text.find("not over"), std::string::npos) << unfinished.text;

  ClockTo(game, 3300 * kFrameMs);
  ASSERT_EQ(PostFrames(token, game.id, 3000, played.codes.substr(3000, 300)).status, 204);
  ClockTo(game, int64_t{kGameFrames} * kFrameMs);
  ASSERT_EQ(PostFrames(token, game.id, 3300, played.codes.substr(3300)).status, 204);
  clock.Shift(milliseconds(kResultWithinMs + 1000));
  const Reply late = PostResult(token, game.id, "ACE", played.replay);
  EXPECT_EQ(late.status, 409) << late.text;
  EXPECT_NE(late.text.find("too late"), std::string::npos) << late.text;
  EXPECT_EQ(PostResult(token, game.id, "ACE", played.replay).status, 409) << "the game stays expired";
}

TEST_F(ServerTest, FramesMustComeAtTheGamesPace) {
  const std::string token = NewPlayer();
  const std::string codes(400, '0');

  // Frame 200 is due 10 s after the seed: posted at once, it comes too early.
  const Issued hurried = NewGame(token);
  const Reply early = PostFrames(token, hurried.id, 0, codes.substr(0, 200));
  EXPECT_EQ(early.status, 409) << early.text;
  EXPECT_NE(early.text.find("too early"), std::string::npos) << early.text;
  EXPECT_EQ(PostFrames(token, hurried.id, 0, codes.substr(0, 10)).status, 409) << "an expired game stays closed";

  // Frame 10 is due at 0.5 s: 16 s later it is too late.
  const Issued slow = NewGame(token);
  ClockTo(slow, 16500);
  const Reply late = PostFrames(token, slow.id, 0, codes.substr(0, 10));
  EXPECT_EQ(late.status, 409) << late.text;
  EXPECT_NE(late.text.find("too late"), std::string::npos) << late.text;

  // At the bounds of the window a post is taken: its last frame nearly 2 s early, its first
  // nearly 15 s late.
  const Issued steady = NewGame(token);
  ClockTo(steady, 100 * kFrameMs - 1500);
  EXPECT_EQ(PostFrames(token, steady.id, 0, codes.substr(0, 100)).status, 204);
  ClockTo(steady, 101 * kFrameMs + 14500);
  EXPECT_EQ(PostFrames(token, steady.id, 100, codes.substr(0, 100)).status, 204);
}

TEST_F(ServerTest, FramesFollowOnFromTheOnesStored) {
  const std::string token = NewPlayer();
  const Issued game = NewGame(token);
  ClockTo(game, 200 * kFrameMs);
  ASSERT_EQ(PostFrames(token, game.id, 0, std::string(100, '1')).status, 204);

  const struct {
    const char* what;
    int played;
    std::string codes;
    int status;
  } posts[] = {
      {"a gap", 150, "11", 409},
      {"a retry with other codes", 50, std::string(49, '1') + "2", 409},
      {"a retry of the same frames", 0, std::string(100, '1'), 204},
      {"a retry that goes on", 90, std::string(10, '1') + "33", 204},
      {"a digit no game records", 102, "9", 400},
      {"a letter that is no digit", 102, "G", 400},
      {"more frames than a game has", 102, std::string(kGameFrames, '0'), 400},
      {"the next frames", 102, "44", 204},
  };
  for (const auto& p : posts) {
    const Reply r = PostFrames(token, game.id, p.played, p.codes);
    EXPECT_EQ(r.status, p.status) << p.what << ": " << r.text;
    if (p.status != 204) {
      EXPECT_FALSE(r.body.value("error", "").empty()) << p.what;
    }
  }
  // The frames stored are those of the posts taken, once each.
  pqxx::connection c(PostgresEnvironment::Postgres().ConnInfo(database));
  pqxx::work w(c);
  EXPECT_EQ(w.exec_params("SELECT frames FROM games WHERE id = $1", game.id)[0][0].as<std::string>(),
            std::string(100, '1') + "3344");
}

TEST_F(ServerTest, OnlyTheGamesPlayerWithATrueTokenGetsIn) {
  const std::string token = NewPlayer();
  const Issued game = NewGame(token);
  const std::string frames = "/api/v1/games/" + std::to_string(game.id) + "/frames";
  const std::string body = R"({"played": 0, "codes": ""})";
  std::string forged = token;
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  const struct {
    const char* what;
    std::string header;
    int status;
  } calls[] = {
      {"no token", "", 401},
      {"a forged token", "Bearer " + forged, 401},
      {"a token too short", "Bearer " + token.substr(1), 401},
      {"not a bearer", "Basic " + token, 401},
      {"upper-case digits", "Bearer " + std::string(64, 'A'), 401},
      {"another player's", "Bearer " + NewPlayer(), 404},
      {"the player's own", "Bearer " + token, 204},
  };
  for (const auto& c : calls) {
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!c.header.empty()) headers.emplace("Authorization", c.header);
    const httplib::Result r = client.Post(frames, headers, body, "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
  }
  EXPECT_EQ(Call("POST", "/api/v1/games").status, 401);
  EXPECT_EQ(PostFrames(token, game.id + 1000, 0, "").status, 404) << "no such game";
  EXPECT_EQ(PostResult(NewPlayer(), game.id, "ACE", "x").status, 404) << "another player's game";
}

TEST_F(ServerTest, BadBodiesAreRefusedAndNothingIsStored) {
  const std::string token = NewPlayer();
  const Issued game = NewGame(token);
  const ClientGame played = PlayClientGame(game.seed, 5);
  StreamAtPace(token, game, played.codes);
  const std::string result = "/api/v1/games/" + std::to_string(game.id) + "/result";
  const auto withName = [&](const std::string& name) { return nlohmann::json{{"name", name}, {"replay", played.replay}}.dump(); };
  const struct {
    const char* what;
    std::string body;
    int status;
  } bodies[] = {
      {"not JSON", "{\"name\": ", 400},
      {"an array", "[1, 2]", 400},
      {"no replay", R"({"name": "ACE"})", 400},
      {"a number for a name", nlohmann::json{{"name", 5}, {"replay", played.replay}}.dump(), 400},
      {"SQL in the name", withName("X'); DROP TABLE results; --"), 400},
      {"a control byte", withName("AC\x01" "E"), 400},
      {"invalid UTF-8", "{\"name\": \"A\xff\", \"replay\": \"\"}", 400},
      {"a name too long", withName(std::string(kMaxNameLength + 1, 'A')), 400},
      {"over 64 KiB", withName(std::string(65 * 1024, 'A')), 413},
  };
  for (const auto& b : bodies) {
    const Reply r = Call("POST", result, b.body, token);
    EXPECT_EQ(r.status, b.status) << b.what << ": " << r.text;
    EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << b.what << ": " << r.text;
    EXPECT_EQ(r.text.find('\n'), r.text.size() - 1) << b.what << ": one line";
  }
  const Reply frames = Call("POST", "/api/v1/games/" + std::to_string(game.id) + "/frames", R"({"played": "0", "codes": ""})", token);
  EXPECT_EQ(frames.status, 400) << frames.text;
  EXPECT_EQ(Call("GET", "/api/v1/top").body["entries"].size(), 0u);
  // The server still serves, and the game is still the player's to submit.
  EXPECT_EQ(PostResult(token, game.id, "ACE", played.replay).status, 200);
}

TEST_F(ServerTest, ThirtyGamesAnHour) {
  const std::string token = NewPlayer();
  for (int i = 0; i < kGamesPerHour; ++i) ASSERT_NE(NewGame(token).id, 0) << "game " << i + 1;
  const Reply refused = Call("POST", "/api/v1/games", "", token);
  EXPECT_EQ(refused.status, 429) << refused.text;
  EXPECT_EQ(Call("POST", "/api/v1/games", "", NewPlayer()).status, 201) << "another player is not held back";
  clock.Shift(hours(1));
  EXPECT_NE(NewGame(token).id, 0) << "an hour later";
}

TEST_F(ServerTest, ANewGameAbandonsTheOpenOne) {
  const std::string token = NewPlayer();
  const Issued first = NewGame(token);
  NewGame(token);
  ClockTo(first, 1000);
  const Reply r = PostFrames(token, first.id, 0, "0");
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_NE(r.text.find("abandoned"), std::string::npos) << r.text;
}

TEST_F(ServerTest, TopListsEachPlayersBestByPeriod) {
  // Games at three times: ten days ago, three days ago, and now (two of the same player).
  struct Played {
    std::string name;
    int32_t score;
    int64_t game;
  };
  std::vector<Played> all;
  const auto play = [&](const std::string& token, const std::string& name, uint32_t bot) {
    int64_t id = 0;
    const ClientGame g = PlayAndSubmit(token, name, bot, &id);
    all.push_back(Played{name, g.score, id});
  };
  clock.Shift(-hours(24 * 10));
  play(NewPlayer(), "OLD", 21);
  clock.Shift(hours(24 * 7));
  play(NewPlayer(), "WEEK", 22);
  clock.Shift(hours(24 * 3));
  const std::string today = NewPlayer();
  play(today, "NOW", 23);
  play(today, "NOW", 24);
  ASSERT_FALSE(HasFailure());

  const auto names = [&](const std::string& query) {
    const Reply r = Call("GET", "/api/v1/top" + query);
    EXPECT_EQ(r.status, 200) << query << ": " << r.text;
    std::vector<std::pair<std::string, int32_t>> got;
    int rank = 0;
    for (const auto& e : r.body["entries"]) {
      EXPECT_EQ(e.at("rank"), ++rank);
      got.emplace_back(e.at("name"), e.at("score"));
    }
    return got;
  };
  const int32_t nowBest = std::max(all[2].score, all[3].score);
  const auto sorted = [](std::vector<std::pair<std::string, int32_t>> v) {
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return v;
  };
  EXPECT_EQ(names("?period=all&limit=100"), sorted({{"OLD", all[0].score}, {"WEEK", all[1].score}, {"NOW", nowBest}}));
  EXPECT_EQ(names("?period=week"), sorted({{"WEEK", all[1].score}, {"NOW", nowBest}}));
  EXPECT_EQ(names("?period=day"), sorted({{"NOW", nowBest}}));
  EXPECT_EQ(names("?limit=1").size(), 1u);
  for (const char* bad : {"?period=year", "?limit=0", "?limit=101", "?limit=ten", "?limit=5x"})
    EXPECT_EQ(Call("GET", std::string("/api/v1/top") + bad).status, 400) << bad;

  // A database of the first schema, which kept no bests of its own: brought up to date, its
  // all-time list is the same.
  {
    pqxx::connection c(PostgresEnvironment::Postgres().ConnInfo(database));
    pqxx::work w(c);
    w.exec("DROP TABLE bests");
    w.exec("UPDATE schema_version SET version = 1");
    w.commit();
    MigrateSchema(c);
  }
  EXPECT_EQ(names("?period=all&limit=100"), sorted({{"OLD", all[0].score}, {"WEEK", all[1].score}, {"NOW", nowBest}}));
}

TEST_F(ServerTest, AFloodFromOneAddressIsHeldBack) {
  StopServer();
  ServerOptions o;
  o.floodBurst = 5;
  o.floodPerSecond = 0.01;
  StartServer(o);
  int refused = 0;
  for (int i = 0; i < 8; ++i) refused += Call("GET", "/healthz").status == 429;
  EXPECT_EQ(refused, 3);
}

// Behind a proxy named to the server, each client the proxy names has a bucket of its own; a
// client cannot get a fresh one by naming an address of its choice before the proxy's.
TEST_F(ServerTest, BehindAProxyEachClientItNamesIsHeldBackAlone) {
  StopServer();
  ServerOptions o;
  o.floodBurst = 3;
  o.floodPerSecond = 0.01;
  o.proxies = {"127.0.0.1"};
  StartServer(o);
  const auto status = [&](const std::string& forwarded) {
    httplib::Client client("127.0.0.1", port);
    return client.Get("/healthz", httplib::Headers{{"X-Forwarded-For", forwarded}})->status;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status(std::to_string(i) + ".0.0.1, 192.0.2.1"), 200);
  EXPECT_EQ(status("198.51.100.9,192.0.2.1"), 429) << "the proxy's own entry counts, the client's do not";
  EXPECT_EQ(status(" 192.0.2.2 "), 200);
}

TEST_F(ServerTest, ServesTheBrowserBuild) {
  Reply none = Call("GET", "/");
  EXPECT_EQ(none.status, 404);
  EXPECT_TRUE(none.body.contains("error")) << none.text;

  pm::testing::TempFolder site;
  std::ofstream(site.path() / "index.html") << "<html><head><title>t</title></head><body></body></html>";
  std::ofstream(site.path() / "pelmarrow.js") << "var x;";
  std::ofstream(site.path() / "pelmarrow.wasm", std::ios::binary) << std::string("\0asm", 4);
  StopServer();
  ServerOptions o;
  o.site = site.path();
  StartServer(o);
  httplib::Client client("127.0.0.1", port);
  const struct {
    const char* path;
    int status;
    const char* type;
  } files[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/pelmarrow.js", 200, "text/javascript; charset=utf-8"},
      {"/pelmarrow.wasm", 200, "application/wasm"},
      {"/watch/12", 200, "text/html; charset=utf-8"},
      {"/missing.js", 404, "application/json"},
      {"/../../etc/passwd", 404, "application/json"},
      {"/%2e%2e/%2e%2e/etc/passwd", 404, "application/json"},
      {"/api/v1/nothing", 404, "application/json"},
  };
  for (const auto& f : files) {
    const httplib::Result r = client.Get(f.path);
    ASSERT_TRUE(r) << f.path;
    EXPECT_EQ(r->status, f.status) << f.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), f.type) << f.path;
  }
  const httplib::Result watch = client.Get("/watch/12");
  ASSERT_TRUE(watch);
  EXPECT_NE(watch->body.find("<head><base href=\"/\"><title>"), std::string::npos) << watch->body;
  // The game's page is marked as this server's, where its script sees it before it runs; the
  // site's other files come as they are.
  constexpr std::string_view kMarked = "</title><meta name=\"pelmarrow-server\" content=\"same-origin\"></head>";
  for (const char* path : {"/", "/index.html", "/watch/12"}) {
    const httplib::Result page = client.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_NE(page->body.find(kMarked), std::string::npos) << path << ": " << page->body;
  }
  const httplib::Result code = client.Get("/pelmarrow.js");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->body, "var x;");
}

}  // namespace
}  // namespace pm::server::testing

namespace pm::server::testing {
namespace {

TEST_F(ServerTest, OneSlowClientBlocksNoOther) {
  // Clients that connect and send half a request, then nothing: each holds one of the eight
  // workers until it goes, and the other workers serve on.
  std::vector<std::thread> slow;
  for (int i = 0; i < 4; ++i) {
    slow.emplace_back([this] {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const char half[] = "POST /api/v1/players HTTP/1.1\r\nHost: x\r\n";
        (void)!write(s, half, sizeof half - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      }
      close(s);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  const Reply r = Call("GET", "/healthz");
  const auto waited = std::chrono::steady_clock::now() - start;
  for (std::thread& t : slow) t.join();
  EXPECT_EQ(r.status, 200);
  // Served while the slow ones still hold their connections (they hold them for 1.5 s).
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(ServerTest, AnswersAtOnceOnAConnectionKeptOpen) {
  // A proxy in front keeps its connections to the server open. An answer whose head and body
  // leave in two writes must not wait for the proxy's delayed acknowledgement of the head
  // (some 40 ms each on Linux): forty answers on one connection take far less than that.
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) ASSERT_EQ(client.Get("/api/v1/top?period=all")->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
}

TEST_F(ServerTest, ServersStartingTogetherShareOneSchema) {
  // Four servers that start at once on one database, each preparing its schema.
  const auto startTogether = [&](const std::string& name) {
    std::atomic<int> failed{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < 4; ++i)
      starts.emplace_back([&] {
        try {
          ServerOptions o;
          o.database = PostgresEnvironment::Postgres().ConnInfo(name);
          o.clock = &clock;
          RankingServer(o).PrepareDatabase();
        } catch (const std::exception& e) {
          ++failed;
          ADD_FAILURE() << e.what();
        }
      });
    for (std::thread& t : starts) t.join();
    return failed.load();
  };
  // The fixture's server made the schema already; then a fresh database made by them all.
  EXPECT_EQ(startTogether(database), 0);
  PostgresEnvironment::Postgres().CreateDatabase(database + "_together");
  EXPECT_EQ(startTogether(database + "_together"), 0);
  pqxx::connection c(PostgresEnvironment::Postgres().ConnInfo(database + "_together"));
  pqxx::work w(c);
  EXPECT_EQ(w.exec("SELECT version FROM schema_version")[0][0].as<int>(), kSchemaVersion);
  EXPECT_EQ(w.exec("SELECT count(*) FROM schema_version")[0][0].as<int>(), 1);
}

TEST(TopPage, EscapesWhatItShows) {
  const std::string page = TopPage({TopList{"All <time>", {TopEntry{1, "<b>&\"'", 10, 42, "2026-12-25T18:00:00Z"}}}});
  EXPECT_NE(page.find("All &lt;time&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;&#39;"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("href=\"/watch/42\""), std::string::npos);
}

}  // namespace
}  // namespace pm::server::testing
