#pragma once
// The board: cell codes 1..7 are blocks, 10 and more vanishing cells counting down.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pm {

constexpr int kBoardSize = 8;

inline bool IsBlockCell(int16_t code) { return code < 8; }

struct Board {
  // 9 x 9, element (x, y) at x + 9 * y; column 8 and row 8 stay 0.
  std::array<int16_t, 81> cells{};

  int16_t& Map(int x, int y) { return cells[static_cast<size_t>(x + 9 * y)]; }
  int16_t Map(int x, int y) const { return cells[static_cast<size_t>(x + 9 * y)]; }
  bool operator==(const Board&) const = default;
};

}  // namespace pm
