#pragma once
// Watching a replay file in the window, with the playback of the ranking view: from the
// command line (`pelmarrow --watch FILE`, a file opened from the desktop) or a file dropped on
// the window.
#include <array>
#include <filesystem>
#include <string>

namespace pm {

class Session;
struct Record;

// The speeds the keys 1 to 4 choose: the frame period is divided, the frames stay as they are.
constexpr std::array<int, 4> kWatchSpeeds = {1, 2, 4, 8};

// The window's caption while name is watched: "2x - Rank0.Replay - Pelmarrow", and while
// paused "PAUSED at frame 1234 of 3599 - 2x - Rank0.Replay - Pelmarrow". The speed and the
// pause are told there, never drawn into the game's picture.
std::string WatchCaption(const std::string& name, int speed, bool paused, int frame);

// Plays record, loaded from file, in the window at 1x until it ends or Escape is pressed.
// Space pauses and resumes; while paused, Right shows the next frame; 1, 2, 3 and 4 set the
// speed to 1x, 2x, 4x and 8x. A replay file dropped on the window is watched in its place from
// its start; one that is no replay is named on standard error and the watching goes on. The
// caption tells the speed and the pause and is given back at the end. Throws WindowClosed
// when the window is closed.
void WatchReplay(Session& s, const Record& record, const std::filesystem::path& file);

}  // namespace pm
