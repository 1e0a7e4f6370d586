#pragma once
// A replay as a video file: every frame it shows, one per 50 ms, scaled by a whole number with
// sharp pixels, and the game's sounds in step, mixed offline by the game's own mixer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rules/record.h"

namespace pm {

class Files;
struct Record;

struct ReplayVideoOptions {
  int scale = 2;  // video pixels per picture pixel, each way
  // Where the game's sounds are found, in order (SoundFolders).
  std::vector<std::filesystem::path> soundFolders;
  // The most bytes the file may have; 0 for the container's own bound (10 MB for an .mp4, none
  // for the others). A video whose constant quality comes out larger is encoded again at the
  // bit rate that fits; one that still cannot fit is not written.
  int64_t maxBytes = 0;
  // The frames written, from the first: a whole game by default, fewer for a short clip.
  int frames = kShownFrames;
  // Told the frames done and the frames in all after every frame; returning false stops the
  // video, which is then not written.
  std::function<bool(int done, int total)> progress;
};

// The scales a video may have: 360 x 360 pictures at scale 1, 2880 x 2880 at 8.
constexpr int kVideoScaleMin = 1;
constexpr int kVideoScaleMax = 8;

// The bounds a file's size may be given, in bytes: below a megabyte a whole game's pictures
// would be a smear and its sound alone may not fit; above a terabyte is no bound at all.
constexpr int64_t kVideoMaxBytesMin = 1'000'000;
constexpr int64_t kVideoMaxBytesMax = 1'000'000'000'000;

// Writes record to out, in the container out's extension names (.mp4, .webm or .mkv). The
// file appears at out only once it is complete; on failure nothing is left there and error
// holds one line saying why.
bool WriteReplayVideo(Files& files, const Record& record, const std::filesystem::path& out,
                      const ReplayVideoOptions& options, std::string& error);

}  // namespace pm
