#pragma once
// Saving a ranked game: the new "Rank.Dat", the replay files of the lower places moved down,
// and the game's replay at its place.
#include <filesystem>

#include "ranking/ranking_file.h"
#include "rules/record.h"

namespace pm {

class Files;

// Both new files are written in full beside their targets first, so a full or read-only
// folder changes no file at all; then the replays move down and the two are put in place,
// each by one rename. On failure prints one line on standard error and returns false.
bool SaveRankedGame(Files& files, const RankingTable& table, const Record& record, int place,
                    const std::filesystem::path& dir);

}  // namespace pm
