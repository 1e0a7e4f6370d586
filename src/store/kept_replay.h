#pragma once
// The replay of a ranked game whose save failed, kept under a name of its own where the player
// can find it; it is a replay file like the ranking's, to watch or to check.
#include <filesystem>
#include <string>
#include <vector>

#include "rules/record.h"

namespace pm {

class Files;

// The name a kept replay is staged under before it takes its own, so that what a killed
// program left of one can be swept away with the save's leftovers.
std::filesystem::path KeptReplayStagingName(const std::filesystem::path& folder);

// Where a kept replay may go, the first that takes it: the data folder, else the settings
// folder (in the player's own home), else the system's temporary folder.
std::vector<std::filesystem::path> KeepFolders(Files& files, const std::filesystem::path& dataDir);

// Writes record's replay in full beside its name, flushed, and gives it the first free name of
// "Unsaved1.Replay", "Unsaved2.Replay", ... in the first of folders that takes it: an earlier
// kept replay is never written over. The file's path; empty, with why in error, when no folder
// took it.
std::filesystem::path KeepReplay(Files& files, const std::vector<std::filesystem::path>& folders, const Record& record,
                                 std::string& error);

}  // namespace pm
