#pragma once
// After a game: the wipe, the place in the ranking, the typed name, and saving the ranking
// and the game's replay.
#include <cstdint>
#include <filesystem>
#include <string>

#include "ranking/ranking_file.h"

namespace pm {

class Session;

// The first position whose score is strictly lower than score; -1 when there is none or
// score is below the ninth.
int FindPlace(const RankingTable& table, int32_t score);

// Makes room at place by moving the entries below it down one (the ninth drops out) and puts
// the entry there.
void InsertEntry(RankingTable& table, int place, const std::string& name, int32_t score);

void NameEntry(Session& s, const std::filesystem::path& dir);

}  // namespace pm
