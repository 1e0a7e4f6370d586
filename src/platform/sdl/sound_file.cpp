/*
 * Loading takes two steps: one reads the bytes, has SDL parse them and checks rate and length; the
 * other runs the result through an SDL audio stream into 16-bit samples. Both report failure as a
 * PlatformError built by the same helper. The last function maps a byte position in the
 * unconverted data to a converted frame.
 */
#include "platform/sdl/sound_file.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace pm {

namespace {

struct WavDeleter {
  void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};
struct StreamDeleter {
  void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};

std::string SoundError(const std::filesystem::path& file, const std::string& why) {
  return "sound file " + Utf8(file) + ": " + why;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

WavData ReadSoundFile(Files& files, const std::filesystem::path& file) {
  std::error_code ec;
  const std::optional<std::string> bytes = ReadSmallFile(files, file, kSoundFileLimit, ec);
  if (!bytes) {
    if (ec == std::errc::file_too_large)
      throw PlatformError(SoundError(
          file, "larger than " + std::to_string(kSoundFileLimit / (1024 * 1024)) + " MiB, the limit for a sound"));
    throw PlatformError(SoundError(file, ec.message()));
  }
  SDL_AudioSpec wav{};
  Uint8* raw = nullptr;
  Uint32 length = 0;
  // Cleared so that an empty message after a failed load means SDL gave no reason, not that an
  // older error is reported.
  SDL_ClearError();
  // The 1 has SDL close the memory stream itself, on failure too.
  if (SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1, &wav, &raw, &length) ==
      nullptr) {
    const std::string why = SDL_GetError();
    throw PlatformError(SoundError(file, why.empty() ? "not a WAV file this game can read" : why));
  }
  // Owns SDL's buffer from here, so the throws below free it as well; the returned data is a copy.
  const std::unique_ptr<Uint8, WavDeleter> samples(raw);
  if (wav.freq < kSoundRateMin || wav.freq > kSoundRateMax)
    throw PlatformError(SoundError(file, "a sample rate of " + std::to_string(wav.freq) + " Hz; the game plays " +
                                             std::to_string(kSoundRateMin) + " to " + std::to_string(kSoundRateMax) +
                                             " Hz"));
  const size_t frameBytes = static_cast<size_t>(SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
  // Also keeps the division below from dividing by zero.
  if (length < frameBytes || frameBytes == 0) throw PlatformError(SoundError(file, "no samples"));
  // 1764000 bytes of 16-bit stereo at 44100 Hz are 441000 frames of 4 bytes, 10.0 s, which just
  // passes.
  const double seconds = static_cast<double>(length) / static_cast<double>(frameBytes) / wav.freq;
  if (seconds > kSoundSecondsLimit)
    throw PlatformError(
        SoundError(file, Seconds(seconds) + " long; the limit for a sound is " + Seconds(kSoundSecondsLimit)));
  return WavData{wav.format, wav.channels, wav.freq, std::vector<uint8_t>(raw, raw + length)};
}

std::vector<int16_t> ConvertSound(const std::filesystem::path& file, const WavData& wav, int rate, int channels) {
  std::unique_ptr<SDL_AudioStream, StreamDeleter> stream(SDL_NewAudioStream(
      wav.format, static_cast<Uint8>(wav.channels), wav.rate, AUDIO_S16SYS, static_cast<Uint8>(channels), rate));
  // Without the flush, the stream could hold back the last samples while waiting for more input.
  if (!stream || SDL_AudioStreamPut(stream.get(), wav.bytes.data(), static_cast<int>(wav.bytes.size())) != 0 ||
      SDL_AudioStreamFlush(stream.get()) != 0)
    throw PlatformError(SoundError(file, SDL_GetError()));
  std::vector<int16_t> samples(static_cast<size_t>(SDL_AudioStreamAvailable(stream.get())) / sizeof(int16_t));
  const int got = SDL_AudioStreamGet(stream.get(), samples.data(), static_cast<int>(samples.size() * sizeof(int16_t)));
  if (got < 0) throw PlatformError(SoundError(file, SDL_GetError()));
  samples.resize(static_cast<size_t>(got) / sizeof(int16_t));
  return samples;
}

size_t ConvertedFrameAt(uint32_t position, size_t frames, size_t sourceBytes) {
  // Multiplied in 64 bits before dividing: byte 132300 of 176400 with 48000 frames gives frame
  // 36000, though the product exceeds 32 bits.
  return sourceBytes == 0 ? 0 : static_cast<size_t>(uint64_t{position} * frames / sourceBytes);
}

}  // namespace pm
