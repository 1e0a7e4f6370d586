#pragma once
// A replay played back headless with the game's sounds mixed offline: the soundtrack of its
// video.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "verify/replay_check.h"

namespace pm {

class Font;
class Session;
struct Record;

// The channels of a replay's soundtrack: as many as the game's sounds in soundFolders have at
// most, and no more than the game mixes (its own sounds are mono, so is their soundtrack: each
// channel of the game's stereo mix of them is that). Throws PlatformError when a sound cannot
// be found or read.
int SoundtrackChannels(const std::vector<std::filesystem::path>& soundFolders);

// Plays record back headless with the game's sounds, found in soundFolders, mixed offline
// by the game's mixer at its rate and the given channels: a sound started in frame n sounds
// from (n - 1) x 50 ms. shown sees each shown frame (its number, the session with its picture
// when there is a font to draw with) and the 50 ms of mixed sound that starts with it. Throws
// PlatformError when a sound cannot be found or played.
void PlayBackWithSound(const Record& record, const Font* draw, const std::vector<std::filesystem::path>& soundFolders,
                       int channels,
                       const std::function<void(int frame, const Session&, std::span<const int16_t> sound)>& shown,
                       std::vector<SoundStart>* starts = nullptr);

}  // namespace pm
