// The requests' bodies read strictly into the game's data, whatever a client sends.
#include "server/core/requests.h"

#include <gtest/gtest.h>

#include <string>

namespace pm::server {
namespace {

// A body of exactly size bytes: the object, padded with blanks before its closing brace.
std::string Padded(const std::string& object, size_t size) {
  // Blanks before the brace change nothing in what the JSON says, so only the length is tested.
  // The object {"played": 1, "codes": "1"} is 27 bytes and gets 65509 blanks to reach 65536. size
  // must not be below the object's own length, as the unsigned subtraction would wrap.
  std::string body = object;
  body.insert(body.size() - 1, size - object.size(), ' ');
  return body;
}

// One body with the outcome expected of it. says is compared whole when the body is taken, but
// only looked for inside the error when it is refused.
struct FramesCase {
  const char* name;
  std::string body;
  bool ok;
  const char* says;  // the reading's value of played and codes, or the error
};

// The reading judges the form alone: codes may hold any valid string here, even brackets, and
// whether its characters are action codes is for ParseCodes to say.
TEST(ReadFramesPost, TakesAFlatObjectOfPlayedAndCodesOnly) {
  // At 60000 bytes this stays under the size limit, so it is the depth limit that must refuse it.
  const std::string bomb = std::string(60000, '[');
  // Depth counts the object itself: seven arrays inside it make 8 levels and are read, eight make
  // 9 and are refused. The brackets within a string would make 9 as well if they were counted. The
  // largest unsigned 64-bit value is still an integer and fails on its range, while one more is
  // refused as no integer.
  const FramesCase cases[] = {
      {"a post", R"({"played": 12, "codes": "0A8"})", true, "12 0A8"},
      {"the whole game at once, blanks around", " \r\n{\"codes\":\"\",\n\"played\":0}\t", true, "0 "},
      {"the last frame", R"({"played": 3600, "codes": ""})", true, "3600 "},
      {"brackets inside a string are text", R"({"played": 1, "codes": "[[[[\"{{{{"})", true, "1 [[[[\"{{{{"},
      {"exactly the largest body", Padded(R"({"played": 1, "codes": "1"})", kMaxBodyBytes), true, "1 1"},
      {"a byte over the largest body", Padded(R"({"played": 1, "codes": "1"})", kMaxBodyBytes + 1), false,
       "more than 65536 bytes"},
      {"empty", "", false, "not JSON"},
      {"cut short", R"({"played": 1, "codes": "1")", false, "not JSON"},
      {"not JSON at all", "played=1&codes=1", false, "not JSON (at byte 1)"},
      {"an array", "[1, 2]", false, "not a JSON object"},
      {"a string", R"("x")", false, "not a JSON object"},
      {"null", "null", false, "not a JSON object"},
      {"played missing", R"({"codes": "1"})", false, "no field \"played\""},
      {"codes missing", R"({"played": 1})", false, "no field \"codes\""},
      {"an unknown field", R"({"played": 1, "codes": "1", "score": 99999})", false,
       "a field \"score\" that this request does not take"},
      {"an unknown field of odd characters", "{\"played\": 1, \"codes\": \"1\", \"\\n\": 1}", false,
       "a field with a name of other characters"},
      {"played twice", R"({"played": 1, "codes": "1", "played": 2})", false, "\"played\" is given twice"},
      {"played a string", R"({"played": "1", "codes": "1"})", false, "\"played\" is not an integer"},
      {"played with a fraction", R"({"played": 1.0, "codes": "1"})", false, "\"played\" is not an integer"},
      {"played with an exponent", R"({"played": 1e2, "codes": "1"})", false, "\"played\" is not an integer"},
      {"played true", R"({"played": true, "codes": "1"})", false, "\"played\" is not an integer"},
      {"played an array", R"({"played": [1], "codes": "1"})", false, "\"played\" is not an integer"},
      {"played negative", R"({"played": -1, "codes": "1"})", false, "between 0 and 3600"},
      {"played past the game", R"({"played": 3601, "codes": "1"})", false, "between 0 and 3600"},
      {"played past 64 bits", R"({"played": 18446744073709551616, "codes": "1"})", false, "not an integer"},
      {"played at the 64-bit limit", R"({"played": 18446744073709551615, "codes": "1"})", false, "between 0 and"},
      {"codes a number", R"({"played": 1, "codes": 1})", false, "\"codes\" is not a string"},
      {"codes null", R"({"played": 1, "codes": null})", false, "\"codes\" is not a string"},
      {"nested as deep as read", R"({"played": 1, "codes": [[[[[[[1]]]]]]]})", false, "\"codes\" is not a string"},
      {"nested a level deeper", R"({"played": 1, "codes": [[[[[[[[1]]]]]]]]})", false, "deeper than 8 levels"},
      {"a bracket bomb", bomb, false, "deeper than 8 levels"},
      {"an object bomb in a field", R"({"played": )" + std::string(5000, '{'), false, "deeper than 8 levels"},
      {"invalid UTF-8", "{\"played\": 1, \"codes\": \"\xFF\"}", false, "not JSON"},
      {"overlong UTF-8", "{\"played\": 1, \"codes\": \"\xC0\xAF\"}", false, "not JSON"},
      {"a lone surrogate escaped", R"({"played": 1, "codes": "\ud800"})", false, "not JSON"},
      {"a raw control byte in a string", "{\"played\": 1, \"codes\": \"\x01\"}", false, "not JSON"},
  };
  for (const FramesCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const std::optional<FramesPost> post = ReadFramesPost(c.body, why);
    ASSERT_EQ(post.has_value(), c.ok) << why;
    if (post) {
      // Empty codes leave the blank at the end, hence "0 " and "3600 " in the table.
      EXPECT_EQ(std::to_string(post->played) + " " + post->codes, c.says);
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      // The field named by an escaped line feed would break this if the error repeated its name.
      EXPECT_EQ(why.find('\n'), std::string::npos);
    }
  }
}

TEST(ReadResultPost, TakesANameAndTheReplaysBytes) {
  std::string why;
  const std::optional<ResultPost> post =
      ReadResultPost(R"({"name": "ACE", "replay": "0A\r\n1\r\n00\r\n", "name": "X"})", why);
  // name comes a second time after both fields were complete, and the post is refused instead of
  // either value winning.
  EXPECT_FALSE(post);
  EXPECT_NE(why.find("\"name\" is given twice"), std::string::npos) << why;

  const std::optional<ResultPost> good = ReadResultPost(R"({"replay": "0A\r\n1\r\n00\r\n", "name": "ACE"})", why);
  ASSERT_TRUE(good) << why;
  EXPECT_EQ(good->name, "ACE");
  EXPECT_EQ(good->replay, "0A\r\n1\r\n00\r\n");  // escapes give the file's bytes

  // Any valid string is read: the name's own rule and the replay's check come after.
  const std::optional<ResultPost> odd = ReadResultPost(R"({"name": "\u00e9\u0000", "replay": ""})", why);
  ASSERT_TRUE(odd) << why;
  // The length is given because the text ends in a zero byte: two bytes for the accented letter
  // and one for the NUL. Without it the constructor would stop after 2.
  EXPECT_EQ(odd->name, std::string("\xC3\xA9\0", 3));

  // Only refusals stand here. A frames post fails on its foreign field, not on the missing name
  // and replay, and the broken name ends two bytes into a three-byte character.
  struct Case {
    const char* name;
    std::string body;
    const char* says;
  } const bads[] = {
      {"name a number", R"({"name": 7, "replay": ""})", "\"name\" is not a string"},
      {"replay an array", R"({"name": "A", "replay": ["0A"]})", "\"replay\" is not a string"},
      {"replay missing", R"({"name": "A"})", "no field \"replay\""},
      {"a frames post", R"({"played": 1, "codes": "1"})", "that this request does not take"},
      {"a score claimed", R"({"name": "A", "replay": "", "score": 1})", "a field \"score\""},
      {"invalid UTF-8 in the name", "{\"name\": \"A\xE2\x82\", \"replay\": \"\"}", "not JSON"},
      {"too big", Padded(R"({"name": "A", "replay": ""})", kMaxBodyBytes + 1), "more than 65536 bytes"},
  };
  for (const Case& c : bads) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadResultPost(c.body, why));
    // why still holds text from the reads before, so each refusal has to put its own reason there
    // for this to match.
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace pm::server
