#include "server/core/submission.h"

namespace pm::server {

bool ParseCodes(std::string_view, size_t, std::vector<uint8_t>&, std::string& why) {
  why = "not built yet";
  return false;
}
bool NameAllowed(std::string_view, std::string& why) {
  why = "not built yet";
  return false;
}
Pace CheckPace(int64_t, int32_t, int32_t) { return Pace::TooEarly; }
Verdict CheckSubmission(uint64_t, const std::vector<uint8_t>&, std::string_view) { return Verdict{false, 0, "not built yet"}; }
std::string SeedText(uint64_t) { return {}; }

}  // namespace pm::server
