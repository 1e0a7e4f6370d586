/*
 * Finds the game's sound files on disk and loads them into the devices. SoundFolders sets the
 * search order, FindSound takes the first match in it, and LoadGameSounds does this for each entry
 * of kGameSounds.
 */
#include "game/game_sounds.h"

#include "common/utf8_path.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace pm {

const std::array<GameSound, 3> kGameSounds = {{
    {&Devices::SoundClear, "S1.wav"},
    {&Devices::SoundRotate, "S2.wav"},
    {&Devices::SoundMove, "S3.wav"},
}};

std::filesystem::path FindSound(Files& files, const std::string& name,
                                const std::vector<std::filesystem::path>& folders) {
  std::string lookedIn;
  for (const std::filesystem::path& folder : folders) {
    // A lookup that fails with an error also ends the search, so later folders are not tried.
    std::error_code ec;
    // The first one there is the one: a player's sound that cannot be played says so.
    if (files.Kind(folder / name, ec) != FileKind::Missing || ec) return folder / name;
    lookedIn += (lookedIn.empty() ? "" : ", ") + Utf8(folder);
  }
  throw PlatformError("sound file " + name + ": not found in " + (lookedIn.empty() ? "no folder" : lookedIn));
}

std::vector<std::filesystem::path> SoundFolders(Files& files, const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> folders;
  if (!dataDir.empty()) folders.push_back(dataDir);
  const std::filesystem::path program = files.ProgramFolder();
  if (!program.empty()) {
    // A program folder of /usr/bin gives /usr/share/pelmarrow.
    folders.push_back((program.parent_path() / "share" / "pelmarrow").lexically_normal());
    folders.push_back(program);
  }
  return folders;
}

void LoadGameSounds(Devices& dev, Audio& audio, Files& files, const std::vector<std::filesystem::path>& folders) {
  // Sounds are replaced one by one, so a throw leaves the earlier ones already loaded.
  for (const GameSound& g : kGameSounds) dev.*g.sound = audio.LoadWav(FindSound(files, g.file, folders));
}

}  // namespace pm
