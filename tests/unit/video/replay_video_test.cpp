// A whole replay turned into a video by the replay checker, .mp4 and .webm, each decoded once
// with libavformat: every frame at 20 a second, a frame's picture against the checker's
// picture of it, and the sound against the offline mix, which itself must start a voice for
// each sound the replay starts as the voice rules let it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "game/game_sounds.h"
#include "platform/files.h"
#include "platform/mixer.h"
#include "platform/sdl/sound_file.h"
#include "store/replay_file.h"
#include "support/command_outcome.h"
#include "support/temp_folder.h"
#include "video/replay_video.h"
#include "video/soundtrack.h"
#include "video_reader.h"

namespace pm {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(PELMARROW_SOURCE_DIR) / "tests" / "golden";
// The replay made into videos: sounds of all three kinds in its first half, none in its second.
const fs::path kReplay = kGolden / "idle_second_half.Replay";
const std::vector<fs::path> kSoundFolders = {PELMARROW_BINARY_DIR};
constexpr int kScale = 2;  // the checker's default
constexpr int kFrame = 1234;

using Outcome = testing::CommandOutcome;

// The replay checker with a data folder of its own, so only the game's sounds are found.
Outcome Checker(const fs::path& home, const std::string& args) {
  return testing::RunCommand("PELMARROW_HOME='" + home.string() + "' '" + PELMARROW_BINARY_DIR + "/pelmarrow-replay' " +
                             args + " 2>&1");
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A PNG file's pixels as 8-bit RGB.
std::vector<uint8_t> PngPixels(const fs::path& file, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

// Peak signal-to-noise ratio of a decoded picture against a picture scaled by `scale` with
// nearest neighbour, both RGB.
double Psnr(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& picture, int width, int scale) {
  const int side = width * scale;
  double squares = 0.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double d = decoded[(static_cast<size_t>(y) * side + x) * 3 + c] -
                         picture[(static_cast<size_t>(y / scale) * width + x / scale) * 3 + c];
        squares += d * d;
      }
    }
  }
  const double mse = squares / (3.0 * side * side);
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The offline mix the video's sound is made from, and the sounds the replay starts.
struct OfflineMix {
  int channels = 0;
  std::vector<int16_t> samples;  // kMixRate, `channels` interleaved
  std::vector<SoundStart> starts;
};

OfflineMix Mix(const fs::path& replay) {
  {
    OfflineMix m;
    Record record;
    EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, replay), "");
    m.channels = SoundtrackChannels(kSoundFolders);
    PlayBackWithSound(
        record, nullptr, kSoundFolders, m.channels,
        [&](int, const Session&, std::span<const int16_t> sound) {
          m.samples.insert(m.samples.end(), sound.begin(), sound.end());
        },
        &m.starts);
    return m;
  }
}

// Loudness of a sound in 1 ms steps: the largest magnitude in each step, on a scale of 0..1.
std::vector<double> PeaksPerMs(const std::vector<float>& sound, int channels, int rate) {
  std::vector<double> peaks;
  const size_t ch = static_cast<size_t>(channels), frames = sound.size() / ch;
  const auto frameAt = [rate](size_t ms) { return ms * static_cast<size_t>(rate) / 1000; };
  for (size_t ms = 0; frameAt(ms + 1) <= frames; ++ms) {
    double peak = 0.0;
    for (size_t i = frameAt(ms) * ch; i < frameAt(ms + 1) * ch; ++i) peak = std::max(peak, std::fabs(double{sound[i]}));
    peaks.push_back(peak);
  }
  return peaks;
}

// One container, written once by the checker and decoded once.
struct Decoded {
  Outcome written;
  std::string videoCodec, audioCodec;
  int width = 0, height = 0, sampleRate = 0, channels = 0;
  double framesPerSecond = 0;
  DecodedVideo video;
  std::vector<uint8_t> checkerFrame;  // --frame kFrame's picture
  int checkerWidth = 0, checkerHeight = 0;
};

struct Container {
  const char* extension;
  const char* videoCodec;
  const char* audioCodec;
};
void PrintTo(const Container& c, std::ostream* os) { *os << c.extension; }

// Writes the replay to a video of the container with the checker, and decodes it.
Decoded WriteAndDecode(const Container& container) {
  Decoded d;
  {
    const std::string extension = container.extension;
    testing::TempFolder dir;
    const fs::path out = dir.path() / ("replay" + extension);
    d.written = Checker(dir.path(), "--video " + Quoted(out) + " " + Quoted(kReplay));
    const Outcome frame = Checker(dir.path(), "--frame " + std::to_string(kFrame) + " --png " +
                                                  Quoted(dir.path() / "frame.png") + " " + Quoted(kReplay));
    EXPECT_EQ(frame.status, 0) << frame.out;
    d.checkerFrame = PngPixels(dir.path() / "frame.png", d.checkerWidth, d.checkerHeight);
    std::string error;
    const std::unique_ptr<VideoReader> reader = VideoReader::Open(out, error);
    if (!reader) {
      ADD_FAILURE() << error;
      return d;
    }
    d.videoCodec = reader->VideoCodec();
    d.audioCodec = reader->AudioCodec();
    d.width = reader->Width();
    d.height = reader->Height();
    d.sampleRate = reader->SampleRate();
    d.channels = reader->Channels();
    d.framesPerSecond = reader->FramesPerSecond();
    EXPECT_TRUE(reader->Decode({kFrame - 1}, d.video, error)) << error;
  }
  return d;
}

void CheckFrames(const Container& container, const Decoded& d) {
  SCOPED_TRACE("every shown frame, twenty a second");
  EXPECT_EQ(d.written.status, 0) << d.written.out;
  EXPECT_EQ(d.written.out, "") << "no progress bar without a terminal";
  EXPECT_EQ(d.videoCodec, container.videoCodec);
  EXPECT_EQ(d.audioCodec, container.audioCodec);
  EXPECT_EQ(d.width, 360 * kScale);
  EXPECT_EQ(d.height, 360 * kScale);
  EXPECT_DOUBLE_EQ(d.framesPerSecond, 20.0);
  const std::vector<int64_t>& times = d.video.pictureTimes;
  ASSERT_EQ(times.size(), size_t{kShownFrames});
  int wrong = 0;
  for (size_t k = 0; k < times.size(); ++k)
    if (times[k] != static_cast<int64_t>(k) * 50000 && ++wrong <= 3)
      ADD_FAILURE() << "picture " << k << " at " << times[k] << " us";
  EXPECT_EQ(wrong, 0) << "pictures off their 50 ms steps";
}

void CheckPicture(const Container& container, const Decoded& d) {
  SCOPED_TRACE("a frame is the checker's picture of it, scaled");
  ASSERT_TRUE(d.video.pictures.contains(kFrame - 1));
  ASSERT_EQ(d.checkerWidth, 360);
  ASSERT_EQ(d.checkerHeight, 360);
  const double psnr = Psnr(d.video.pictures.at(kFrame - 1), d.checkerFrame, d.checkerWidth, kScale);
  std::printf("%s frame %d: PSNR %.1f dB\n", container.extension, kFrame, psnr);
  EXPECT_GE(psnr, 35.0);
}

// Where the offline mix sounds, the decoded sound is heard within 10 ms; where the mix is
// silent for 25 ms either way, so is the decoded sound. 25 ms is about one frame of the sound
// codecs (1024 samples of AAC at 44.1 kHz): at a chat video's bit rate a sound cut off short
// leaves the rest of its frame a faint echo (-35 dB, under the sound it follows).
void CheckSound(const Container& container, const Decoded& d) {
  SCOPED_TRACE("sound where the mix sounds, silence elsewhere");
  const OfflineMix mix = Mix(kReplay);
  ASSERT_GT(d.sampleRate, 0);
  std::vector<float> mixed(mix.samples.begin(), mix.samples.end());
  for (float& v : mixed) v /= 32768.0f;
  const std::vector<double> want = PeaksPerMs(mixed, mix.channels, kMixRate);
  const std::vector<double> got = PeaksPerMs(d.video.sound, d.channels, d.sampleRate);
  ASSERT_EQ(want.size(), size_t{kShownFrames} * 50);
  EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), 30.0) << "ms of sound";
  constexpr int kWithin = 10;      // ms
  constexpr int kQuietWithin = 25;  // ms
  constexpr double kLoud = 0.05;   // a sound's peaks are well above this
  constexpr double kQuiet = 0.01;  // -40 dB: no more than the codec's noise around a sound
  const auto around = [](const std::vector<double>& level, int ms, int within, auto&& test) {
    for (int t = std::max(0, ms - within); t <= ms + within && t < static_cast<int>(level.size()); ++t)
      if (test(level[static_cast<size_t>(t)])) return true;
    return false;
  };
  int loud = 0, unheard = 0, silent = 0, noisy = 0;
  double loudestSilence = 0.0;
  for (int ms = 0; ms < static_cast<int>(want.size()); ++ms) {
    if (want[static_cast<size_t>(ms)] > kLoud) {
      ++loud;
      if (!around(got, ms, kWithin, [](double v) { return v > kLoud / 2; }) && ++unheard <= 3)
        ADD_FAILURE() << "the mix sounds at " << ms << " ms, the video does not";
    } else if (!around(want, ms, kQuietWithin, [](double v) { return v > 0.0; })) {
      ++silent;
      if (ms < static_cast<int>(got.size())) loudestSilence = std::max(loudestSilence, got[static_cast<size_t>(ms)]);
      if (ms < static_cast<int>(got.size()) && got[static_cast<size_t>(ms)] > kQuiet && ++noisy <= 3)
        ADD_FAILURE() << "the mix is silent at " << ms << " ms, the video has " << got[static_cast<size_t>(ms)];
    }
  }
  std::printf("%s: %d ms of sound, %d ms of silence (its loudest peak %.4f)\n", container.extension, loud, silent,
              loudestSilence);
  EXPECT_GT(loud, 1000);
  EXPECT_GT(silent, 60000) << "the second half is silent";
  EXPECT_EQ(unheard, 0);
  EXPECT_EQ(noisy, 0);
}

// One test for each container, so that each is written and decoded once.
class WholeReplay : public ::testing::TestWithParam<Container> {};

TEST_P(WholeReplay, DecodesToEveryFrameAndTheSoundInStep) {
#ifdef PELMARROW_SANITIZED_BUILD
  // Nearly all the work of a whole video is FFmpeg's, which the sanitizers do not see; the
  // release build's run of this test is the one that counts, and twice would only cost time.
  GTEST_SKIP() << "whole videos are made and decoded by the release build's tests";
#endif
  const Decoded d = WriteAndDecode(GetParam());
  ASSERT_FALSE(HasFailure());
  CheckFrames(GetParam(), d);
  CheckPicture(GetParam(), d);
  CheckSound(GetParam(), d);
}

INSTANTIATE_TEST_SUITE_P(Containers, WholeReplay,
                         ::testing::Values(Container{".mp4", "h264", "aac"}, Container{".webm", "vp9", "opus"}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// A bound on a clip's bytes: one whose constant quality comes out over it is encoded again and
// fits, with every picture and its sound; one that no bit rate can meet writes nothing. Each
// container is bounded at 60% of what it comes to unbounded.
TEST(ReplayVideoBound, AVideoOverItsBoundIsEncodedAgainToFitOrNotWritten) {
  Record record;
  ASSERT_EQ(LoadGivenReplay(SystemFiles(), record, kReplay), "");
  constexpr int kFrames = 60;  // 3 s with sounds of all three kinds
  for (const char* extension : {".mp4", ".webm"}) {
    SCOPED_TRACE(extension);
    testing::TempFolder dir;
    ReplayVideoOptions options;
    options.soundFolders = kSoundFolders;
    options.frames = kFrames;
    std::string error;
    const fs::path free = dir.path() / (std::string("free") + extension);
    ASSERT_TRUE(WriteReplayVideo(SystemFiles(), record, free, options, error)) << error;
    const int64_t unbounded = static_cast<int64_t>(fs::file_size(free));

    options.maxBytes = unbounded * 6 / 10;
    const fs::path bounded = dir.path() / (std::string("bounded") + extension);
    ASSERT_TRUE(WriteReplayVideo(SystemFiles(), record, bounded, options, error)) << error;
    const int64_t size = static_cast<int64_t>(fs::file_size(bounded));
    std::printf("%s, %d frames: %lld bytes, %lld within a bound of %lld\n", extension, kFrames,
                static_cast<long long>(unbounded), static_cast<long long>(size),
                static_cast<long long>(options.maxBytes));
    EXPECT_LE(size, options.maxBytes);
    EXPECT_GT(size, options.maxBytes / 2) << "the bit rate that fits, not far below it";
    const std::unique_ptr<VideoReader> reader = VideoReader::Open(bounded, error);
    ASSERT_TRUE(reader) << error;
    DecodedVideo decoded;
    ASSERT_TRUE(reader->Decode({}, decoded, error)) << error;
    EXPECT_EQ(decoded.pictureTimes.size(), size_t{kFrames});
    EXPECT_NEAR(static_cast<double>(decoded.sound.size()) / reader->Channels() / reader->SampleRate(),
                kFrames * kFrameMs / 1000.0, 0.05)
        << "seconds of sound";

    // The sound alone is more than this.
    options.maxBytes = 4000;
    EXPECT_FALSE(WriteReplayVideo(SystemFiles(), record, dir.path() / (std::string("tiny") + extension), options,
                                  error));
    EXPECT_NE(error.find("cannot fit the video in 0.0 MB"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{free.filename().string(), bounded.filename().string()}));
  }
}

// The mix is what the voice rules make of the sounds the replay starts: each voice sounds from
// (n - 1) x 50 ms for a start in frame n, from its beginning for a rotation, and a move or a
// clear started while its voice still plays lets it go on. Built here from the list the
// checker prints and the sounds' samples, it must be the mix sample for sample. The replay has
// chains, whose clears in one frame start one voice.
TEST(OfflineMix, StartsAVoiceForEachSoundTheVoiceRulesLetSound) {
  const fs::path replay = kGolden / "long_chain.Replay";
  const OfflineMix mix = Mix(replay);
  testing::TempFolder home;
  const Outcome json = Checker(home.path(), Quoted(replay));
  ASSERT_EQ(json.status, 0) << json.out;
  std::vector<SoundStart> listed;
  const std::regex entry("\\{\"frame\":([0-9]+),\"file\":\"(S[123]\\.wav)\"\\}");
  for (auto it = std::sregex_iterator(json.out.begin(), json.out.end(), entry); it != std::sregex_iterator(); ++it)
    listed.push_back(SoundStart{std::stoi((*it)[1]), (*it)[2]});
  EXPECT_EQ(listed, mix.starts) << "the checker lists the sounds the mix was made from";
  ASSERT_GT(listed.size(), 100u);

  struct Voice {
    std::vector<int16_t> samples;  // frames of mix.channels
    size_t start = 0, end = 0;     // where it sounds, in frames of the mix
    bool fromStart = false;
  };
  std::map<std::string, Voice> voices;
  for (const GameSound& g : kGameSounds) {
    const fs::path file = FindSound(SystemFiles(), g.file, kSoundFolders);
    voices[g.file].samples = ConvertSound(file, ReadSoundFile(SystemFiles(), file), kMixRate, mix.channels);
  }
  voices["S2.wav"].fromStart = true;
  const size_t ch = static_cast<size_t>(mix.channels);
  const size_t frames = mix.samples.size() / ch;
  std::vector<int32_t> sum(mix.samples.size(), 0);
  const auto sound = [&](Voice& v) {
    for (size_t f = v.start; f < v.end && f < frames; ++f)
      for (size_t c = 0; c < ch; ++c) sum[f * ch + c] += v.samples[(f - v.start) * ch + c];
  };
  int started = 0, goneOn = 0;
  for (const SoundStart& s : listed) {
    Voice& v = voices[s.file];
    const size_t at = static_cast<size_t>(s.frame - 1) * kMixRate * kFrameMs / 1000;
    if (at >= v.end || v.fromStart) {
      // A voice cut off by its own restart sounds only up to it.
      v.end = std::min(v.end, at);
      sound(v);
      v.start = at;
      v.end = at + v.samples.size() / ch;
      ++started;
    } else {
      ++goneOn;
    }
  }
  for (auto& [name, v] : voices) sound(v);
  size_t differ = 0;
  for (size_t i = 0; i < sum.size(); ++i)
    if (mix.samples[i] != std::clamp(sum[i], -32768, 32767) && ++differ <= 3)
      ADD_FAILURE() << "sample " << i << " (" << 1000.0 * static_cast<double>(i / ch) / kMixRate << " ms): mix "
                    << mix.samples[i] << ", voices " << sum[i];
  std::printf("%zu sounds: %d voices started, %d went on\n", listed.size(), started, goneOn);
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(goneOn, 0) << "the replay should start a sound while its voice plays";
}

}  // namespace
}  // namespace pm
