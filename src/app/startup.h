#pragma once
// Start-up, the title menu and the way the program ends.
#include <filesystem>
#include <vector>

namespace pm {

class Session;
class WorldLink;

// Shows the window, makes the back buffer and loads the three sounds (each from the first of
// soundFolders that holds it). Throws PlatformError when a step fails; a sound that cannot be
// loaded is said in the window first, until Enter or Escape, the window closed, or 8 seconds.
void ShowWindow(Session& s, const std::vector<std::filesystem::path>& soundFolders);

// Shows the window, makes the back buffer, loads the three sounds (each from the first of
// soundFolders that holds it), clears the keys, finishes a save cut short in dir and runs the
// title menu until "Exit". Throws PlatformError when a step fails and WindowClosed when the
// window is closed.
void FormLoad(Session& s, const std::filesystem::path& dir, const std::vector<std::filesystem::path>& soundFolders,
              WorldLink* world = nullptr);

// The title menu, built afresh every time it is shown; returns when "Exit" is chosen. A replay
// file dropped on the window in the menus is watched, and the title menu comes back after it.
// With world (the run's one link to a world ranking server, null with none), "Game Start"
// plays for the world ranking too.
void Starter(Session& s, const std::filesystem::path& dir, WorldLink* world = nullptr);

}  // namespace pm
