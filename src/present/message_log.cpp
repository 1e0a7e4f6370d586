#include "present/message_log.h"

#include "platform/surface.h"

namespace pm {

namespace {
// A damaged MsgIndex (say from a bad replay state) still lands inside the ring.
size_t RingEntry(int index) { return static_cast<size_t>(((index % 16) + 16) % 16); }
}  // namespace

void MessageLog::AddMes(const std::string& s) {
  const size_t entry = RingEntry(MsgIndex);
  MsgLog[entry] = s;
  MsgIndex = static_cast<int16_t>((entry + 1) % 16);
}

void MessageLog::Clear() {
  for (std::string& line : MsgLog) line.clear();
}

std::string LogLineText(const LineClear& clear) {
  return std::to_string(clear.Combo) + "Combo  " + std::to_string(clear.Points) + "Point";
}

void DrawLog(Surface& surface, const MessageLog& log) {
  for (int k = 0; k < 3; ++k) {
    const std::string& line = log.MsgLog[RingEntry(log.MsgIndex + 13 + k)];
    if (!line.empty()) surface.DrawText(20, 20 + 10 * k, line);
  }
}

}  // namespace pm
