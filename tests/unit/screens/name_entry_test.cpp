// Name entry after a game, over a fixture folder holding a ranking and its replay files.
#include "screens/name_entry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"
#include "support/file_bytes.h"
#include "support/forwarding_files.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"
#include "support/window_font.h"

namespace pm {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

using testing::kTypingStarts;

// Nine entries N0..N8 with scores 900 down to 100, each with a replay file naming its owner.
void FillRanking(const std::filesystem::path& dir) {
  RankingTable t;
  for (int p = 0; p < 9; ++p) {
    t.RankName[static_cast<size_t>(p)] = "N" + std::to_string(p);
    t.RankScore[static_cast<size_t>(p)] = 900 - 100 * p;
    // The text names the original owner, so a file can still be recognised after it has moved to
    // another place.
    WriteBytes(dir / ReplayFileName(p), "replay of N" + std::to_string(p));
  }
  WriteBytes(dir / kRankFile, FormatRanking(t));
}

// A ranking folder that is removed with the test. Its readers go back to the disk on each call, so
// they show what was really saved rather than what the session holds in memory.
struct Folder {
  testing::TempFolder dir;
  // The pm:: is needed because this member hides the free function of the same name.
  void FillRanking() const { pm::FillRanking(dir.path()); }
  RankingTable Load() const {
    RankingTable t;
    LoadRanking(SystemFiles(), t, dir.path());
    return t;
  }
  std::optional<std::string> Replay(int p) const {
    const auto file = dir.path() / ReplayFileName(p);
    // A missing file gives nullopt, which a test can tell apart from an empty one.
    if (!std::filesystem::exists(file)) return std::nullopt;
    return ReadBytes(file);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(Utf8(e.path().filename()));
    // A directory is listed in no particular order, so the names are sorted before tests compare
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A game just over, with score and a record of its own; the player's settings folder is one
// of the test's own.
struct AfterGame {
  explicit AfterGame(int32_t score) {
    // A replay that cannot be kept beside the ranking goes to this folder, so it has to be a
    // temporary one and not the real user's.
    files.settingsFolder = settings.path();
    g.platform.filesImpl = &files;
    g.session.scoring.Score = score;
    // An action and 64 blocks, running 1 to 7 and round again, give the record contents that a
    // blank one or the "replay of N" texts cannot match.
    g.session.record.ReplayData[100] = kActionRotateMode;
    g.session.record.BlockCount = 64;
    for (int i = 0; i < 64; ++i) g.session.record.BlockSeq[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 7);
  }
  // Queues the keys ahead of the NameEntry call, which takes them as its clock reaches their
  // times. They are 50 apart: two letters land at kTypingStarts + 50 and + 100, and Enter at +
  // 150. Without enter the name stays open, so the test must end it some other way.
  void Type(std::initializer_list<int16_t> keys, bool enter = true) {
    uint32_t t = kTypingStarts;
    for (int16_t k : keys) g.window().PostKeyPress(t += 50, k);
    if (enter) g.window().PostKeyPress(t + 50, kKeyEnter);
  }
  // The exact bytes expected in the saved replay file, made from the record as the session holds
  // it now.
  std::string NewReplay() { return FormatReplay(g.session.record); }
  testing::TempFolder settings;
  testing::ForwardingFiles files;
  // Declared last so that it is destroyed first: its platform holds a plain pointer to files,
  // which must outlive it.
  testing::HeadlessGame g;
};

TEST(NameEntry, FirstGameEver) {
  Folder f;
  AfterGame game(250);
  // Letter codes run on from kKeyA, so kKeyA + 1 is B.
  game.Type({kKeyA, kKeyA + 1});
  NameEntry(game.g.session, f.dir.path());
  const RankingTable t = f.Load();
  EXPECT_EQ(t.RankName[0], "AB");
  EXPECT_EQ(t.RankScore[0], 250);
  for (int p = 1; p < 9; ++p) {
    EXPECT_EQ(t.RankName[static_cast<size_t>(p)], "");
    EXPECT_EQ(t.RankScore[static_cast<size_t>(p)], 0);
  }
  // The whole listing is compared: the eight empty places must get no replay file, and no
  // temporary file may remain.
  EXPECT_EQ(f.Files(), (std::vector<std::string>{"Rank.Dat", "Rank0.Replay"}));
  EXPECT_EQ(f.Replay(0), game.NewReplay());
}

TEST(NameEntry, TheHeaderAndTheListAreDrawnAsTheyWillBeSaved) {
  Folder f;
  f.FillRanking();
  AfterGame game(650);  // between N2 (700) and N3 (600): 4TH
  game.Type({kKeyA});
  NameEntry(game.g.session, f.dir.path());
  // The pass that took Enter drew the header with the name typed so far.
  Surface expected(360, 360);
  expected.SetFont(&testing::WindowFont());
  expected.SetForeColor(kWhite);
  expected.DrawText(50, 20, "4TH Name:A");
  const char* lines[] = {"1ST 0000900 N0", "2ND 0000800 N1", "3RD 0000700 N2", "4TH 0000650 ", "5TH 0000600 N3",
                         "6TH 0000500 N4", "7TH 0000400 N5", "8TH 0000300 N6", "9TH 0000200 N7"};
  // The new entry is already in fourth place but its name is still blank, since the typed letters
  // show only in the header. N8 has dropped off the list.
  for (int i = 0; i < 9; ++i) expected.DrawText(90, 40 + 10 * i, lines[i]);
  // Each pixel of the picture is compared, so anything drawn besides these lines fails too.
  const Surface& back = game.g.session.dev.BackBuffer;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 360; ++x) ASSERT_EQ(back.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
}

// One score entered against the ranking 900, 800, ..., 100.
struct PlaceCase {
  const char* name;
  int32_t score;
  // Counted from 0, like the numbers in the replay file names.
  int place;  // -1: not ranked
};
// GoogleTest finds this by argument lookup and prints the case by its name instead of as raw
// bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }


class Place : public ::testing::TestWithParam<PlaceCase> {};

// With 700, places 0 to 2 keep N0 to N2, place 3 becomes Z with the new replay, and N3 to N7 each
// move down one together with their files. N8 and its replay are gone.
TEST_P(Place, EntriesAndReplaysMoveDownTogether) {
  const PlaceCase& c = GetParam();
  Folder f;
  f.FillRanking();
  // Raw bytes, so that a score that does not rank is shown to leave the file exactly as it was.
  const std::string before = ReadBytes(f.dir.path() / kRankFile);
  AfterGame game(c.score);
  game.Type({kKeyZ});
  NameEntry(game.g.session, f.dir.path());

  if (c.place < 0) {
    EXPECT_EQ(ReadBytes(f.dir.path() / kRankFile), before);
    EXPECT_EQ(f.Replay(8), "replay of N8");
    return;
  }
  const RankingTable t = f.Load();
  for (int p = 0; p < 9; ++p) {
    const auto i = static_cast<size_t>(p);
    if (p < c.place) {
      EXPECT_EQ(t.RankName[i], "N" + std::to_string(p));
      EXPECT_EQ(f.Replay(p), "replay of N" + std::to_string(p));
    } else if (p == c.place) {
      EXPECT_EQ(t.RankName[i], "Z");
      EXPECT_EQ(t.RankScore[i], c.score);
      EXPECT_EQ(f.Replay(p), game.NewReplay());
    } else {
      EXPECT_EQ(t.RankName[i], "N" + std::to_string(p - 1));
      EXPECT_EQ(f.Replay(p), "replay of N" + std::to_string(p - 1));
    }
  }
  // Rank.Dat and nine replays make ten, so the replay pushed out of ninth place must not survive
  // under another name.
  EXPECT_EQ(f.Files().size(), 10u) << "no temporary file left behind";
}

// A score has to beat an entry to go above it. 700 ties with N2 at place 2 and goes to place 3,
// while 100 ties with the last entry and stays out. The names become parts of test names, so they
// hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(Scores, Place,
                         ::testing::Values(PlaceCase{"EqualToTheNinthStaysOut", 100, -1},
                                           PlaceCase{"BelowTheNinth", 50, -1},
                                           PlaceCase{"AboveTheNinthOnly", 150, 8},
                                           PlaceCase{"EqualToTheThirdGoesBelowIt", 700, 3},
                                           PlaceCase{"AboveAllNine", 5000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The empty places count as 0 and a tie does not rank. No key is posted, so the call must also
// return without waiting for Enter.
TEST(NameEntry, AScoreOfZeroWithNoRankingWritesNothing) {
  Folder f;
  AfterGame game(0);
  NameEntry(game.g.session, f.dir.path());
  EXPECT_TRUE(f.Files().empty());
}

struct TypingCase {
  const char* name;
  // Pressed in this order, with Enter added by the test. A, 1, Backspace, 9 leaves "A9".
  std::vector<int16_t> keys;
  const char* typed;
};
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }


class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, OnlyLettersAndDigitsMakeTheName) {
  Folder f;
  AfterGame game(10);
  uint32_t t = kTypingStarts;
  // Posted by hand because Type takes an initializer list and these keys are in a vector.
  for (int16_t k : GetParam().keys) game.g.window().PostKeyPress(t += 50, k);
  game.g.window().PostKeyPress(t + 50, kKeyEnter);
  NameEntry(game.g.session, f.dir.path());
  // The folder starts empty, so a score of 10 takes first place and the name is in entry 0.
  EXPECT_EQ(f.Load().RankName[0], GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    ::testing::Values(TypingCase{"EnterAtOnceSavesAnEmptyName", {}, ""},
                      TypingCase{"BackspaceOnAnEmptyName", {kKeyBackspace, kKeyA + 2}, "C"},
                      TypingCase{"BackspaceRemovesTheLast", {kKeyA, kKey0 + 1, kKeyBackspace, kKey9}, "A9"},
                      TypingCase{"SpacePunctuationAndKeypadAddNothing",
                                 {kKeySpace, 186, 188, 190, kKeyNumpad0, kKeyNumpad9, kKeyLeft, kKeyEscape, kKeyA + 25},
                                 "Z"}),
    [](const auto& info) { return std::string(info.param.name); });

// The player's bindings act in the game; in name entry every key types what it is, so Enter
// bound to an arrow still saves the name and a letter bound to Z types itself.
TEST(NameEntry, BoundKeysTypeWhatTheyAre) {
  struct Case {
    const char* what;
    // From the key pressed to the key it stands for in the game.
    std::map<int16_t, int16_t> bindings;
    std::vector<int16_t> keys;  // then Enter
    const char* typed;
  };
  const Case cases[] = {
      {"Enter bound to an arrow", {{kKeyEnter, kKeyLeft}}, {kKeyA}, "A"},
      {"a letter bound to Z", {{kKeyA, kKeyZ}}, {kKeyA, kKeyA + 1}, "AB"},
      {"a digit bound to an arrow", {{kKey0 + 1, kKeyUp}}, {kKey0 + 1, kKey0 + 2}, "12"},
      {"Backspace bound to an arrow", {{kKeyBackspace, kKeyDown}}, {kKeyA, kKeyA + 1, kKeyBackspace}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    AfterGame game(10);
    game.g.window().keyBindings = c.bindings;
    uint32_t t = kTypingStarts;
    for (int16_t k : c.keys) game.g.window().PostKeyPress(t += 50, k);
    game.g.window().PostKeyPress(t + 50, kKeyEnter);
    game.g.window().PostClose(t + 5000);  // a name that cannot be ended must not hang the test
    // The close posted above would make NameEntry throw WindowClosed, so a name that Enter failed
    // to end shows up here as a failure.
    ASSERT_NO_THROW(NameEntry(game.g.session, f.dir.path()));
    EXPECT_EQ(f.Load().RankName[0], c.typed);
  }
}

// A key held as the game ended (a last rotation as the time ran out) keeps repeating into
// name entry: it types nothing until released, whatever other keys do meanwhile.
TEST(NameEntry, AKeyHeldFromTheGameTypesNothingUntilReleased) {
  // One queued event for a key, applied after the held key is already down.
  struct Step {
    uint32_t after;  // ms after typing starts; 0 is during the wipe
    bool down;       // a press or a repeat; else a release
    int16_t key;
  };
  struct Case {
    const char* what;
    int16_t held;  // down before name entry opens
    std::vector<Step> steps;
    const char* typed;
    std::map<int16_t, int16_t> bindings = {};
  };
  constexpr int16_t kKeyB = kKeyA + 1, kKeyX = kKeyA + 23;
  // Once released, a key types on its press and on each repeat, so a press at 150 and a repeat at
  // 200 give "ZZ". The release must be of the held key itself: in the third case A goes down,
  // repeats and comes up, yet Z at 300 still adds nothing.
  const Case cases[] = {
      {"its repeats", kKeyZ, {{0, true, kKeyZ}, {50, true, kKeyZ}, {100, true, kKeyZ}, {150, true, kKeyEnter}}, ""},
      {"released, then pressed again",
       kKeyZ,
       {{50, true, kKeyZ}, {100, false, kKeyZ}, {150, true, kKeyZ}, {200, true, kKeyZ}, {250, true, kKeyEnter}},
       "ZZ"},
      {"another key pressed and repeating meanwhile",
       kKeyZ,
       {{50, true, kKeyZ}, {100, true, kKeyA}, {150, true, kKeyZ}, {200, true, kKeyA}, {250, false, kKeyA},
        {300, true, kKeyZ}, {350, true, kKeyEnter}},
       "AA"},
      {"a held Enter ends nothing",
       kKeyEnter,
       {{0, true, kKeyEnter}, {50, true, kKeyEnter}, {100, true, kKeyB}, {150, false, kKeyEnter},
        {200, true, kKeyEnter}},
       "B"},
      {"a key bound to Z", kKeyX, {{50, true, kKeyX}, {100, false, kKeyX}, {150, true, kKeyX}, {200, true, kKeyEnter}},
       "X", {{kKeyX, kKeyZ}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    AfterGame game(10);
    HeadlessWindow& w = game.g.window();
    w.keyBindings = c.bindings;
    w.PostKeyDown(game.g.now(), c.held);
    // Takes in the press before name entry opens, so the key is already down at that moment. Left
    // in the queue, it would arrive as a new press during name entry.
    game.g.session.DoEvents();
    for (const Step& step : c.steps) {
      // Half of kTypingStarts falls within the wipe, before typing is possible.
      const uint32_t at = step.after == 0 ? kTypingStarts / 2 : kTypingStarts + step.after;
      if (step.down) {
        w.PostKeyDown(at, step.key);
      } else {
        w.PostKeyUp(at, step.key);
      }
    }
    w.PostClose(kTypingStarts + 5000);  // a name that is never ended must not hang the test
    EnteredName entered;
    ASSERT_NO_THROW(entered = NameEntry(game.g.session, f.dir.path()));
    // Checks the returned name directly, without going through the saved ranking.
    EXPECT_EQ(entered.name, c.typed);
  }
}

TEST(NameEntry, OnlyTheLastKeyOfAPassCounts) {
  Folder f;
  AfterGame game(10);
  // Equal times put A and B in the same pass, where B replaces A. Enter comes well after them
  // because in that same pass it would replace B as well.
  game.g.window().PostKeyPress(kTypingStarts + 5, kKeyA);
  game.g.window().PostKeyPress(kTypingStarts + 5, kKeyA + 1);
  game.g.window().PostKeyPress(kTypingStarts + 100, kKeyEnter);
  NameEntry(game.g.session, f.dir.path());
  EXPECT_EQ(f.Load().RankName[0], "B");
}

// Another game saved while this one was typing, and its score no longer ranks: the ranking
// and its replays are left alone, the game's replay is kept beside them, and it says so.
TEST(NameEntry, AScoreThatNoLongerRanksWhenTheNameIsEnteredIsKeptInAFileOfItsOwn) {
  Folder f;
  f.FillRanking();
  AfterGame game(150);  // 9TH when typing starts
  game.Type({kKeyA});
  // Scores 2000 down to 1200, all above the 150 being entered.
  RankingTable higher;
  for (size_t p = 0; p < 9; ++p) {
    higher.RankName[p] = "H" + std::to_string(p);
    higher.RankScore[p] = 2000 - 100 * static_cast<int32_t>(p);
  }
  // Swaps the ranking file in the middle of name entry. This has to happen after the first
  // reading, which gave 150 a place, and before Enter, when the place is judged again.
  game.g.window().onDoEvents = [&](HeadlessWindow& w) {
    if (w.doEventsCalls == 2) WriteBytes(f.dir.path() / kRankFile, FormatRanking(higher));
  };
  game.g.window().PostKeyPress(kTypingStarts + 1000, kKeyEscape);  // the panel closed
  ::testing::internal::CaptureStderr();
  NameEntry(game.g.session, f.dir.path());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_NE(said.find("a score of 150 no longer makes the top nine"), std::string::npos) << said;
  const std::filesystem::path kept = f.dir.path() / "Unsaved1.Replay";
  EXPECT_NE(said.find("kept in " + Utf8(kept) + "\n"), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(f.dir.path() / kRankFile), FormatRanking(higher));
  EXPECT_EQ(f.Replay(8), "replay of N8") << "no replay moved";
  EXPECT_EQ(ReadBytes(kept), game.NewReplay());
  // The Escape must have been used up by the panel; one still in the queue would mean that no
  // panel took it.
  EXPECT_EQ(game.g.window().PendingEvents(), 0u);
}

// The ranking and its replays stay as they were; the game is kept in a file of its own, and
// earlier kept games are never written over.
TEST(NameEntry, ClosingTheWindowWhileTypingKeepsTheReplayBesideTheRanking) {
  Folder f;
  f.FillRanking();
  // The first number is taken, so the new replay must go to Unsaved2.Replay.
  WriteBytes(f.dir.path() / "Unsaved1.Replay", "an earlier kept game");
  const std::string ranking = ReadBytes(f.dir.path() / kRankFile);
  AfterGame game(5000);
  // No Enter is posted: the close has to arrive while the name is still open.
  game.Type({kKeyA}, false);
  game.g.window().PostClose(kTypingStarts + 500);
  ::testing::internal::CaptureStderr();
  // The exception still reaches the caller, but only after the replay has been written and the
  // message printed.
  EXPECT_THROW(NameEntry(game.g.session, f.dir.path()), WindowClosed);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::filesystem::path kept = f.dir.path() / "Unsaved2.Replay";
  EXPECT_EQ(said, "pelmarrow: the window was closed before the name was entered, so the game was not ranked; "
                  "its replay is kept in " + Utf8(kept) + "\n");
  EXPECT_EQ(ReadBytes(f.dir.path() / kRankFile), ranking);
  for (int p = 0; p < 9; ++p) EXPECT_EQ(f.Replay(p), "replay of N" + std::to_string(p));
  EXPECT_EQ(ReadBytes(f.dir.path() / "Unsaved1.Replay"), "an earlier kept game");
  EXPECT_EQ(ReadBytes(kept), game.NewReplay());
  // Rank.Dat, nine replays and the two Unsaved files make twelve.
  EXPECT_EQ(f.Files().size(), 12u) << "nothing else is left";
}

// The game goes to the player's settings folder instead.
TEST(NameEntry, AReadOnlyFolderChangesNoFile) {
  // FillRanking is handed over to fill the folder, since the test itself cannot write there.
  const testing::ReadOnlyFolder dir(FillRanking);
  // Where such a folder cannot be set up, the test is skipped with the reason instead of failing.
  if (!dir.problem().empty()) GTEST_SKIP() << dir.problem();
  const std::string ranking = ReadBytes(dir.path() / kRankFile);
  AfterGame game(5000);
  game.Type({kKeyA});
  // Closes the panel that tells the player about the kept game; without a key it would stay open.
  game.g.window().PostKeyPress(kTypingStarts + 1000, kKeyEscape);
  ::testing::internal::CaptureStderr();
  NameEntry(game.g.session, dir.path());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  // The ranking folder cannot take the file, so it is kept in the settings folder, which has its
  // own numbering from 1.
  EXPECT_EQ(ReadBytes(game.settings.path() / "Unsaved1.Replay"), game.NewReplay());
  EXPECT_EQ(ReadBytes(dir.path() / kRankFile), ranking);
  for (int p = 0; p < 9; ++p) EXPECT_EQ(ReadBytes(dir.path() / ReplayFileName(p)), "replay of N" + std::to_string(p));
}

}  // namespace
}  // namespace pm
