#pragma once
// Playing replay files back headless, at full speed, to report or verify what they give.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "rules/record.h"

namespace pm {

class Audio;
class Files;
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
// those of `sounds`. With draw on, every frame is drawn and frameDone sees each frame's
// picture in the back buffer. Calls done with the session as the last frame left it. Throws
// PlatformError when the sounds cannot be loaded.
void PlayBackHeadless(const Record& record, bool draw, const std::function<void(const Session&)>& frameDone,
                      const std::function<void(const Session&)>& done, const PlaybackSounds& sounds = {});

// The channels of a replay's soundtrack: as many as the game's sounds in soundFolders have at
// most, and no more than the game mixes (its own sounds are mono, so is their soundtrack: each
// channel of the game's stereo mix of them is that). Throws PlatformError when a sound cannot
// be found or read.
int SoundtrackChannels(const std::vector<std::filesystem::path>& soundFolders);

// Plays record back headless with the game's sounds, found in soundFolders, mixed offline
// by the game's mixer at its rate and the given channels: a sound started in frame n sounds
// from (n - 1) x 50 ms. shown sees each shown frame (its number, the session with its picture
// when draw is on) and the 50 ms of mixed sound that starts with it. Throws PlatformError when
// a sound cannot be found or played.
void PlayBackWithSound(const Record& record, bool draw, const std::vector<std::filesystem::path>& soundFolders,
                       int channels,
                       const std::function<void(int frame, const Session&, std::span<const int16_t> sound)>& shown,
                       std::vector<SoundStart>* starts = nullptr);

// One line of JSON describing the end state of a playback of the file named name, and the
// sounds it started.
std::string EndStateJson(const std::string& name, const Session& s, const std::vector<SoundStart>& sounds);

enum class VerifyResult { AllMatch, Mismatch, Unreadable };

// Checks every entry of dir/Rank.Dat against its replay file, one line per position on out.
// A folder or a "Rank.Dat" that cannot be read is Unreadable, with the reason in error and
// nothing written to out.
VerifyResult VerifyRanking(Files& files, const std::filesystem::path& dir, std::ostream& out, std::string& error);

}  // namespace pm
