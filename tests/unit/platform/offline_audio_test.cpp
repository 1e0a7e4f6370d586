// Sounds mixed by hand: the samples of the file as the audio device would get them, from where
// Play starts them, under the mixer's voice rules.
#include "platform/headless/offline_audio.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/sound_file.h"
#include "support/wav_file.h"

namespace pm {
namespace {

using testing::WavFile;

TEST(OfflineAudio, MixesTheConvertedSoundFromWherePlayStartsIt) {
  constexpr int kFrames = 441;  // 10 ms at 44.1 kHz, the mix's rate: no resampling
  const WavFile wav("pelmarrow-offline-", kFrames, 44100);
  OfflineAudio audio(SystemFiles(), 44100, 1);
  std::unique_ptr<Sound> sound = audio.LoadWav(wav.path);
  std::vector<int16_t> out;
  audio.Mix(100, out);
  sound->Play();
  audio.Mix(300, out);
  sound->Play();  // still playing: it goes on
  audio.Mix(300, out);
  ASSERT_EQ(out.size(), 700u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0) << i;
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(out[static_cast<size_t>(100 + i)], WavFile::Sample(i)) << i;
  for (size_t i = 100 + kFrames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "ended and stopped at " << i;

  // A rewind to the middle of the file's bytes plays its second half; the other channel
  // count gets each sample on both.
  OfflineAudio stereo(SystemFiles(), 44100, 2);
  std::unique_ptr<Sound> again = stereo.LoadWav(wav.path);
  again->SetCurrentPosition(kFrames);  // bytes: half of the 16-bit samples
  again->Play();
  std::vector<int16_t> both;
  stereo.Mix(kFrames, both);
  for (int i = 0; i < kFrames / 2; ++i) {
    ASSERT_NEAR(both[2 * static_cast<size_t>(i)], WavFile::Sample(kFrames / 2 + i), 1) << i;
    ASSERT_EQ(both[2 * static_cast<size_t>(i)], both[2 * static_cast<size_t>(i) + 1]) << i;
  }
  EXPECT_THROW(stereo.LoadWav("no-such-folder/S1.wav"), PlatformError);
}

}  // namespace
}  // namespace pm
