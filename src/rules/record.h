#pragma once
// The record of one game: the action of every frame and every block colour placed.
#include <array>
#include <cstdint>

namespace pm {

constexpr int kGameFrames = 3600;
constexpr int kFrameMs = 50;  // the length of a frame
// The frames a game or its replay shows: the last of them is computed but not shown.
constexpr int kShownFrames = kGameFrames - 1;
constexpr int kReplayEntries = kGameFrames + 1;  // ReplayData(0..3600)
constexpr int kBlockSeqEntries = 10241;          // BlockSeq(0..10240)

// Action codes of a frame.
enum ActionCode : uint8_t {
  kActionNone = 0,
  kActionLeft = 1,
  kActionRight = 2,
  kActionUp = 3,
  kActionDown = 4,
  kActionRotateRowLeft = 5,
  kActionRotateRowRight = 6,
  kActionRotateColumnUp = 7,
  kActionRotateColumnDown = 8,
  kActionRotateMode = 10,
};

struct Record {
  std::array<uint8_t, kReplayEntries> ReplayData{};
  std::array<uint8_t, kBlockSeqEntries> BlockSeq{};
  // Live game: colours recorded so far. Playback: the next colour to read.
  int16_t BlockCount = 0;

  // Stores code for the frame played while TimeLeft held timeLeft.
  void AddReplay(int32_t timeLeft, int16_t code);
  // Appends a colour at BlockCount. A full record has no room: the colour is not recorded.
  void AppendBlock(int16_t colour);
  // Playback: the colour at BlockCount, then BlockCount + 1. Past the last entry it gives 0
  // and never reads outside the array.
  int16_t ReadBlock();
};

}  // namespace pm
