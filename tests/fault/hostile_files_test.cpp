// Ranking and replay files that no version of the game wrote: huge lines, NUL bytes, names
// that are not UTF-8, a score beyond 32 bits, a count far beyond the record, a file of 8 GiB.
// Each loads what its format can use, in bounded time and memory; the sanitizer build catches
// any read outside the arrays.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "fault_support.h"
#include "ranked_folder.h"
#include "platform/files.h"
#include "support/marked_record.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// Times a load and measures how far it raises the peak memory of the process.
template <class Load>
long MeasureLoad(const std::string& what, const std::filesystem::path& file, Load&& load) {
  const auto bytes = std::filesystem::file_size(file);
  PeakMemory peak;
  const auto t0 = std::chrono::steady_clock::now();
  load();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const long growth = peak.GrowthKb();
  std::cout << "[ figures  ] " << what << ": " << bytes << " bytes loaded in " << ms << " ms, peak memory +"
            << growth << " kB" << (peak.exact() ? "" : " (over the earlier peak only)") << "\n";
  return growth;
}

// Writes count bytes of pattern, repeated, without holding them all.
void StreamRepeated(std::ostream& out, const std::string& pattern, size_t count) {
  std::string chunk;
  while (chunk.size() < kMiB) chunk += pattern;  // whole patterns, so the cycle goes on across chunks
  for (size_t left = count; left > 0;) {
    const size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Every byte value but CR and LF, the only two a line cannot hold.
std::string AllLineBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  }
  return bytes;
}

// Reading stops where the lines the format can use end: a 100 MiB name line keeps its first
// 64 KiB, and the rest of the file lies beyond what the loader reads.
TEST(HostileRankDat, AHundredMegabyteNameLineKeepsItsStartAndNothingMoreIsRead) {
  TempFolder folder;
  const std::string cycle = AllLineBytes();
  {
    std::ofstream out(folder.path() / kRankFile, std::ios::binary);
    StreamRepeated(out, cycle, 100 * kMiB);
    const std::string rest = FormatRanking(NineEntries());
    out << rest.substr(rest.find("\r\n"));  // position 0's score, then positions 1 to 8
    ASSERT_TRUE(out.good());
  }
  RankingTable expected;
  std::string kept;
  while (kept.size() < 64 * 1024) kept += cycle;
  expected.RankName[0] = kept.substr(0, 64 * 1024);

  RankingTable t;
  std::error_code error;
  const long growth = MeasureLoad("Rank.Dat with a 100 MiB line", folder.path() / kRankFile,
                                  [&] { error = LoadRanking(SystemFiles(), t, folder.path()); });
  EXPECT_FALSE(error) << error.message();
  EXPECT_LT(growth, 8 * 1024);
  EXPECT_EQ(t.RankName, expected.RankName);
  EXPECT_EQ(t.RankScore, expected.RankScore);
}

// The largest file there can be: 8 GiB of nothing, without a single line end. Each loader
// reads its few kilobytes of it and stops.
TEST(HostileFiles, AnEightGigabyteSparseFileIsReadOnlyAsFarAsItsFormatGoes) {
  TempFolder folder;
  for (const char* name : {kRankFile, "Rank0.Replay"}) ASSERT_TRUE(MakeSparseFile(folder.path() / name, uintmax_t{8} << 30));
  RankingTable t;
  const long rankGrowth = MeasureLoad("Rank.Dat of 8 GiB, sparse", folder.path() / kRankFile,
                                      [&] { EXPECT_FALSE(LoadRanking(SystemFiles(), t, folder.path())); });
  EXPECT_EQ(t.RankName[0], std::string(64 * 1024, '\0'));
  auto r = MarkedRecord();
  std::error_code ec;
  const long replayGrowth = MeasureLoad("Rank0.Replay of 8 GiB, sparse", folder.path() / "Rank0.Replay",
                                        [&] { EXPECT_TRUE(LoadReplay(SystemFiles(), *r, folder.path(), 0, ec)); });
  for (const uint8_t v : r->ReplayData) ASSERT_EQ(v, 0);
  EXPECT_LT(rankGrowth, 8 * 1024);
  EXPECT_LT(replayGrowth, 8 * 1024);
}

// Names are bytes: NUL, broken UTF-8, Shift-JIS, a lead byte with nothing after it. They load
// as they stand, are drawn by the name entry's list, and are saved again unchanged.
TEST(HostileRankDat, NamesOfAnyBytesAreKeptByteForByte) {
  using namespace std::string_literals;
  const std::string names[9] = {"\0"s,           "A\0B"s,        "\xff\xfe\xfd"s,
                                "\xc3\x28"s,     "\xed\xa0\x80"s, "\xc0\xaf overlong"s,
                                "\x82\xa0\x82\xa2"s, "\xf4\x90\x80\x80"s, "tail \x81"s};
  RankingTable table;
  for (size_t p = 0; p < 9; ++p) {
    table.RankName[p] = names[p];
    table.RankScore[p] = 900 - 100 * static_cast<int32_t>(p);
  }
  TempFolder folder;
  WriteBytes(folder.path() / kRankFile, FormatRanking(table));

  RankingTable t;
  MeasureLoad("Rank.Dat with NUL and non-UTF-8 names", folder.path() / kRankFile, [&] { LoadRanking(SystemFiles(), t, folder.path()); });
  EXPECT_EQ(t.RankName, table.RankName);
  EXPECT_EQ(t.RankScore, table.RankScore);

  const std::string err = EnterGameAboveAll(folder.path());
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadBytes(folder.path() / kRankFile), FormatRanking(WithGameAboveAll(table)));
}

// A third score of eleven digits reads as the largest the format holds, so the entries below
// it keep their names, scores and replays through the next save, which moves them down.
TEST(HostileRankDat, AScoreBeyondThirtyTwoBitsKeepsTheEntriesBelowItThroughASave) {
  TempFolder folder;
  WriteRankedFolder(folder.path());
  std::string bytes = FormatRanking(NineEntries());
  const std::string third = "\r\n 700\r\n";
  bytes.replace(bytes.find(third), third.size(), "\r\n 99999999999\r\n");
  WriteBytes(folder.path() / kRankFile, bytes);

  EXPECT_EQ(EnterGameAboveAll(folder.path()), "");  // 5000 goes first, above 900
  RankingTable loaded = NineEntries();
  loaded.RankScore[2] = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(ReadBytes(folder.path() / kRankFile), FormatRanking(WithGameAboveAll(loaded)));
  EXPECT_EQ(ReadBytes(folder.path() / ReplayFileName(0)), FormatReplay(*MakeRecord(40)));
  for (int p = 1; p < 9; ++p) EXPECT_EQ(ReadBytes(folder.path() / ReplayFileName(p)), FormatReplay(*MakeRecord(p - 1))) << p;
}

std::string HexDigits(size_t n, size_t offset) {
  std::string digits;
  for (size_t i = 0; i < n; ++i) digits += "0123456789ABCDEF"[(i + offset) % 16];
  return digits;
}

// Three 10 MiB lines: line 1 gives its first 3601 codes; lines 2 and 3 lie far beyond what a
// replay can use, so they are not read and the count and colours read as 0.
TEST(HostileReplay, TenMegabyteLinesLoadTheStartOfTheFirst) {
  TempFolder folder;
  const auto file = folder.path() / ReplayFileName(0);
  const std::string actions = HexDigits(3601, 0);
  {
    std::ofstream out(file, std::ios::binary);
    out << actions;
    StreamRepeated(out, "E", 10 * kMiB - actions.size());
    out << "\r\n12C";
    StreamRepeated(out, " ", 10 * kMiB);
    out << "\r\n" << HexDigits(0x12C + 1, 5);
    StreamRepeated(out, "D", 10 * kMiB);
    out << "\r\n";
    ASSERT_TRUE(out.good());
  }
  auto r = MarkedRecord();
  bool opened = false;
  std::error_code ec;
  const long growth = MeasureLoad("Replay with three 10 MiB lines", file, [&] { opened = LoadReplayFile(SystemFiles(), *r, file, ec); });
  EXPECT_LT(growth, 8 * 1024);
  ASSERT_TRUE(opened);
  for (size_t i = 0; i < r->ReplayData.size(); ++i) ASSERT_EQ(r->ReplayData[i], (i % 16)) << i;
  EXPECT_EQ(r->BlockSeq[0], 0) << "the count reads as 0, and its one colour as 0";
  EXPECT_EQ(r->BlockSeq[1], 9) << "above the count: untouched";
  EXPECT_EQ(r->BlockCount, 0x7777);
}

// A count beyond the record reads up to its last entry and no further; digits past the end
// of line 3 read 0.
TEST(HostileReplay, CountFFFFFFFFStopsAtTheLastEntry) {
  TempFolder folder;
  const auto file = folder.path() / ReplayFileName(0);
  const std::string text = "0\r\nFFFFFFFF\r\n" + HexDigits(50, 1) + "\r\n";
  WriteBytes(file, text);
  auto fromFile = MarkedRecord();
  bool opened = false;
  std::error_code ec;
  MeasureLoad("Replay with count FFFFFFFF", file, [&] { opened = LoadReplayFile(SystemFiles(), *fromFile, file, ec); });
  ASSERT_TRUE(opened);
  for (size_t i = 0; i < fromFile->BlockSeq.size(); ++i) {
    ASSERT_EQ(fromFile->BlockSeq[i], i < 50 ? (i + 1) % 16 : 0) << i;
  }
}

}  // namespace
}  // namespace pm::testing
