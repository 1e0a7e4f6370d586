/*
 * Writes the file whole in its constructor and deletes it in its destructor, so a test must keep
 * the object alive for as long as it reads path.
 */
#pragma once
// A short 16-bit mono WAV file for a test, removed again at the end. Its samples are Sample(i).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace pm::testing {

struct WavFile {
  // A sawtooth from -10000 to 9600 that repeats every 50 frames: 441 Hz at the default rate.
  static int16_t Sample(int i) { return static_cast<int16_t>((i % 50) * 400 - 10000); }
  explicit WavFile(const std::string& name, int frames = 2205, uint32_t rate = 22050) {
    path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".wav");
    std::string d = "RIFF";
    const auto put = [&d](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The RIFF size leaves out the file's first 8 bytes: 36 of header and 2 per frame, 4446 by
    // default.
    put(36 + static_cast<uint32_t>(frames) * 2, 4);
    d += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    d += "data";
    put(static_cast<uint32_t>(frames) * 2, 4);
    for (int i = 0; i < frames; ++i) put(static_cast<uint16_t>(Sample(i)), 2);
    std::ofstream(path, std::ios::binary) << d;
  }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  ~WavFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

}  // namespace pm::testing
