#pragma once
// Sound files as every mixer takes them: a WAV file read through the game's files, checked
// against the sound limits, and converted to the mixer's rate, channels and 16-bit samples.
// The audio device and the offline soundtrack of a video both load their sounds here, so they
// hear the same samples.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pm {

class Files;

// The limits of a sound file: a few seconds are plenty for the game's three sounds, and a
// longer or larger one is refused rather than converted into hundreds of megabytes.
constexpr size_t kSoundFileLimit = 16 * 1024 * 1024;
constexpr double kSoundSecondsLimit = 10.0;
constexpr int kSoundRateMin = 1000;
constexpr int kSoundRateMax = 384000;

// The wave data of a WAV file as the file holds it.
struct WavData {
  uint16_t format = 0;  // SDL's audio format code of the samples
  int channels = 0;
  int rate = 0;
  std::vector<uint8_t> bytes;
};

// Reads file (a regular file only, never more than the limit) and checks it against the
// limits. Throws PlatformError naming the file and saying why it cannot be played.
WavData ReadSoundFile(Files& files, const std::filesystem::path& file);

// The whole of the wave data as interleaved 16-bit samples of `channels` at `rate`. Throws
// PlatformError naming the file when it cannot be converted.
std::vector<int16_t> ConvertSound(const std::filesystem::path& file, const WavData& wav, int rate, int channels);

// The frame of a converted sound that a position in the file's own bytes stands for: sound
// positions are given in bytes of the file's data, the voice holds it converted.
size_t ConvertedFrameAt(uint32_t position, size_t frames, size_t sourceBytes);

}  // namespace pm
