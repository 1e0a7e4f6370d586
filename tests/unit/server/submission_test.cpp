// A submitted game as the server checks it: the codes streamed, their pace, the name, and the
// replay against the game the server deals from its own seed.
#include "server/core/submission.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/session.h"
#include "store/replay_file.h"
#include "verify/replay_check.h"
#include "support/scripted_play.h"
#include "verify/seeded_game.h"

namespace pm::server {
namespace {

// The game is played from this seed and CheckSubmission deals its colours from it again, so both
// must get the same one.
constexpr uint64_t kSeed = 0xC0FFEE0123456789ULL;

// A live game played by the bot from kSeed: moves, rotations and the clears they make, its
// codes as the client streams them and the replay file the game writes at its end.
struct LiveGame {
  // One code per frame in the order played: frame n is at index n - 1.
  std::vector<uint8_t> codes;
  std::string replay;
  int32_t score = 0;  // the score the game ranks it with
};

// The game is played once, at the first call, and shared by the tests after it. Callers get it
// const and copy what they want to spoil.
const LiveGame& Game() {
  static const LiveGame game = [] {
    LiveGame g;
    testing::Play(1234, {.botSeed = 3, .seed = kSeed, .atEnd = [&](const Session& s) {
                           g.codes = FrameActions(s.record);
                           g.replay = FormatReplay(s.record);
                           g.score = s.scoring.Score;
                         }});
    return g;
  }();
  return game;
}

// Where the lines of a replay start: line 1 at 0, line 2 after the 3601 digits and CR LF.
constexpr size_t kLine2 = kReplayEntries + 2;
size_t Line3(const std::string& replay) { return replay.find('\n', kLine2) + 1; }

TEST(CheckSubmission, VerifiesTheLiveGameWithItsScore) {
  const LiveGame& g = Game();
  // A score of 0 is also what a refused submission carries, so only a higher one shows that the
  // score was worked out.
  ASSERT_GT(g.score, 0) << "the bot clears lines, so the score says something";
  const Verdict v = CheckSubmission(kSeed, g.codes, g.replay);
  EXPECT_TRUE(v.verified) << v.error;
  EXPECT_EQ(v.score, g.score);
  EXPECT_EQ(v.error, "");

  // The exact reader gives back the record the bytes were written from.
  Record read;
  std::string why;
  ASSERT_TRUE(ReadExactReplay(g.replay, read, why)) << why;
  EXPECT_EQ(FormatReplay(read), g.replay);
}

// Each case spoils one part of a submission that passes otherwise, and the text expected shows
// which check caught it.
TEST(CheckSubmission, RefusesEveryOtherReplayAndSaysWhy) {
  const LiveGame& g = Game();
  const std::string& good = g.replay;
  const size_t line3 = Line3(good);
  const auto edited = [&](const std::function<void(std::string&)>& edit) {
    std::string r = good;
    edit(r);
    return r;
  };
  // The digit at i, made another of the same kind (a colour stays a colour, a move a move).
  const auto otherDigit = [](std::string& r, size_t i) { r[i] = r[i] == '1' ? '2' : '1'; };
  std::vector<uint8_t> oneCodeChanged = g.codes;
  // Index 99 is frame 100. The new code is a valid action and sure to differ, so the comparison
  // with the replay has to refuse it, not the check of the codes.
  oneCodeChanged[99] = oneCodeChanged[99] == kActionLeft ? kActionRight : kActionLeft;
  std::vector<uint8_t> badCode = g.codes;
  // 9 is not among the codes 0 to 8 and A, so this stream is refused for itself, at frame 1.
  badCode[0] = 9;
  const std::vector<uint8_t> fewer(g.codes.begin(), g.codes.end() - 1);
  // Line 2 one colour fewer and line 3 one digit shorter: the exact form, but not the game's.
  const std::string oneColourFewer = [&] {
    Record r;
    std::string why;
    // EXPECT is used because ASSERT returns without a value and would not compile in a lambda that
    // returns a string.
    EXPECT_TRUE(ReadExactReplay(good, r, why)) << why;
    --r.BlockCount;
    return FormatReplay(r);
  }();

  struct Case {
    const char* name;
    uint64_t seed;
    const std::vector<uint8_t>& codes;
    std::string replay;
    const char* says;
  } const cases[] = {
      {"one colour changed", kSeed, g.codes, edited([&](std::string& r) { otherDigit(r, line3 + 40); }),
       "its colours are not the ones dealt from this game's seed: colour 41"},
      {"one colour fewer", kSeed, g.codes, oneColourFewer, "its colours are not the ones dealt from this game's seed"},
      {"another seed", kSeed + 1, g.codes, good, "its colours are not the ones dealt from this game's seed"},
      {"an action changed in the replay", kSeed, g.codes,
       edited([&](std::string& r) { r[kGameFrames - 99] = r[kGameFrames - 99] == '1' ? '2' : '1'; }),
       "its actions are not the ones streamed: frame 100 has"},
      {"an action changed in the stream", kSeed, oneCodeChanged, good, "its actions are not the ones streamed: frame 100"},
      {"the entry past the last frame set", kSeed, g.codes, edited([](std::string& r) { r[0] = '3'; }),
       "the entry past the last frame is 3"},
      {"a lower-case digit", kSeed, g.codes, edited([](std::string& r) { r[5] = 'a'; }),
       "not a replay file in the game's exact form: line 1, character 6: 'a' is a lower-case digit"},
      {"a letter the lenient loader reads as 0", kSeed, g.codes, edited([](std::string& r) { r[7] = 'G'; }),
       "line 1, character 8: 'G' is not an upper-case hexadecimal digit"},
      {"a control byte", kSeed, g.codes, edited([&](std::string& r) { r[line3 + 2] = '\x01'; }),
       "line 3, character 3: byte 0x01 is not"},
      {"LF instead of CR LF", kSeed, g.codes, edited([](std::string& r) { r.erase(kReplayEntries, 1); }),
       "line 1, character 3602: the line ends in LF alone"},
      {"CR without LF", kSeed, g.codes, edited([](std::string& r) { r.erase(kReplayEntries + 1, 1); }),
       "CR not followed by LF"},
      {"line 1 a digit short", kSeed, g.codes, edited([](std::string& r) { r.erase(10, 1); }),
       "line 1 has 3600 digits, not 3601"},
      {"line 1 a digit long", kSeed, g.codes, edited([](std::string& r) { r.insert(10, "0"); }),
       "line 1 has 3602 digits, not 3601"},
      {"line 3 a digit short", kSeed, g.codes, edited([&](std::string& r) { r.erase(line3, 1); }), "line 3 has"},
      {"line 3 a digit long", kSeed, g.codes, edited([&](std::string& r) { r.insert(line3, "0"); }), "line 3 has"},
      {"the count with a leading zero", kSeed, g.codes, edited([](std::string& r) { r.insert(kLine2, "0"); }),
       "line 2 is not a colour count as the game writes it"},
      {"the count past the last entry", kSeed, g.codes,
       edited([&](std::string& r) { r.replace(kLine2, line3 - 2 - kLine2, "2801"); }), "counts 10241 colours"},
      {"trailing bytes", kSeed, g.codes, good + "\r\n", "2 bytes follow the third line"},
      {"the last line without its CR LF", kSeed, g.codes, good.substr(0, good.size() - 2),
       "line 3, character"},
      {"an empty body", kSeed, g.codes, "", "the replay is empty"},
      {"fewer codes streamed", kSeed, fewer, good, "3599 of the game's 3600 frames were streamed"},
      {"a code no game records streamed", kSeed, badCode, good, "the streamed actions are no game: frame 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict v = CheckSubmission(c.seed, c.codes, c.replay);
    EXPECT_FALSE(v.verified);
    EXPECT_EQ(v.score, 0);
    EXPECT_NE(v.error.find(c.says), std::string::npos) << v.error;
    // The reason may quote bytes of the replay, so one such as 0x01 is spelled out and the text
    // stays on one line.
    EXPECT_EQ(v.error.find('\n'), std::string::npos) << v.error;
  }
}

TEST(ParseCodes, TakesTheCodesALiveGameRecordsAndNoMore) {
  struct Case {
    const char* name;
    std::string codes;
    // The frames streamed so far. The room left is 3600 less this, whatever out holds: at 3590 ten
    // codes fit and eleven do not.
    size_t already;
    bool ok;
    const char* says;
  } const cases[] = {
      {"every code", "012345678A", 0, true, ""},
      {"none", "", 3600, true, ""},
      {"exactly the frames left", std::string(10, '0'), 3590, true, ""},
      {"one past the frames left", std::string(11, '0'), 3590, false, "11 codes, but 10 of the game's 3600"},
      {"after the whole game", "0", 3600, false, "1 codes, but 0"},
      {"9 is no action", "0019", 0, false, "code 4 is '9', not an action code"},
      {"B is no action", "B", 0, false, "code 1 is 'B'"},
      {"lower case", "a", 0, false, "code 1 is 'a'"},
      {"a control byte", std::string("0\0", 2), 0, false, "code 2 is byte 0x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out = {kActionUp};  // codes are added after those already there
    std::string why;
    EXPECT_EQ(ParseCodes(c.codes, c.already, out, why), c.ok);
    if (c.ok) {
      ASSERT_EQ(out.size(), 1 + c.codes.size());
    } else {
      // "0019" has three good codes before the bad one, yet none of them is added.
      EXPECT_EQ(out, std::vector<uint8_t>{kActionUp});
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
  }
  std::vector<uint8_t> out;
  std::string why;
  ASSERT_TRUE(ParseCodes("0125A8", 0, out, why));
  // Each digit gives one entry, in order, and A gives kActionRotateMode.
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 5, kActionRotateMode, 8}));
}

// The length is counted in bytes, at most 32, and the text is judged one byte at a time, so an
// accented letter fails on its first byte, 0xC3.
TEST(NameAllowed, TakesWhatNameEntryTypes) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* says;
  } const cases[] = {
      {"letters and digits", "AB12Z9", true, ""},
      {"empty, as Enter on no name", "", true, ""},
      {"the longest", std::string(kMaxNameLength, 'W'), true, ""},
      {"one too long", std::string(kMaxNameLength + 1, 'W'), false, "33 bytes"},
      {"lower case", "Ab", false, "character 2 of the name is 'b'"},
      {"a space", "A B", false, "character 2 of the name is ' '"},
      {"a control byte", "A\x1b", false, "character 2 of the name is byte 0x1B"},
      {"a NUL", std::string("A\0B", 3), false, "byte 0x00"},
      {"multi-byte UTF-8", "\xC3\x89T\xC3\x89", false, "character 1 of the name is byte 0xC3"},
      {"SQL", "X';DROP TABLE GAMES;--", false, "character 2 of the name is '''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(NameAllowed(c.text, why), c.ok);
    if (!c.ok) {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
  }
}

// Frame n is due at n x 50 ms. It may come from 2000 ms before that to 15000 ms after, both ends
// included: frame 100 from 3000 to 20000.
TEST(CheckPace, FramesComeNoEarlierThanTwoSecondsAheadNorLaterThanFifteenBehind) {
  struct Case {
    const char* name;
    int64_t ms;
    // The last frame decides whether a post is early, the first whether it is late. Frames 1 to
    // 100 thus fit from 3000 to 15050. A post of no frames has first = last + 1; it is not early
    // even at 0, and is late once the frame first is overdue.
    int32_t first, last;
    // With both faults at once early wins: frames 1 to 3600 at 20000 ms are past 15050 and still
    // short of 178000.
    Pace pace;
  } const cases[] = {
      {"frame 100 at its earliest", 100 * 50 - 2000, 100, 100, Pace::InTime},
      {"frame 100 a millisecond earlier", 100 * 50 - 2001, 100, 100, Pace::TooEarly},
      {"frame 100 at its latest", 100 * 50 + 15000, 100, 100, Pace::InTime},
      {"frame 100 a millisecond later", 100 * 50 + 15001, 100, 100, Pace::TooLate},
      {"a post's last frame decides early", 100 * 50 - 2001, 1, 100, Pace::TooEarly},
      {"a post's first frame decides late", 1 * 50 + 15001, 1, 100, Pace::TooLate},
      {"a post of a span, both ends in time", 3000, 1, 100, Pace::InTime},
      {"frames ahead outweigh frames behind", 20000, 1, 3600, Pace::TooEarly},
      {"in the middle of a game, on time", 1820 * 50, 1801, 1820, Pace::InTime},
      {"in the middle of a game, sped up", 1820 * 50 - 2001, 1801, 1820, Pace::TooEarly},
      {"the last frame at its latest", 3600 * 50 + 15000, 3600, 3600, Pace::InTime},
      {"a post of no frames is never early", 0, 1801, 1800, Pace::InTime},
      {"a post of no frames, the next frame due", 1801 * 50 + 15000, 1801, 1800, Pace::InTime},
      {"a post of no frames, the next frame overdue", 1801 * 50 + 15001, 1801, 1800, Pace::TooLate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckPace(c.ms, c.first, c.last), c.pace);
  }
}

// Leading zeros are kept, so the text has the same length for each seed.
TEST(SeedText, SixteenLowerCaseDigits) {
  EXPECT_EQ(SeedText(0), "0000000000000000");
  EXPECT_EQ(SeedText(0x0123456789ABCDEFULL), "0123456789abcdef");
  EXPECT_EQ(SeedText(~0ULL), "ffffffffffffffff");
}

}  // namespace
}  // namespace pm::server
