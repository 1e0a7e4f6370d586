#pragma once
// "Ranking" in the title menu: the nine entries and "Exit"; an entry plays its replay.
#include <filesystem>
#include <string>

namespace pm {

class Session;
struct RankingTable;

// "1ST  0000250  AB"
std::string RankingItem(const RankingTable& table, int position);

void ViewRanking(Session& s, const std::filesystem::path& dir);

}  // namespace pm
