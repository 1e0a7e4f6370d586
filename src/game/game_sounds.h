#pragma once
// The game's three sounds: their files, the folders they are looked for in, and loading them.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace pm {

class Files;
struct Devices;

// Each sound of the game and the file it is loaded from.
struct GameSound {
  std::unique_ptr<Sound> Devices::*sound;
  const char* file;
};
// A line clear and a menu choice; a rotation and a menu move; a cursor move.
extern const std::array<GameSound, 3> kGameSounds;

// The first of the folders that holds the sound file name. Throws PlatformError naming every
// folder that was looked in when none does.
std::filesystem::path FindSound(Files& files, const std::string& name,
                                const std::vector<std::filesystem::path>& folders);

// The folders a sound is looked for in, in order: the player's own in the data folder (none
// when dataDir is empty), the installed ones (share/pelmarrow beside the program's bin
// folder), those beside the program (a build tree).
std::vector<std::filesystem::path> SoundFolders(Files& files, const std::filesystem::path& dataDir);

// Loads the three sounds through audio, each from the first of folders that holds it. Throws
// PlatformError when one cannot be found or played.
void LoadGameSounds(Devices& dev, Audio& audio, Files& files, const std::vector<std::filesystem::path>& folders);

}  // namespace pm
