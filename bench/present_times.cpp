// Loaded into a program with LD_PRELOAD, notes when each picture is presented: every call of
// SDL_UpdateWindowSurface and SDL_UpdateWindowSurfaceRects is passed on to SDL and its time
// noted, in a buffer set aside beforehand, so that noting costs no allocation and no output
// while the program runs. At exit the times go to the file PELMARROW_PRESENT_TIMES names, one
// a line, in seconds on the wall clock (taken from the monotonic clock and one offset measured
// at load, so that a script can compare them with `date +%s.%N`). bench/measure-idle.sh uses it.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr size_t kMostTimes = size_t{1} << 18;  // over three hours at 20 presents a second

int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * kSecondNs + t.tv_nsec;
}

// The next definition of an SDL function after this library's own.
template <typename Function>
Function Next(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  Function f = nullptr;
  static_assert(sizeof f == sizeof found);
  std::memcpy(&f, &found, sizeof f);
  return f;
}

// The times themselves, untouched memory until noted.
int64_t noted[kMostTimes];
std::atomic<size_t> notedCount{0};

class PresentTimes {
 public:
  PresentTimes() {
    if (const char* file = std::getenv("PELMARROW_PRESENT_TIMES")) file_ = file;
    offsetNs_ = Now(CLOCK_REALTIME) - Now(CLOCK_MONOTONIC);
  }
  PresentTimes(const PresentTimes&) = delete;
  PresentTimes& operator=(const PresentTimes&) = delete;
  ~PresentTimes() { Write(); }

  void Note() {
    const size_t at = notedCount.fetch_add(1, std::memory_order_relaxed);
    if (at < kMostTimes) noted[at] = Now(CLOCK_MONOTONIC);
  }

 private:
  void Write() const {
    if (file_.empty()) return;
    FILE* out = std::fopen(file_.c_str(), "w");
    if (out == nullptr) return;
    const size_t n = std::min(notedCount.load(), kMostTimes);
    for (size_t i = 0; i < n; ++i) {
      const int64_t t = noted[i] + offsetNs_;
      std::fprintf(out, "%lld.%09lld\n", static_cast<long long>(t / kSecondNs), static_cast<long long>(t % kSecondNs));
    }
    std::fclose(out);
  }

  std::string file_;
  int64_t offsetNs_ = 0;
};

PresentTimes& Times() {
  static PresentTimes times;
  return times;
}

// Made at load, so that its destructor runs at the program's exit even if it never presents.
[[maybe_unused]] const PresentTimes& loaded = Times();

}  // namespace

extern "C" {

int SDL_UpdateWindowSurface(SDL_Window* window) {
  static const auto real = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  const int result = real == nullptr ? -1 : real(window);
  Times().Note();
  return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static const auto real = Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  const int result = real == nullptr ? -1 : real(window, rects, count);
  Times().Note();
  return result;
}

}  // extern "C"
