// "Rank.Dat": loading as far as the file allows, saving, and the labels shown with it.
#include "store/ranking_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::string Join(const std::vector<std::string>& lines, std::string_view end) {
  std::string out;
  for (const std::string& line : lines) out += line + std::string(end);
  return out;
}

// Eighteen lines: names N0..N8 with scores 900, 800, ... 100.
std::vector<std::string> FullFile() {
  std::vector<std::string> lines;
  for (int p = 0; p < kRankPositions; ++p) {
    lines.push_back(std::string("N") + std::to_string(p));
    lines.push_back(std::string(" ") + std::to_string(900 - 100 * p));
  }
  return lines;
}

class RankingFileTest : public ::testing::Test {
 protected:
  RankingTable Load(std::string_view bytes) {
    WriteBytes(folder.path() / "Rank.Dat", bytes);
    return LoadFromFolder();
  }
  RankingTable LoadFromFolder() {
    RankingTable table;
    table.RankName[0] = "stale";  // loading starts from a fresh table
    table.RankScore[8] = 7;
    LoadRanking(SystemFiles(), table, folder.path());
    return table;
  }
  // Positions from..8 hold an empty name and score 0.
  static void ExpectInitialFrom(const RankingTable& t, int from) {
    for (int p = from; p < kRankPositions; ++p) {
      EXPECT_EQ(t.RankName[static_cast<size_t>(p)], "") << p;
      EXPECT_EQ(t.RankScore[static_cast<size_t>(p)], 0) << p;
    }
  }
  TempFolder folder;
};

// Beyond 32 bits a number reads as the nearer end of them; a line is whole when, blanks
// aside, nothing follows its number.
TEST(ParseScoreLine, NumberAtTheStartRoundedHalvesToEven) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    std::string line;
    int32_t value;
    bool clamped;
    bool whole;
  };
  const Case cases[] = {
      {" 250", 250, false, true},
      {" 250 ", 250, false, true},
      {"\t250\t", 250, false, true},
      {"-5", -5, false, true},
      {"+7", 7, false, true},
      {"12.5", 12, false, true},
      {"13.5", 14, false, true},
      {"-2.5", -2, false, true},
      {"0.5", 0, false, true},
      {".6", 1, false, true},
      {"12.", 12, false, true},
      {"2.5e1", 25, false, true},
      {"1E3", 1000, false, true},
      {"5e-1", 0, false, true},
      {"1e", 1, false, true},
      {"3e+", 3, false, true},
      {"1e-99999999999999999999", 0, false, true},
      {"0e99999999999999999999", 0, false, true},
      {"2 5 0", 250, false, true},  // blanks are left out wherever they stand
      {"12abc", 12, false, false},
      {"12 x", 12, false, false},
      {std::string("12\0", 3), 12, false, false},
      {"abc", 0, false, false},
      {"", 0, false, false},
      {"   ", 0, false, false},
      {"-", 0, false, false},
      {".", 0, false, false},
      {"2147483647", kMax, false, true},
      {"-2147483648", kMin, false, true},
      {"-2147483648.5", kMin, false, true},
      {"2147483647.4", kMax, false, true},
      {"2147483647.5", kMax, true, true},
      {"2147483648", kMax, true, true},
      {"-2147483649", kMin, true, true},
      {" 99999999999", kMax, true, true},
      {"-99999999999", kMin, true, true},
      {"1e10", kMax, true, true},
      {"1e99999999999999999999", kMax, true, true},
      {"-1e99999999999999999999x", kMin, true, false},
      {std::string(100000, '0') + "42", 42, false, true},
      {"1" + std::string(100000, '0'), kMax, true, true},
      {"0." + std::string(100000, '0') + "9", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    const ScoreLine read = ParseScoreLine(c.line);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.clamped, c.clamped);
    EXPECT_EQ(read.whole, c.whole);
  }
}

TEST_F(RankingFileTest, MissingFileGivesNineEmptyEntries) {
  ExpectInitialFrom(LoadFromFolder(), 0);
}

TEST_F(RankingFileTest, FiveLineFileLoadsTwoEntriesAndTheThirdName) {
  const RankingTable t = Load("AB\r\n 250\r\nCD\r\n 12.5\r\nEF\r\n");
  EXPECT_EQ(t.RankName[0], "AB");
  EXPECT_EQ(t.RankScore[0], 250);
  EXPECT_EQ(t.RankName[1], "CD");
  EXPECT_EQ(t.RankScore[1], 12);
  EXPECT_EQ(t.RankName[2], "EF");
  EXPECT_EQ(t.RankScore[2], 0);
  ExpectInitialFrom(t, 3);
}

// A score too large for the format no longer ends the load: the entries below it keep theirs.
TEST_F(RankingFileTest, ScoreOutsideThirtyTwoBitsReadsAsTheNearerEndAndTheRestLoads) {
  std::vector<std::string> lines = FullFile();
  lines[5] = " 99999999999";  // position 2
  lines[7] = "-99999999999";  // position 3
  const RankingTable t = Load(Join(lines, "\r\n"));
  EXPECT_EQ(t.RankScore[1], 800);
  EXPECT_EQ(t.RankScore[2], std::numeric_limits<int32_t>::max());
  EXPECT_EQ(t.RankScore[3], std::numeric_limits<int32_t>::min());
  for (int p = 4; p < kRankPositions; ++p) {
    EXPECT_EQ(t.RankName[static_cast<size_t>(p)], "N" + std::to_string(p));
    EXPECT_EQ(t.RankScore[static_cast<size_t>(p)], 900 - 100 * p);
  }
}

// What a save could not write back as the file holds it: the first such line is named, and
// the table still loads as far as the file allows. Files the game writes, short files and
// scores it rounds or clamps lose nothing a save would keep.
TEST_F(RankingFileTest, DamageNamesTheFirstLineTheTableDoesNotHoldWhole) {
  const auto with = [](std::initializer_list<std::pair<size_t, std::string>> changes) {
    std::vector<std::string> lines = FullFile();
    for (const auto& [index, text] : changes) lines[index] = text;
    return Join(lines, "\r\n");
  };
  const std::string full = Join(FullFile(), "\r\n");
  const std::string longName(64 * 1024 + 1, 'N');
  const std::pair<std::string, std::string> cases[] = {
      {full, ""},
      {"", ""},
      {"AB\r\n 250\r\nCD\r\n", ""},
      {Join(FullFile(), "\n"), ""},
      {with({{5, " 99999999999"}, {7, "12.5"}, {9, "-7"}}), ""},
      {with({{2, std::string(64 * 1024, 'N')}}), ""},
      {full + "extra\r\n 99999\r\n", ""},
      {with({{7, "ten"}}), "line 8 of"},
      {with({{7, ""}, {9, "x"}}), "line 8 of"},
      {with({{3, "12abc"}}), "line 4 of"},
      {with({{2, longName}}), "line 3 of"},
      {with({{2, longName}, {1, "?"}}), "line 2 of"},
      {with({{11, std::string(70 * 1024, '5')}}), "line 12 of"},
      // A name line lost shifts every later line: a name lands where a score belongs.
      {"N0\r\n 900\r\n 800\r\nN2\r\n 700\r\n", "line 4 of"},
  };
  for (const auto& [bytes, named] : cases) {
    SCOPED_TRACE(bytes.substr(0, 60));
    WriteBytes(folder.path() / "Rank.Dat", bytes);
    RankingTable t;
    std::string damage = "stale";
    EXPECT_FALSE(LoadRanking(SystemFiles(), t, folder.path(), &damage));
    if (named.empty()) {
      EXPECT_EQ(damage, "");
    } else {
      EXPECT_EQ(damage.rfind(named, 0), 0u) << damage;
      EXPECT_NE(damage.find("Rank.Dat"), std::string::npos) << damage;
    }
  }
  // The table is what loading gives either way.
  RankingTable t;
  std::string damage;
  WriteBytes(folder.path() / "Rank.Dat", with({{7, "ten"}}));
  LoadRanking(SystemFiles(), t, folder.path(), &damage);
  EXPECT_EQ(t.RankScore[3], 0);
  EXPECT_EQ(t.RankName[8], "N8");
  EXPECT_EQ(t.RankScore[8], 100);
}

TEST_F(RankingFileTest, AnyLineEndExtraLinesAndAMissingLastEndLoadTheSame) {
  const std::vector<std::string> full = FullFile();
  std::vector<std::string> longer = full;
  longer.insert(longer.end(), {"extra", " 99999"});
  const std::string crlf = Join(full, "\r\n");
  const std::pair<const char*, std::string> files[] = {
      {"CR LF", crlf},
      {"LF alone", Join(full, "\n")},
      {"CR alone", Join(full, "\r")},
      {"last line without its end", crlf.substr(0, crlf.size() - 2)},
      {"lines after the 18th", Join(longer, "\r\n")},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const RankingTable t = Load(bytes);
    for (int p = 0; p < kRankPositions; ++p) {
      EXPECT_EQ(t.RankName[static_cast<size_t>(p)], std::string("N") + std::to_string(p));
      EXPECT_EQ(t.RankScore[static_cast<size_t>(p)], 900 - 100 * p);
    }
    EXPECT_EQ(t.RankName[9], "");
    EXPECT_EQ(t.RankScore[9], 0);
  }
}

// A name is kept up to 64 KiB; the file is read no further than its eighteen lines of that
// size could reach, so a name line of megabytes leaves the rest of the file unread.
TEST_F(RankingFileTest, OverlongNameIsCutAndReadingStopsWhereNoLineCouldReach) {
  std::vector<std::string> lines = FullFile();
  lines[2] = std::string(100 * 1024, 'N');  // one long name: the rest still loads
  RankingTable t = Load(Join(lines, "\r\n"));
  EXPECT_TRUE(t.RankName[1] == std::string(64 * 1024, 'N')) << t.RankName[1].size() << " bytes kept";
  EXPECT_EQ(t.RankScore[1], 800);
  EXPECT_EQ(t.RankName[8], "N8");
  EXPECT_EQ(t.RankScore[8], 100);

  lines[0] = std::string(3 * 1024 * 1024, 'N');
  t = Load(Join(lines, "\r\n"));
  EXPECT_TRUE(t.RankName[0] == std::string(64 * 1024, 'N')) << t.RankName[0].size() << " bytes kept";
  EXPECT_EQ(t.RankScore[0], 0) << "beyond what eighteen lines can use";
  EXPECT_EQ(t.RankName[8], "");
}

TEST_F(RankingFileTest, SaveThenLoadGivesTheSameTable) {
  RankingTable table;
  table.RankName = {"AB", "", "Z9", "", std::string("\x82\xa0\x82\xa2", 4), "X", "", "Q", ""};
  table.RankScore = {std::numeric_limits<int32_t>::max(), 500, 500, 0, -5, -6,
                     std::numeric_limits<int32_t>::min(), 3, 0};
  ASSERT_TRUE(SaveRanking(SystemFiles(), table, folder.path()));
  RankingTable loaded;
  LoadRanking(SystemFiles(), loaded, folder.path());
  EXPECT_EQ(loaded.RankName, table.RankName);
  EXPECT_EQ(loaded.RankScore, table.RankScore);
}

TEST_F(RankingFileTest, SavedBytesAreEighteenCrLfLines) {
  RankingTable table;
  table.RankName[0] = "AB";
  table.RankScore[0] = 250;
  table.RankName[1] = "CD";
  table.RankScore[1] = -5;
  table.RankName[2] = "E\r\nF\r";  // no name the game makes, but it must not add lines
  table.RankName[9] = "never";
  table.RankScore[9] = 9;
  ASSERT_TRUE(SaveRanking(SystemFiles(), table, folder.path()));
  EXPECT_EQ(ReadBytes(folder.path() / "Rank.Dat"),
            "AB\r\n 250\r\nCD\r\n-5\r\nEF\r\n 0\r\n"
            "\r\n 0\r\n\r\n 0\r\n\r\n 0\r\n\r\n 0\r\n\r\n 0\r\n\r\n 0\r\n");
}

TEST(NumberST, OrdinalLabels) {
  const std::pair<int16_t, const char*> cases[] = {
      {1, "1ST"}, {2, "2ND"}, {3, "3RD"}, {4, "4TH"}, {9, "9TH"},
      {11, "11TH"}, {21, "21TH"}, {22, "22TH"}, {0, "0"}, {-3, "-3"},
  };
  for (const auto& [n, label] : cases) EXPECT_EQ(NumberST(n), label) << n;
}

TEST(ScoreField, SevenPlacesAndTheNearestTheyHoldBeyondThem) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0000000"},        {250, "0000250"},       {1234567, "1234567"},  {9999999, "9999999"},
      {10000000, "9999999"}, {12345678, "9999999"},  {std::numeric_limits<int32_t>::max(), "9999999"},
      {-1, "-000001"},       {-5, "-000005"},        {-999999, "-999999"},  {-1234567, "-999999"},
      {std::numeric_limits<int32_t>::min(), "-999999"},
  };
  for (const auto& [score, field] : cases) EXPECT_EQ(ScoreField(score), field) << score;
}

}  // namespace
}  // namespace pm
