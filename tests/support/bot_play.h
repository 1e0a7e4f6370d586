#pragma once
// A player for tests: after every frame it looks at the board and posts the keys of its next
// action, so the following frame acts on them. It builds uniform columns row by row, which
// makes clears, chains and a real score.
#include <cstdint>
#include <cstdlib>

#include "game/keyboard.h"
#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "rules/board.h"

namespace pm::testing {

class Bot {
 public:
  Bot(HeadlessWindow& window, Clock& clock, uint32_t seed) : window_(window), clock_(clock), x_(seed * 2654435761u | 1) {}

  // Lets go of Z and presses nothing more.
  void Rest() {
    if (held_) window_.PostKeyUp(clock_.GetTickCount(), kKeyZ);
    held_ = false;
  }

  // Call after every frame.
  void Act(const Session& s) {
    const Board& b = s.board;
    int bestX = -1, bestC = 0, bestCost = 1 << 30;
    for (int x = 0; x < kBoardSize; ++x) {
      for (int c = 1; c <= 7; ++c) {
        int cost = 0, blocks = 0;
        bool ok = true;
        for (int y = 0; y < kBoardSize && ok; ++y) {
          const int16_t v = b.Map(x, y);
          if (!IsBlockCell(v)) continue;
          ++blocks;
          if (v == c) continue;
          ok = RowHas(b, y, c);
          ++cost;
        }
        if (ok && blocks >= 2 && cost > 0 && cost < bestCost) {
          bestCost = cost;
          bestX = x;
          bestC = c;
        }
      }
    }
    if (bestX < 0 || Next() % 16 == 0) return Shuffle(s);
    // The nearest row of the target column that still needs its colour.
    int row = -1, dist = 99;
    for (int y = 0; y < kBoardSize; ++y) {
      const int16_t v = b.Map(bestX, y);
      if (!IsBlockCell(v) || v == bestC) continue;
      const int d = std::abs(y - s.cursorRow);
      if (d < dist) {
        dist = d;
        row = y;
      }
    }
    if (row != s.cursorRow) return Press(false, row < s.cursorRow ? kKeyUp : kKeyDown);
    // Rotate the row towards the nearest block of the colour.
    int right = 99, left = 99;
    for (int x = 0; x < kBoardSize; ++x) {
      if (b.Map(x, row) != bestC) continue;
      if (x > bestX) right = std::min(right, x - bestX);
      if (x < bestX) left = std::min(left, bestX - x);
    }
    Press(true, right <= left ? kKeyLeft : kKeyRight);
  }

 private:
  static bool RowHas(const Board& b, int y, int c) {
    for (int x = 0; x < kBoardSize; ++x)
      if (b.Map(x, y) == c) return true;
    return false;
  }
  void Shuffle(const Session& s) {
    const int16_t arrows[] = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown};
    Press(Next() % 3 != 0 && s.TimeLeft % 7 != 0, arrows[Next() % 4]);
  }
  void Press(bool rotate, int16_t arrow) {
    const uint32_t now = clock_.GetTickCount();
    if (rotate && !held_) window_.PostKeyDown(now, kKeyZ);
    if (!rotate && held_) window_.PostKeyUp(now, kKeyZ);
    held_ = rotate;
    window_.PostKeyPress(now, arrow);
  }
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }

  HeadlessWindow& window_;
  Clock& clock_;
  uint32_t x_;
  bool held_ = false;
};

}  // namespace pm::testing
