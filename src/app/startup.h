#pragma once
// Start-up, the title menu and the way the program ends.
#include <filesystem>

namespace pm {

class Session;

// Shows the window, makes the back buffer, loads the three sounds from dir, clears the keys
// and runs the title menu until "Exit". Throws PlatformError when a step fails and
// WindowClosed when the window is closed.
void FormLoad(Session& s, const std::filesystem::path& dir);

// The title menu, built afresh every time it is shown; returns when "Exit" is chosen.
void Starter(Session& s, const std::filesystem::path& dir);

}  // namespace pm
