#pragma once
// "Ranking" in the title menu: the nine entries and "Exit"; an entry plays its replay. With a
// world ranking server, Left and Right turn from the local list to the world's of all time, of
// the week and of the day, fetched while the panel waits; a world entry plays the replay
// downloaded from the server.
#include <filesystem>
#include <string>

namespace pm {

class Font;
class Session;
struct RankingTable;

// "1ST  0000250  AB": the position, its score and its name, cut to what font draws within
// width pixels.
std::string RankingItem(const RankingTable& table, int position, const Font& font, int width);

class WorldLink;

// The text fitted to width pixels of font: cut after the last whole character that fits.
std::string FitText(const std::string& text, const Font& font, int width);

void ViewRanking(Session& s, const std::filesystem::path& dir, WorldLink* world = nullptr);

}  // namespace pm
