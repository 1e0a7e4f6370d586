// Replay files: three lines of hexadecimal digits, and loading damaged ones safely.
#include "store/replay_file.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/marked_record.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The CR LF lines of a file's text; anything after the last CR LF is a failure.
std::vector<std::string> SplitCrLf(const std::string& text) {
  // Only a CR LF pair ends a line here, so a lone CR or LF stays inside the line's text, and empty
  // text gives no lines without failing.
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one.
  EXPECT_EQ(at, text.size()) << "text after the last CR LF";
  return lines;
}


TEST(ReplayFileName, PositionAsOneDigit) {
  EXPECT_EQ(ReplayFileName(0), "Rank0.Replay");
  EXPECT_EQ(ReplayFileName(8), "Rank8.Replay");
}

// The count is written in hexadecimal, 64 as "40". The colour line covers entries 0 to the count
// inclusive, so a count of 64 gives 65 digits, all zero because make_unique clears the record.
TEST(FormatReplay, NoKeyGameWithOnlyTheInitialFill) {
  auto r = std::make_unique<Record>();
  r->BlockCount = 64;
  const std::vector<std::string> lines = SplitCrLf(FormatReplay(*r));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(3601, '0'));
  EXPECT_EQ(lines[1], "40");
  EXPECT_EQ(lines[2], std::string(65, '0'));
}

TEST(FormatReplay, ExactBytesOfASavedFile) {
  auto r = std::make_unique<Record>();
  r->ReplayData[3600] = kActionRotateMode;  // the first frame
  r->ReplayData[3599] = kActionRotateColumnUp;
  r->ReplayData[1] = kActionDown;  // the last frame
  // Only the low four bits reach the file: 0x1B is written as "B". A second digit would shift
  // every later entry by one.
  r->ReplayData[2] = 0x1B;         // cannot happen; still one digit
  for (int i = 0; i < 300; ++i) r->BlockSeq[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 7);
  r->BlockSeq[300] = 5;  // left over from an earlier game: written, never used
  // 300 is 0x12C. The game's colours fill entries 0 to 299, and the inclusive range adds entry
  // 300, which is why the colour line ends in an extra "5".
  r->BlockCount = 300;
  TempFolder folder;
  ASSERT_TRUE(SaveReplay(SystemFiles(), *r, folder.path(), 3));
  const std::vector<std::string> lines = SplitCrLf(ReadBytes(folder.path() / "Rank3.Replay"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "04B" + std::string(3596, '0') + "7A");
  EXPECT_EQ(lines[1], "12C");
  std::string colours;
  for (int i = 0; i < 300; ++i) colours += static_cast<char>('1' + i % 7);
  EXPECT_EQ(lines[2], colours + "5");
}

TEST(FormatReplay, CountLineAndColourLineLength) {
  struct Case {
    int16_t count;
    const char* line2;
    size_t line3Length;
  };
  // A count outside the array is written as the nearest one inside it.
  const Case cases[] = {{0, "0", 1},        {64, "40", 65},       {300, "12C", 301},
                        {10240, "2800", 10241}, {20000, "2800", 10241}, {-5, "0", 1}};
  auto r = std::make_unique<Record>();
  // 15 in every entry makes the colour line all "F", so one comparison checks both its length and
  // that no entry past the array was read.
  r->BlockSeq.fill(15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    r->BlockCount = c.count;
    const std::vector<std::string> lines = SplitCrLf(FormatReplay(*r));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], c.line2);
    EXPECT_EQ(lines[2], std::string(c.line3Length, 'F'));
  }
}

TEST(ReplayFile, SaveThenLoadRestoresTheRecordButNotTheCount) {
  auto saved = std::make_unique<Record>();
  // The values run 0, 7, 3, 10, 6 and so on, repeating every 11 entries, so a load shifted by one
  // place would not compare equal.
  for (size_t i = 0; i < saved->ReplayData.size(); ++i) saved->ReplayData[i] = static_cast<uint8_t>(i * 7 % 11);
  saved->ReplayData[0] = 0;
  for (size_t i = 0; i < saved->BlockSeq.size(); ++i) saved->BlockSeq[i] = static_cast<uint8_t>(1 + i % 7);
  saved->BlockCount = 1234;
  TempFolder folder;
  ASSERT_TRUE(SaveReplay(SystemFiles(), *saved, folder.path(), 0));

  // A marked record holds 9 in its entries and 0x7777 as its count. The colours saved here are 1
  // to 7, so a 9 left in BlockSeq shows an entry that loading did not touch.
  auto loaded = testing::MarkedRecord();
  std::error_code ec;
  ASSERT_TRUE(LoadReplay(SystemFiles(), *loaded, folder.path(), 0, ec));
  EXPECT_EQ(loaded->ReplayData, saved->ReplayData);
  for (size_t i = 0; i <= 1234; ++i) ASSERT_EQ(loaded->BlockSeq[i], saved->BlockSeq[i]) << i;
  // The file holds entries 0 to 1234, so the first untouched one is 1235.
  for (size_t i = 1235; i < loaded->BlockSeq.size(); ++i) ASSERT_EQ(loaded->BlockSeq[i], 9) << i;
  EXPECT_EQ(loaded->BlockCount, 0x7777);
}

TEST(ReplayFile, MissingFileLeavesTheRecordAlone) {
  TempFolder folder;
  auto r = testing::MarkedRecord();
  std::error_code ec;
  EXPECT_FALSE(LoadReplay(SystemFiles(), *r, folder.path(), 4, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(r->ReplayData[0], 9);
  EXPECT_EQ(r->BlockSeq[0], 9);
}

TEST(ReplayFile, DamagedLinesReadAsFarAsTheyGo) {
  struct Case {
    const char* what;
    std::string text;
    std::string line1Start;  // then zeros up to entry 3600
    size_t count;            // BlockSeq(0..count) loaded
    std::string colours;     // then zeros up to entry count
  };
  // In the digit lines a character that is no hexadecimal digit reads as 0 and keeps its place:
  // "aFg-9" gives A, F, 0, 0, 9. In the count, blanks are skipped and another character ends the
  // number, so " 1 2 " and "12G4" both give 0x12. Counts above 10240 become 10240, and a missing
  // count is 0, which still loads entry 0.
  const Case cases[] = {
      {"short line 1", "1A\r\n3\r\n1234\r\n", "1A", 3, "1234"},
      {"lower case and other characters", "aFg-9\r\nb\r\nc?e\r\n", "AF009", 11, "C0E"},
      {"LF alone", "5\n2\n777", "5", 2, "777"},
      {"blanks in the count", "0\r\n 1 2 \r\n\r\n", "0", 0x12, ""},
      {"count up to its first other character", "0\r\n12G4\r\n\r\n", "0", 0x12, ""},
      {"count without a digit", "0\r\nxyz\r\n6\r\n", "0", 0, "6"},
      {"count above the array", "0\r\n2801\r\n\r\n", "0", 10240, ""},
      {"count too large for 32 bits", "0\r\nFFFFFFFF\r\n\r\n", "0", 10240, ""},
      {"two lines", "3\r\n2\r\n", "3", 2, ""},
      {"one line", "3", "3", 0, ""},
      {"empty file", "", "", 0, ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(folder.path() / "Rank0.Replay", c.text);
    auto r = testing::MarkedRecord();
    std::error_code ec;
    // Damage is no failure for LoadReplay: even the empty file returns true and gives zeros.
    ASSERT_TRUE(LoadReplay(SystemFiles(), *r, folder.path(), 0, ec));
    std::string line1;
    for (const uint8_t v : r->ReplayData) line1 += "0123456789ABCDEF"[v & 0xF];
    EXPECT_EQ(line1, c.line1Start + std::string(3601 - c.line1Start.size(), '0'));
    for (size_t i = 0; i <= c.count; ++i) {
      const int expected = i < c.colours.size() ? std::stoi(c.colours.substr(i, 1), nullptr, 16) : 0;
      ASSERT_EQ(r->BlockSeq[i], expected) << i;
    }
    // With a count of 10240 the whole array is loaded and there is no entry after it to check.
    if (c.count + 1 < r->BlockSeq.size()) {
      EXPECT_EQ(r->BlockSeq[c.count + 1], 9);
    }
    EXPECT_EQ(r->BlockCount, 0x7777);
  }
}

// Lines longer than a replay can use keep their start; what lies beyond the three lines'
// reach is not read.
TEST(ReplayFile, LongLinesLoadTheirStart) {
  TempFolder folder;
  const std::string longLine(15000, 'F');
  // Each part is longer than it needs to be: 15000 digits where 3601 or 10241 are used, and 5000
  // leading zeros before the count. The surplus of a line must be skipped up to its end, or it
  // would be taken for the next line.
  WriteBytes(folder.path() / "Rank0.Replay", longLine + "\r\n" + std::string(5000, '0') + "2800\r\n" + longLine + "\r\n");
  auto r = testing::MarkedRecord();
  std::error_code ec;
  ASSERT_TRUE(LoadReplay(SystemFiles(), *r, folder.path(), 0, ec));
  for (const uint8_t v : r->ReplayData) ASSERT_EQ(v, 15);
  for (size_t i = 0; i < r->BlockSeq.size(); ++i) ASSERT_EQ(r->BlockSeq[i], i < 15000 ? 15 : 0) << i;

  const std::string huge(10 * 1024 * 1024, 'F');
  WriteBytes(folder.path() / "Rank0.Replay", huge + "\r\n2800\r\n" + huge + "\r\n");
  r = testing::MarkedRecord();
  ASSERT_TRUE(LoadReplay(SystemFiles(), *r, folder.path(), 0, ec));
  for (const uint8_t v : r->ReplayData) ASSERT_EQ(v, 15);
  EXPECT_EQ(r->BlockSeq[0], 0) << "lines 2 and 3 lie beyond what is read";
  EXPECT_EQ(r->BlockSeq[1], 9);
}

// A file from anywhere is taken for a replay only when it starts with a line of hexadecimal
// digits; a damaged one still is.
TEST(ReplayFile, AGivenFileMustStartAsAReplay) {
  TempFolder dir;
  WriteBytes(dir.path() / "empty.Replay", "");
  // The CR LF in these bytes ends a first line that holds "PNG", which are not hexadecimal digits,
  // so the file is refused.
  WriteBytes(dir.path() / "picture.Replay", "\x89PNG\r\n\x1a\n");
  WriteBytes(dir.path() / "short.Replay", "0A9F");  // damaged, but a replay
  Record record;
  const std::string empty = (dir.path() / "empty.Replay").string();
  // LoadGivenReplay returns the reason for a refusal, or an empty string when the replay was
  // loaded. Unlike LoadReplay it refuses an empty file.
  EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, dir.path() / "empty.Replay"), empty + " is not a replay file");
  EXPECT_NE(LoadGivenReplay(SystemFiles(), record, dir.path() / "picture.Replay").find("is not a replay file"),
            std::string::npos);
  EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, dir.path() / "missing.Replay"),
            "cannot open " + (dir.path() / "missing.Replay").string() + " (No such file or directory)");
  EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, dir.path()),
            "cannot open " + dir.path().string() + " (Is a directory)");
  EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, dir.path() / "short.Replay"), "");
  EXPECT_EQ(record.ReplayData[2], 9);
}

// Bytes held in memory (a download) read exactly as the same bytes in a file: the same record,
// or the same refusal.
TEST(ReplayFile, BytesReadAsTheSameFileReads) {
  TempFolder dir;
  const std::string huge(100 * 1024, 'C');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a whole replay", std::string(3601, '5') + "\r\n1F\r\n" + std::string(32, '3') + "\r\n"},
      {"LF ends and no last end", "0A9F\n2\n123"},
      {"damaged", "0A9F"},
      {"lines beyond what is read", huge + "\r\n2800\r\n" + huge + "\r\n"},
      {"empty", ""},
      {"a picture", "\x89PNG\r\n\x1a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir.path() / "given.Replay", c.bytes);
    // Both records start with the same marks, so an entry that one path writes and the other
    // leaves alone shows up as a difference.
    auto fromFile = testing::MarkedRecord();
    auto fromBytes = testing::MarkedRecord();
    const std::string fileWhy = LoadGivenReplay(SystemFiles(), *fromFile, dir.path() / "given.Replay");
    // The name passed with the bytes is the file's own path, since a refusal starts with that name
    // and the two messages must match exactly.
    const std::string bytesWhy = ReadGivenReplay(c.bytes, *fromBytes, (dir.path() / "given.Replay").string());
    EXPECT_EQ(bytesWhy, fileWhy);
    EXPECT_EQ(fromBytes->ReplayData, fromFile->ReplayData);
    EXPECT_EQ(fromBytes->BlockSeq, fromFile->BlockSeq);
  }
}

}  // namespace
}  // namespace pm
