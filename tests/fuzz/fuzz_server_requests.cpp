// Any bytes as the body of a frames post and of a result post: each is read or refused with
// one line, never a crash, and what is read is the game's data the server may take on.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "rules/record.h"
#include "server/core/requests.h"
#include "server/core/submission.h"

namespace {

void CheckRefusal(const std::string& why) {
  PM_FUZZ_CHECK(!why.empty());
  PM_FUZZ_CHECK(why.find('\n') == std::string::npos);
  // The line goes back to the client in JSON, so it must be text that JSON can carry.
  (void)nlohmann::json(why).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (const auto frames = pm::server::ReadFramesPost(body, why)) {
    PM_FUZZ_CHECK(size <= pm::server::kMaxBodyBytes);
    PM_FUZZ_CHECK(frames->played >= 0 && frames->played <= pm::kGameFrames);
    // Read again from the server's own writing of it, it is the same post.
    const std::string again = nlohmann::json{{"played", frames->played}, {"codes", frames->codes}}.dump();
    const auto reread = pm::server::ReadFramesPost(again, why);
    PM_FUZZ_CHECK(reread && reread->played == frames->played && reread->codes == frames->codes);
    std::vector<uint8_t> codes;
    if (pm::server::ParseCodes(frames->codes, static_cast<size_t>(frames->played), codes, why)) {
      PM_FUZZ_CHECK(codes.size() == frames->codes.size());
      PM_FUZZ_CHECK(static_cast<size_t>(frames->played) + codes.size() <= static_cast<size_t>(pm::kGameFrames));
    } else {
      PM_FUZZ_CHECK(codes.empty());
      CheckRefusal(why);
    }
  } else {
    CheckRefusal(why);
  }
  why.clear();
  if (const auto result = pm::server::ReadResultPost(body, why)) {
    PM_FUZZ_CHECK(size <= pm::server::kMaxBodyBytes);
    if (pm::server::NameAllowed(result->name, why)) {
      PM_FUZZ_CHECK(result->name.size() <= pm::server::kMaxNameLength);
      for (const char c : result->name) PM_FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    } else {
      CheckRefusal(why);
    }
  } else {
    CheckRefusal(why);
  }
  return 0;
}
