// The world's top lists read from the server's answers, and the names replays are watched by.
#include "online/world_ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm {
namespace {

// Apart from the rank, the fields are raw JSON pasted in as they are, so text must bring its own
// quotes. That lets a case put in a wrong type: a name given as 12 becomes a number, and a time
// given as null becomes a null.
std::string Entry(int rank, const std::string& name = "\"AB\"", const std::string& score = "250",
                  const std::string& game = "7", const std::string& at = "\"2026-12-25T10:00:00Z\"") {
  return "{\"rank\":" + std::to_string(rank) + ",\"name\":" + name + ",\"score\":" + score + ",\"game\":" + game +
         ",\"at\":" + at + "}";
}
std::string List(const std::vector<std::string>& entries) {
  std::string out = "{\"entries\":[";
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "]}";
}
// Ranks count up from 1 without gaps, so only the length of the list decides whether it is taken.
std::string Entries(int n) {
  std::vector<std::string> entries;
  for (int i = 1; i <= n; ++i) entries.push_back(Entry(i));
  return List(entries);
}

TEST(TopList, ListsTakenWholeWithEveryField) {
  std::string why;
  // Values at the edges: 2147483647 is the largest signed 32-bit score, and 9007199254740993 is
  // 2^53 + 1, which a double cannot hold. A parser that took the game number through a double
  // would give back a number ending in 992. An empty name and an empty time are taken too.
  const auto entries = ParseTopList(
      List({Entry(1, "\"ZED9\"", "2147483647", "9007199254740993", "\"2026-12-25T10:00:00Z\""),
            Entry(2, "\"\"", "0", "1", "\"\"")}),
      why);
  ASSERT_TRUE(entries) << why;
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].rank, 1);
  EXPECT_EQ((*entries)[0].name, "ZED9");
  EXPECT_EQ((*entries)[0].score, 2147483647);
  EXPECT_EQ((*entries)[0].game, 9007199254740993);
  EXPECT_EQ((*entries)[0].at, "2026-12-25T10:00:00Z");
  EXPECT_EQ((*entries)[1].name, "");
  EXPECT_EQ((*entries)[1].score, 0);

  // An empty list is a list, and fields the game does not know are left aside.
  EXPECT_TRUE(ParseTopList(R"({"entries":[]})", why));
  // Nine entries are the most a list may have; ten are refused in the next test.
  EXPECT_TRUE(ParseTopList(Entries(9), why)) << why;
  EXPECT_TRUE(ParseTopList(R"({"entries":[{"rank":1,"name":"A","score":1,"game":2,"at":"x","new":[1]}],"more":0})", why));
}

// A bad entry refuses the whole list, and the reason must fit on one line. Ranks have to match
// their positions, so 1 followed by 3 fails. The number cases sit just past an edge: 2147483648 is
// one above the largest score, and 18446744073709551616 is 2^64. The name with a line break is
// valid JSON, refused only once its escape is decoded.
TEST(TopList, AnythingElseIsRefusedWithOneLine) {
  const std::string longName = "\"" + std::string(33, 'A') + "\"";
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "<html>502 Bad Gateway</html>"},
      {"cut short", Entries(3).substr(0, 40)},
      {"an array", "[" + Entry(1) + "]"},
      {"no entries", R"({"top":[]})"},
      {"entries not a list", R"({"entries":{}})"},
      {"an entry not an object", R"({"entries":[1]})"},
      {"more than nine", Entries(10)},
      {"huge list", Entries(5000)},
      {"ranks out of order", List({Entry(1), Entry(3)})},
      {"rank zero", List({Entry(0)})},
      {"rank as text", R"({"entries":[{"rank":"1","name":"A","score":1,"game":2,"at":"x"}]})"},
      {"no name", R"({"entries":[{"rank":1,"score":1,"game":2,"at":"x"}]})"},
      {"name a number", List({Entry(1, "12")})},
      {"name too long", List({Entry(1, longName)})},
      {"name with a control character", List({Entry(1, "\"A\\nB\"")})},
      {"name beyond ASCII", List({Entry(1, "\"\xC3\xA9\"")})},
      {"negative score", List({Entry(1, "\"A\"", "-1")})},
      {"score beyond 32 bits", List({Entry(1, "\"A\"", "2147483648")})},
      {"fractional score", List({Entry(1, "\"A\"", "2.5")})},
      {"score as text", List({Entry(1, "\"A\"", "\"250\"")})},
      {"game zero", List({Entry(1, "\"A\"", "1", "0")})},
      {"negative game", List({Entry(1, "\"A\"", "1", "-7")})},
      {"game beyond 64 bits", List({Entry(1, "\"A\"", "1", "18446744073709551616")})},
      {"time not text", List({Entry(1, "\"A\"", "1", "2", "null")})},
      {"time too long", List({Entry(1, "\"A\"", "1", "2", "\"" + std::string(100, '9') + "\"")})},
  };
  for (const auto& c : cases) {
    // Names the case in the output when one of the checks below fails.
    SCOPED_TRACE(c.what);
    // New for each case, so a reason left by the one before cannot pass the check that there is
    // one.
    std::string why;
    EXPECT_FALSE(ParseTopList(c.body, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
}

// A failed connection is told in its own message. Otherwise a status such as 400 is named,
// followed by the error text if the body is JSON that has one. A 200 gives an empty string, which
// means no problem.
TEST(TopList, AnswersThatAreNoListSayWhy) {
  HttpResponse refused;
  refused.error = HttpError::kRefused;
  refused.message = "connection refused";
  EXPECT_EQ(AnswerProblem(refused), "connection refused");
  HttpResponse told;
  told.status = 400;
  told.body = R"({"error":"limit must be a number from 1 to 100"})";
  EXPECT_EQ(AnswerProblem(told), "the server answered 400: limit must be a number from 1 to 100");
  HttpResponse garbage;
  garbage.status = 503;
  // A body that cannot be read adds nothing, so its control bytes never reach the message.
  garbage.body = "\x01\x02 not json";
  EXPECT_EQ(AnswerProblem(garbage), "the server answered 503");
  HttpResponse fine;
  fine.status = 200;
  EXPECT_EQ(AnswerProblem(fine), "");
}

// A replay address is named by the number after games, with the query left out. Others take their
// last part that is not empty, so a slash at the end still gives "files", and an address with no
// path falls back to its host.
TEST(ReplayUrlName, TheGameOrTheLastPart) {
  EXPECT_EQ(ReplayUrlName("http://127.0.0.1:8080/api/v1/games/42/replay"), "game 42");
  EXPECT_EQ(ReplayUrlName("https://ranking.example/pm/api/v1/games/7/replay?x=1"), "game 7");
  EXPECT_EQ(ReplayUrlName("http://host/files/best.Replay"), "best.Replay");
  EXPECT_EQ(ReplayUrlName("http://host/files/"), "files");
  EXPECT_EQ(ReplayUrlName("http://host"), "host");
}

}  // namespace
}  // namespace pm
