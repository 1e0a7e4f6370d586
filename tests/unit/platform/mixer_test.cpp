#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm {
namespace {

std::vector<int16_t> Mix(Mixer& m, size_t frames) {
  std::vector<int16_t> out(frames * static_cast<size_t>(m.Channels()), 12345);
  m.Mix(out.data(), frames);
  return out;
}

using Samples = std::vector<int16_t>;

TEST(Mixer, PlaysFromItsPositionAndLetsAPlayingVoiceGoOn) {
  Mixer m(1);
  const auto v = m.Add({100, 200, 300, 400});
  EXPECT_EQ(Mix(m, 2), (Samples{0, 0}));  // loaded stopped: silence
  m.Play(v);
  EXPECT_EQ(Mix(m, 2), (Samples{100, 200}));
  m.Play(v);  // already playing: no restart
  EXPECT_EQ(Mix(m, 1), (Samples{300}));
  EXPECT_TRUE(m.Playing(v));
  EXPECT_EQ(m.Position(v), 3u);
}

TEST(Mixer, ReachingTheEndStopsAndReturnsToTheStart) {
  Mixer m(1);
  const auto v = m.Add({100, 200, 300});
  m.Play(v);
  EXPECT_EQ(Mix(m, 5), (Samples{100, 200, 300, 0, 0}));
  EXPECT_FALSE(m.Playing(v));
  EXPECT_EQ(m.Position(v), 0u);
  m.Play(v);  // so the next play sounds it whole again
  EXPECT_EQ(Mix(m, 3), (Samples{100, 200, 300}));
  EXPECT_FALSE(m.Playing(v));  // ending exactly with the buffer counts as the end
}

TEST(Mixer, RewindRestartsAPlayingVoiceAndDoesNotStartAStoppedOne) {
  Mixer m(1);
  const auto v = m.Add({1, 2, 3, 4});
  m.Play(v);
  Mix(m, 3);
  m.SetPosition(v, 0);
  EXPECT_EQ(Mix(m, 2), (Samples{1, 2}));
  m.SetPosition(v, 99);  // past the end: clamped, and the voice ends at the next mix
  EXPECT_EQ(Mix(m, 1), (Samples{0}));
  EXPECT_FALSE(m.Playing(v));
  m.SetPosition(v, 2);
  EXPECT_FALSE(m.Playing(v));
  EXPECT_EQ(Mix(m, 1), (Samples{0}));
  m.Play(v);
  EXPECT_EQ(Mix(m, 2), (Samples{3, 4}));
}

TEST(Mixer, SumsVoicesAndClampsOnlyTheTotal) {
  Mixer m(1);
  const auto a = m.Add({30000, -30000, 20000, 1000});
  const auto b = m.Add({10000, -10000, 20000, 1000});
  const auto c = m.Add({0, 0, -20000, 1000});
  m.Play(a);
  m.Play(b);
  m.Play(c);
  // 20000 + 20000 - 20000 is 20000: a clamp after each addition would give 12767.
  EXPECT_EQ(Mix(m, 4), (Samples{32767, -32768, 20000, 3000}));
}

TEST(Mixer, CountsInFramesOfInterleavedChannels) {
  Mixer m(2);
  const auto v = m.Add({1, -1, 2, -2, 3});  // the half frame at the end is dropped
  EXPECT_EQ(m.Frames(v), 2u);
  m.Play(v);
  EXPECT_EQ(Mix(m, 1), (Samples{1, -1}));
  EXPECT_EQ(m.Position(v), 1u);
  EXPECT_EQ(Mix(m, 2), (Samples{2, -2, 0, 0}));
}

TEST(Mixer, RemovedVoicesFallSilentAndTheirIdsAreReused) {
  Mixer m(1);
  const auto a = m.Add({5, 5});
  const auto b = m.Add({7, 7});
  m.Play(a);
  m.Play(b);
  m.Remove(a);
  EXPECT_EQ(Mix(m, 1), (Samples{7}));
  m.Play(a);  // a stale id does nothing
  EXPECT_EQ(m.Add({9}), a);
  EXPECT_FALSE(m.Playing(a));
}

}  // namespace
}  // namespace pm
