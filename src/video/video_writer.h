#pragma once
// Writes a replay's pictures and sound to a video file through FFmpeg's libraries. The
// container follows the file name: .mp4 (H.264 and AAC), .webm (VP9 and Opus), .mkv (H.264
// and Opus). The file appears at its path only when Finish succeeds.
//
// Feed it in playing order: each picture and the sound that goes with it, in any sizes. The
// muxer waits for both streams before it writes, so the file is interleaved whatever the order.
// Call it from one thread; it encodes the pictures and the sound on threads of their own.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pm {

class Files;

struct VideoFormat {
  int width = 0;  // of the video, after scaling; even
  int height = 0;
  int framesPerSecond = 20;
  int sampleRate = 44100;  // of the sound handed to AddSound
  int channels = 2;        // 1 or 2
  // The most bytes the file may have, 0 for no bound: a file that comes out larger is never
  // put in place (Finish fails, and TooLarge says why).
  int64_t maxBytes = 0;
  // The pictures' constant rate factor (higher is smaller and coarser), 0 for the one chosen for
  // the game's pictures (Container::quality): what a video is encoded at again when it came out
  // over its bound.
  double pictureQuality = 0;
};

// What a finished file holds: its bytes, and those of each stream's packets (the rest is the
// container's own).
struct VideoBytes {
  int64_t file = 0;
  int64_t pictures = 0;
  int64_t sound = 0;
};

class VideoWriter {
 public:
  // Opens a new file for `out`, written under a temporary name beside it through files. nullptr
  // and a one-line error when the extension is not .mp4, .webm or .mkv, the format is
  // unusable, an encoder is missing, or the file cannot be created.
  static std::unique_ptr<VideoWriter> Create(Files& files, const std::filesystem::path& out, const VideoFormat& format,
                                             std::string& error);

  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;
  // Without a successful Finish, removes the temporary file: nothing is left at `out`.
  ~VideoWriter();

  // One picture of width x height words 0x00BBGGRR (in memory R, G, B, 0), `stride` words a
  // row. It is scaled by the whole number format.width / width (the same for the height) with
  // nearest-neighbour sampling while it is converted. Picture k is shown at k / fps seconds.
  bool AddPicture(const uint32_t* pixels, int width, int height, int stride, std::string& error);

  // `frames` frames of interleaved 16-bit samples at format.sampleRate and format.channels,
  // following on from the sound before; the first sample plays at 0 s.
  bool AddSound(const int16_t* samples, size_t frames, std::string& error);

  // Flushes both encoders, writes the trailer and moves the file into place at `out`; a file
  // over format.maxBytes is removed instead.
  bool Finish(std::string& error);

  // Whether Finish failed only because the file came out over format.maxBytes.
  bool TooLarge() const;
  // The bytes written, once the encoders are flushed (also when the file was too large).
  VideoBytes Written() const;

 private:
  struct State;
  explicit VideoWriter(std::unique_ptr<State> state);
  bool Fail(std::string& error, std::string message);

  std::unique_ptr<State> state_;
};

}  // namespace pm
