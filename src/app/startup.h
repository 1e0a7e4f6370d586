#pragma once
// Start-up, the title menu and the way the program ends.
#include <filesystem>
#include <string>
#include <vector>

namespace pm {

class Files;
class Session;

// The first of the folders that holds the sound file name. Throws PlatformError naming every
// folder that was looked in when none does.
std::filesystem::path FindSound(Files& files, const std::string& name,
                                const std::vector<std::filesystem::path>& folders);

// The folders a sound is looked for in, in order: the player's own in the data folder, the
// installed ones (share/pelmarrow beside the program's bin folder), those beside the program
// (a build tree).
std::vector<std::filesystem::path> SoundFolders(Files& files, const std::filesystem::path& dataDir);

// Shows the window, makes the back buffer, loads the three sounds (each from the first of
// soundFolders that holds it), clears the keys, finishes a save cut short in dir and runs the
// title menu until "Exit". Throws PlatformError when a step fails and WindowClosed when the
// window is closed.
void FormLoad(Session& s, const std::filesystem::path& dir, const std::vector<std::filesystem::path>& soundFolders);

// The title menu, built afresh every time it is shown; returns when "Exit" is chosen.
void Starter(Session& s, const std::filesystem::path& dir);

}  // namespace pm
