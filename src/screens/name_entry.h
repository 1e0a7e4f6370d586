#pragma once
// After a game: the wipe, the place in the ranking, the typed name, and saving the ranking
// and the game's replay.
#include <filesystem>
#include <optional>
#include <string>

namespace pm {

class Session;

// How name entry ended, for a caller that sends the game elsewhere too.
struct EnteredName {
  bool placed = false;              // the score made the top nine
  std::optional<std::string> name;  // the name typed and Enter pressed (the save then tried)
};

EnteredName NameEntry(Session& s, const std::filesystem::path& dir);

}  // namespace pm
