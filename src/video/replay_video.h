#pragma once
// A replay as a video file: every frame it shows, one per 50 ms, scaled by a whole number with
// sharp pixels, and the game's sounds in step, mixed offline by the game's own mixer.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pm {

class Files;
struct Record;

struct ReplayVideoOptions {
  int scale = 2;  // video pixels per picture pixel, each way
  // Where the game's sounds are found, in order (SoundFolders).
  std::vector<std::filesystem::path> soundFolders;
  // Told the frames done and the frames in all after every frame; returning false stops the
  // video, which is then not written.
  std::function<bool(int done, int total)> progress;
};

// The scales a video may have: 360 x 360 pictures at scale 1, 2880 x 2880 at 8.
constexpr int kVideoScaleMin = 1;
constexpr int kVideoScaleMax = 8;

// Writes record to out, in the container out's extension names (.mp4, .webm or .mkv). The
// file appears at out only once it is complete; on failure nothing is left there and error
// holds one line saying why.
bool WriteReplayVideo(Files& files, const Record& record, const std::filesystem::path& out,
                      const ReplayVideoOptions& options, std::string& error);

}  // namespace pm
