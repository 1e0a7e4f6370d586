// Headless playback starts every sound in the frame the live game started it.
#include "verify/replay_check.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "game/game_sounds.h"
#include "game/session.h"
#include "support/scripted_play.h"

namespace pm {
namespace {

// Notes each start of a sound with the frame it happens in.
class NotedSound final : public Sound {
 public:
  // Keeps a reference to the frame counter, not its value, so Play notes the frame current at the
  // time of the call. The counter and the log must outlive the sound.
  NotedSound(const char* file, const int& frame, std::vector<SoundStart>& log)
      : file_(file), frame_(frame), log_(log) {}
  void Play() override { log_.push_back(SoundStart{frame_, file_}); }
  // Moving the position is not a start, so it leaves no entry.
  void SetCurrentPosition(uint32_t /*position*/) override {}

 private:
  const char* file_;
  const int& frame_;
  std::vector<SoundStart>& log_;
};

TEST(PlaybackSounds, StartInTheFramesTheGameStartedThem) {
  std::vector<SoundStart> live;
  // Goes up with each onFrame call, so a sound played before the first call is noted in frame 1.
  int frame = 1;
  const testing::PlayedGame game =
      testing::Play(31, testing::PlayOptions{.botSeed = 31,
                                             .onFrame = [&](const Session&) { ++frame; },
                                             .beforeGame =
                                                 [&](Session& s) {
                                                   for (const GameSound& g : kGameSounds)
                                                     s.dev.*g.sound = std::make_unique<NotedSound>(g.file, frame, live);
                                                 }});
  std::vector<SoundStart> played;
  PlayBackHeadless(game.record, nullptr, {}, {}, PlaybackSounds{.starts = &played});
  // Compares order as well as frames and files, so two sounds swapped within one frame would fail
  // too.
  EXPECT_EQ(played, live);
  std::map<std::string, int> kinds;
  // Two empty lists would also be equal; the counts below make sure that each kind of sound was
  // really compared.
  for (const SoundStart& s : played) ++kinds[s.file];
  EXPECT_GT(kinds["S1.wav"], 0) << "clears";
  EXPECT_GT(kinds["S2.wav"], 0) << "rotations";
  EXPECT_GT(kinds["S3.wav"], 0) << "moves";
}

}  // namespace
}  // namespace pm
