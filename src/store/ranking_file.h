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

// The number at the start of a score line, converted to 32 bits (nearest, halves to even);
// 0 when the line does not start with a number. ok is false when it lies outside 32 bits.
int32_t ParseScoreLine(std::string_view line, bool& ok);

// Fills table from dir/Rank.Dat as far as the file allows. Only a missing file is an empty
// ranking; a file that is there but cannot be read (permissions, not a regular file, a read
// error) also leaves the table empty and gives its error, so that nothing is saved over it.
std::error_code LoadRanking(Files& files, RankingTable& table, const std::filesystem::path& dir);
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
