#pragma once
// The three-line message log: a ring of 16 lines, the newest drawn at y = 40.
#include <array>
#include <cstdint>
#include <string>

#include "rules/line_check.h"

namespace pm {

class Surface;

struct MessageLog {
  std::array<std::string, 16> MsgLog{};
  int16_t MsgIndex = 0;  // next entry written; never reset after start-up

  void AddMes(const std::string& s);
  // Start of a game or replay: empties the lines, keeps MsgIndex.
  void Clear();
};

// The log line of a clear: "3Combo  200Point".
std::string LogLineText(const LineClear& clear);

// Draws the last three lines at (20, 20), (20, 30), (20, 40) in the surface's fore colour.
void DrawLog(Surface& surface, const MessageLog& log);

}  // namespace pm
