#pragma once
// Watching a replay file in the window, with the playback of the ranking view: from the
// command line (`pelmarrow --watch FILE`, a file opened from the desktop, or the address of a
// game's replay on a world ranking server) or a file dropped on the window.
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

class Files;
class Session;
struct Record;

// The speeds the keys 1 to 4 choose: the frame period is divided, the frames stay as they are.
constexpr std::array<int, 4> kWatchSpeeds = {1, 2, 4, 8};

// The window's caption while name is watched: "2x - Rank0.Replay - Pelmarrow", and while
// paused "PAUSED at frame 1234 of 3599 - 2x - Rank0.Replay - Pelmarrow". The speed and the
// pause are told there, never drawn into the game's picture.
std::string WatchCaption(const std::string& name, int speed, bool paused, int frame);
// The same, shorter, for the margin beside the picture where the window has one (a full
// screen hides the caption): "2x", and while paused "2x", "||" (the pause sign) and the frame,
// "1234", one below the other.
std::vector<std::string> WatchMarginLines(int speed, bool paused, int frame);

// Plays record, loaded from file, in the window at 1x until it ends or Escape is pressed.
// Space pauses and resumes; while paused, Right shows the next frame; 1, 2, 3 and 4 set the
// speed to 1x, 2x, 4x and 8x. A replay file dropped on the window is watched in its place from
// its start; one that is no replay is named on standard error and the watching goes on. The
// caption tells the speed and the pause, and so does the margin beside the picture where the
// window has one; the caption is given back and the margin blacked out at the end. Throws
// WindowClosed when the window is closed.
void WatchReplay(Session& s, const Record& record, const std::filesystem::path& file);
// The same for a replay that came from elsewhere, called name in the caption.
void WatchReplayNamed(Session& s, const Record& record, const std::string& name);

// The longest a replay's download from the command line may take.
constexpr std::chrono::milliseconds kWatchDownloadTimeout{10000};

// Whether what --watch names is an address (http:// or https://) rather than a file.
bool IsReplayAddress(std::string_view given);

// Reads the replay --watch names into record: a file as LoadGivenReplay reads it, an address
// downloaded within kWatchDownloadTimeout. Sets name to what the caption calls it and returns
// empty, or returns one line saying why it cannot be watched (record unchanged).
std::string LoadWatchedReplay(Files& files, const std::filesystem::path& given, Record& record, std::string& name);

}  // namespace pm
