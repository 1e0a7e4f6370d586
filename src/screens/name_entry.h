#pragma once
// After a game: the wipe, the place in the ranking, the typed name, and saving the ranking
// and the game's replay.
#include <filesystem>

namespace pm {

class Session;

void NameEntry(Session& s, const std::filesystem::path& dir);

}  // namespace pm
