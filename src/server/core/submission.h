#pragma once
// A game played for the world ranking, as the server checks it: the action codes streamed as
// it is played, the pace they come at, the name it is ranked under, and the replay submitted
// at its end, checked against the game the server deals itself from the seed it issued.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/record.h"

namespace pm::server {

// The longest name the world ranking takes; name entry types A to Z and 0 to 9.
constexpr size_t kMaxNameLength = 32;

// Reads codes (one upper-case hexadecimal digit per frame, each a code a live game records)
// into their values, appended to out; false, with one line in why and out unchanged, for any
// other character. At most kGameFrames - already codes are taken (longer is an error).
bool ParseCodes(std::string_view codes, size_t already, std::vector<uint8_t>& out, std::string& why);

// True when name is one name entry can type (A to Z, 0 to 9, at most kMaxNameLength; empty
// too, as Enter on an empty name ranks the game with no name); else false with one line in why.
bool NameAllowed(std::string_view name, std::string& why);

// Whether frames first..last (1-based, the frames of one post) may arrive msSinceIssued
// milliseconds after the game's seed was issued: no frame before n x 50 ms less 2 s, none
// after n x 50 ms plus 15 s. A post of no frames (last < first) is late once frame first is.
// Frames past it that came too early outweigh frames before them that came too late.
enum class Pace { InTime, TooEarly, TooLate };
Pace CheckPace(int64_t msSinceIssued, int32_t firstFrame, int32_t lastFrame);

// The verdict on a submitted replay.
struct Verdict {
  bool verified = false;
  int32_t score = 0;        // the ranked score the game's own playback gives (verified only)
  std::string error;        // one line, when not verified
};

// Checks replay (the file's bytes) against the game dealt from seed with the streamed codes
// (all kGameFrames of them): verified only when the bytes are exactly the replay the game
// writes for that game (the strict form: exact line lengths, upper-case hexadecimal digits
// only, CR LF), its actions are the streamed ones and its colours the ones dealt from seed.
// It also plays the replay back as the game watches one, and takes it only when that gives the
// same score.
Verdict CheckSubmission(uint64_t seed, const std::vector<uint8_t>& streamedCodes, std::string_view replay);

// Reads replay bytes in the one form the game writes (FormatReplay): three lines ended by
// CR LF, the first of kReplayEntries upper-case hexadecimal digits, the second the colour count
// (upper-case hexadecimal, no leading zero, at most the last entry), the third count + 1 digits,
// nothing after. Each record has exactly one such form, so FormatReplay of what it reads gives
// the bytes again. False, with one line in why naming the first bad line and character, for
// anything else. On success record holds the file's actions and colours, BlockCount the count.
bool ReadExactReplay(std::string_view replay, Record& record, std::string& why);

// The seed as the API writes it: 16 lower-case hexadecimal digits.
std::string SeedText(uint64_t seed);

}  // namespace pm::server
