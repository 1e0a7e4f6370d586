#include "server/core/requests.h"

namespace pm::server {

std::optional<FramesPost> ReadFramesPost(std::string_view, std::string& why) {
  why = "not built yet";
  return std::nullopt;
}
std::optional<ResultPost> ReadResultPost(std::string_view, std::string& why) {
  why = "not built yet";
  return std::nullopt;
}

}  // namespace pm::server
