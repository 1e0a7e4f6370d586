#pragma once
// "Game Start": one game, and with a world ranking's server, the same game played for the
// world ranking too.
#include <filesystem>
#include <string>

namespace pm {

class Session;
class WorldLink;

// The line the window shows at the start of a game that was to be played online and is
// played locally (the same is said on standard error, with the reason).
extern const char* const kPlayedLocallyLine;

// Plays one game from the title menu and its name entry, as always. With world set, the
// game's seed is asked for first (for at most 2 s, the session's idle hook running meanwhile,
// which must pump world); the game is dealt from it, its frames are posted from the idle hook
// as they are played, and after the name entry the game is sent with the name typed (or, for
// a game with no place in the local top nine, the name last typed for that server), its
// result shown in a panel. Without a seed the game is local, and says so in one line.
void PlayGame(Session& s, const std::filesystem::path& dir, WorldLink* world);

}  // namespace pm
