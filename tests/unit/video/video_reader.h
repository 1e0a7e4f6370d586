#pragma once
// Reads a video file back for tests: its stream properties, the time of every picture,
// chosen pictures as packed RGB, and the whole soundtrack as interleaved float samples.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pm {

struct DecodedVideo {
  // Each picture's presentation time in microseconds, in display order.
  std::vector<int64_t> pictureTimes;
  // The pictures asked for, by index: width x height x 3 bytes, R G B.
  std::map<int, std::vector<uint8_t>> pictures;
  // The soundtrack on the pictures' clock: sample 0 plays with picture 0. Interleaved,
  // channels() samples a frame, -1..1.
  std::vector<float> sound;
};

class VideoReader {
 public:
  // nullptr and a one-line error when the file cannot be opened or has no video stream.
  static std::unique_ptr<VideoReader> Open(const std::filesystem::path& file, std::string& error);

  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;
  ~VideoReader();

  std::string VideoCodec() const;  // e.g. "h264"
  std::string AudioCodec() const;  // empty without a sound stream
  int Width() const;
  int Height() const;
  double FramesPerSecond() const;  // as the container states it
  double DurationSeconds() const;  // of the whole file, as the container states it
  int SampleRate() const;          // 0 without a sound stream
  int Channels() const;

  // Decodes the whole file (once for each reader), keeping the pictures whose indices are in `keep`.
  bool Decode(const std::vector<int>& keep, DecodedVideo& out, std::string& error);

 private:
  struct State;
  explicit VideoReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pm
