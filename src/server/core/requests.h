#pragma once
// The bodies of the API's requests read into the game's data: strictly (the fields named,
// of their types, nothing else of consequence), each error one line for the client.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pm::server {

// The largest body the server reads.
constexpr size_t kMaxBodyBytes = 64 * 1024;

// POST /api/v1/games/ID/frames: {"played": N, "codes": "..."}
struct FramesPost {
  int32_t played = 0;
  std::string codes;
};
// POST /api/v1/games/ID/result: {"name": "...", "replay": "..."}
struct ResultPost {
  std::string name;
  std::string replay;
};

// Empty optional, with one line in why, for a body that is not such an object: not JSON,
// over kMaxBodyBytes, a field missing or of the wrong type, a number out of range.
std::optional<FramesPost> ReadFramesPost(std::string_view body, std::string& why);
std::optional<ResultPost> ReadResultPost(std::string_view body, std::string& why);

}  // namespace pm::server
