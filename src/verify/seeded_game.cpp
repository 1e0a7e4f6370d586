#include "verify/seeded_game.h"

#include <memory>

#include "game/frame_loop.h"
#include "game/playback.h"
#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "present/screen.h"
#include "rules/block_supply.h"
#include "rules/record.h"

namespace pm {

namespace {

// The frame's index in a record's actions: the TimeLeft it was played with.
size_t ActionIndex(size_t frame) { return static_cast<size_t>(kGameFrames) - frame; }

bool IsActionCode(uint8_t code) {
  return code <= kActionRotateColumnDown || code == kActionRotateMode;
}

// A live game's colours, chosen from the random source as the live game chooses them, and its
// actions taken from the list rather than the keys. The live game records each frame's action
// as it takes it; here the whole list is in the record from the start, which the frames read
// in the same order.
class DealtDriver final : public FrameDriver {
 public:
  DealtDriver(Session& s, const std::vector<uint8_t>& actions) : blocks_(s.random, s.record), actions_(actions) {}
  void StartBoard(Session& s) override {
    s.record.BlockCount = 0;
    FillBoard(s.board, s.record, s.random);
    s.record.ReplayData.fill(0);
    for (size_t f = 0; f < actions_.size(); ++f) s.record.ReplayData[ActionIndex(f)] = actions_[f];
  }
  void TakeAction(Session& s) override { TakeRecordedAction(s); }
  bool RotateModeShown(const Session&) const override { return false; }  // nothing is drawn
  BlockSource& Blocks() override { return blocks_; }

 private:
  ChosenBlocks blocks_;
  const std::vector<uint8_t>& actions_;
};

}  // namespace

std::vector<uint8_t> FrameActions(const Record& record) {
  std::vector<uint8_t> actions(kGameFrames);
  for (size_t f = 0; f < actions.size(); ++f) actions[f] = record.ReplayData[ActionIndex(f)];
  return actions;
}

bool PlaySeededGame(const SeededGame& game, const std::function<void(const Session&)>& done, std::string& error) {
  if (game.actions.size() > static_cast<size_t>(kGameFrames)) {
    error = std::to_string(game.actions.size()) + " actions, more than the " + std::to_string(kGameFrames) +
            " frames of a game";
    return false;
  }
  for (size_t f = 0; f < game.actions.size(); ++f) {
    if (!IsActionCode(game.actions[f])) {
      error = "frame " + std::to_string(f + 1) + " has the action code " + std::to_string(game.actions[f]) +
              ", which no game records";
      return false;
    }
  }
  HeadlessPlatform platform(0, kClientWidth, kClientHeight);
  Session s(platform);
  s.DoEvents();  // shown: the cell size is the game's, as the live game's
  DealtDriver driver(s, game.actions);
  StartGame(s, game.seed, driver);
  RunFrames(s, driver, FrameOptions{.draw = false, .pace = false});
  s.scoring.Score += s.scoring.PendingScore;
  if (done) done(s);
  return true;
}

}  // namespace pm
