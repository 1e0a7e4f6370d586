#pragma once
// The ranking table, placing an entry in it, and "Rank.Dat": 18 CR LF lines, a name and a
// score line per position.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace pm {

class Files;

constexpr int kRankPositions = 9;

struct RankingTable {
  std::array<std::string, 11> RankName{};  // positions 9 and 10 are never used
  std::array<int32_t, 11> RankScore{};
};

inline constexpr const char* kRankFile = "Rank.Dat";

// What a score line reads as.
struct ScoreLine {
  // The number at the start of the line, blanks left out, converted to 32 bits (nearest,
  // halves to even); 0 when the line does not start with a number.
  int32_t value = 0;
  // The number lies outside 32 bits: value is the nearer end of them, so that a score too
  // large for the file's format still ranks above the others instead of ending the load.
  bool clamped = false;
  // Blanks aside, the line is that number and nothing more.
  bool whole = false;
};
ScoreLine ParseScoreLine(std::string_view line);

// Fills table from dir/Rank.Dat as far as the file allows. Only a missing file is an empty
// ranking; a file that is there but cannot be read (permissions, not a regular file, a read
// error) also leaves the table empty and gives its error, so that nothing is saved over it.
// When damage is given, it is set to what the table does not hold of the file's lines (a
// score line that is no number alone, a line cut at the length kept), naming the first such
// line; empty when a save would write back every line read. Such a file is not written over.
std::error_code LoadRanking(Files& files, RankingTable& table, const std::filesystem::path& dir,
                            std::string* damage = nullptr);
// "cannot read DIR/Rank.Dat (REASON)"
std::string RankingReadError(const std::filesystem::path& dir, const std::error_code& error);
// The file's bytes for a table.
std::string FormatRanking(const RankingTable& table);
// Replaces dir/Rank.Dat atomically. On failure the old file stays, one line goes to
// standard error, and false is returned.
bool SaveRanking(Files& files, const RankingTable& table, const std::filesystem::path& dir);

// The first position whose score is strictly lower than score; -1 when there is none or
// score is below the ninth.
int FindPlace(const RankingTable& table, int32_t score);

// Makes room at place by moving the entries below it down one (the ninth drops out) and puts
// the entry there.
void InsertEntry(RankingTable& table, int place, const std::string& name, int32_t score);

// "1ST", "2ND", "3RD", "4TH", ...; the bare digits for 0 and below.
std::string NumberST(int16_t n);
// The score in seven places: "0000250" for 0 to 9999999; above that "9999999", below zero
// "-000005", down to "-999999" for any lower score.
std::string ScoreField(int32_t score);

}  // namespace pm
