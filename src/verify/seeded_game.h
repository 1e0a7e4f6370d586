#pragma once
// Checking a live game from its seed: the game is dealt again exactly as the live game seeded
// with that value dealt it (the starting board, every refill colour and the board frame's
// drifting colour draw from one random source, in the live game's order), with the player's
// actions of each frame in place of the keys; so its replay record and its end state are the
// live game's.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pm {

class Session;
struct Record;

// A live game to check: the seed it was dealt from and the action code of each frame it
// played, first frame first; the frames past the end of the list did nothing.
struct SeededGame {
  uint64_t seed = 0;
  std::vector<uint8_t> actions;
};

// The action codes of a record's frames, first frame first, as a SeededGame takes them.
std::vector<uint8_t> FrameActions(const Record& record);

// Plays game headless at full speed, nothing drawn and no sound, and calls done with the
// session as the game's end leaves it: its pending points added to the score, as the live
// game adds them, and its record holding the game's replay. Returns false, with the reason in
// error and done not called, when game has more actions than a game has frames or a code no
// live game records.
bool PlaySeededGame(const SeededGame& game, const std::function<void(const Session&)>& done, std::string& error);

}  // namespace pm
