#pragma once
// "Ranking" in the title menu: the nine entries and "Exit"; an entry plays its replay.
#include <filesystem>
#include <string>

namespace pm {

class Font;
class Session;
struct RankingTable;

// "1ST  0000250  AB": the position, its score and its name, cut to what font draws within
// width pixels.
std::string RankingItem(const RankingTable& table, int position, const Font& font, int width);

void ViewRanking(Session& s, const std::filesystem::path& dir);

}  // namespace pm
