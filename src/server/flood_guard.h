#pragma once
// A bucket of tokens per client address: each request takes one, the bucket fills again at a
// steady rate up to its size, and a client whose bucket is empty is refused until it fills.
// Kept in memory: a flood is the business of the server it hits.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pm::server {

class FloodGuard {
 public:
  FloodGuard(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}
  // True when the client at address may make a request now (and takes its token).
  bool Allow(const std::string& address);

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point at;
  };
  double burst_;
  double perSecond_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace pm::server
