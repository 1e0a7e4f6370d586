#pragma once
// Who the player is on each world ranking server: the token the server gave on first use and
// the name last typed for its ranking, kept in the data folder in "WorldPlayers.txt", a file
// only its owner may read. One line per server, "ADDRESS TOKEN" or "ADDRESS TOKEN NAME" (the
// address as the player gave it, without the slash that ends it), so that switching servers
// keeps every token; lines of another form are kept as they are.
#include <filesystem>
#include <string>

namespace pm {

class Files;

inline constexpr const char* kWorldPlayersFile = "WorldPlayers.txt";

struct WorldPlayer {
  std::string token;  // empty: not yet a player there
  std::string name;   // the name last typed for that server's ranking; may be empty
};

// The player on server base; an empty one when the file or its line is missing or unreadable.
WorldPlayer LoadWorldPlayer(Files& files, const std::filesystem::path& dir, const std::string& base);

// Writes the player on server base into the file, replacing that server's line and keeping the
// others, in one step; false with one line in error when it cannot.
bool SaveWorldPlayer(Files& files, const std::filesystem::path& dir, const std::string& base,
                     const WorldPlayer& player, std::string& error);

}  // namespace pm
