#include "server/flood_guard.h"

#include <algorithm>

namespace pm::server {
namespace {
// Past this many addresses, those whose bucket has filled again are forgotten, so that many
// addresses cannot make the table grow without end.
constexpr size_t kMaxAddresses = 4096;
}  // namespace

bool FloodGuard::Allow(const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (buckets_.size() >= kMaxAddresses && buckets_.count(address) == 0) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double seconds = std::chrono::duration<double>(now - it->second.at).count();
      if (it->second.tokens + seconds * perSecond_ >= burst_)
        it = buckets_.erase(it);
      else
        ++it;
    }
  }
  auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!added) {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst_, b.tokens + seconds * perSecond_);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace pm::server
