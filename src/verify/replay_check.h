#pragma once
// Playing replay files back headless, at full speed, to report or verify what they give. This
// is the verification core: it links no SDL, no font library and no sound files; what draws
// text is handed a font by the program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "rules/record.h"

namespace pm {

class Audio;
class Files;
class Font;
class Session;
struct Record;

// A sound that playback started: the frame it started in (1 is the first) and the file the
// sound is loaded from ("S1.wav" ...). Every start is one, also one of a sound still playing.
struct SoundStart {
  int frame = 0;
  std::string file;
  bool operator==(const SoundStart&) const = default;
};

// The sounds of a headless playback.
struct PlaybackSounds {
  Audio* audio = nullptr;                     // loads the game's sounds; silent without one
  std::vector<std::filesystem::path> folders = {};  // where audio finds them
  std::vector<SoundStart>* starts = nullptr;   // gets every sound started, when given
};

// Plays record back in a freshly started program: no window, no pacing, silent sounds or
// those of `sounds`. With a font to draw with (draw), every frame is drawn and frameDone sees
// each frame's picture in the back buffer; without one nothing is drawn and no font is needed.
// Calls done with the session as the last frame left it. Throws PlatformError when the sounds
// cannot be loaded.
void PlayBackHeadless(const Record& record, const Font* draw, const std::function<void(const Session&)>& frameDone,
                      const std::function<void(const Session&)>& done, const PlaybackSounds& sounds = {});

// One line of JSON describing the end state of a playback of the file named name, and the
// sounds it started.
std::string EndStateJson(const std::string& name, const Session& s, const std::vector<SoundStart>& sounds);

// The end state line of the replay file at file (EndStateJson, named by the file's name, with
// the sounds started), played back silent and undrawn; nothing, with one line saying why in
// why, when the file cannot be read or is no replay (the rule of LoadGivenReplay, the same as
// for watching a replay in the game).
std::optional<std::string> ReplayFileEndState(Files& files, const std::filesystem::path& file, std::string& why);

enum class VerifyResult { AllMatch, Mismatch, UnreadableReplay, Unreadable };

// Checks every entry of dir/Rank.Dat against its replay file, one line per position on out.
// A position without a replay file is "no replay"; one whose replay is there but cannot be
// read (a folder, a FIFO, a file nobody may read) is "no replay (why)" and makes the result
// UnreadableReplay, which outweighs a mismatch. A folder or a "Rank.Dat" that cannot be read
// is Unreadable, with the reason in error and nothing written to out.
VerifyResult VerifyRanking(Files& files, const std::filesystem::path& dir, std::ostream& out, std::string& error);

}  // namespace pm
