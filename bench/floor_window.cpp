// The least a game like this one can cost: a window of the game's client size that every
// 50 ms draws a whole new picture into a buffer of its own, converts all of it into the window
// surface and presents all of it, then sleeps once, to the next frame's deadline. Events are
// taken without waiting on them. bench/measure-idle.sh runs it beside the game. Run:
//   build/bench/pelmarrow_floor [SECONDS]      (no SECONDS: until the window is closed)
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "present/screen.h"

namespace {

constexpr int64_t kFrameNs = 50'000'000;
constexpr int64_t kSecondNs = 1'000'000'000;

// SDL's video for the life of the program.
class Video {
 public:
  Video() {
    // The window surface is a plain buffer in memory, as the game's window has it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ok_ = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  ~Video() {
    if (ok_) SDL_Quit();
  }
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
};

struct WindowCloser {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * kSecondNs + t.tv_nsec;
}

// Sleeps until the monotonic clock reaches the deadline, in one call however often a signal
// breaks it off.
void SleepUntil(int64_t deadlineNs) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(deadlineNs / kSecondNs);
  at.tv_nsec = static_cast<long>(deadlineNs % kSecondNs);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// Stripes that move down a row each frame: every pixel written anew, at about the cost of the
// game's own drawing of a frame, so that the floor is the window's cost and little else.
void DrawPattern(std::vector<Uint32>& picture, int width, int height, int frame) {
  for (int y = 0; y < height; ++y) {
    const auto shade = static_cast<Uint32>((y - frame) & 0xFF);
    Uint32* row = picture.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    std::fill(row, row + width, 0xFF000000u | shade << 16 | (255 - shade) << 8 | (shade ^ 0x55));
  }
}

// Copies the whole picture into the window surface, as the game's window does: row by row when
// the surface keeps the picture's channel order, converted by SDL otherwise; then presents all
// of it.
void Present(SDL_Window* window, const std::vector<Uint32>& picture, int width, int height) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr) return;
  const int w = std::min(width, s->w);
  const int h = std::min(height, s->h);
  const bool lock = SDL_MUSTLOCK(s);
  if (lock && SDL_LockSurface(s) != 0) return;
  const Uint32 format = s->format->format;
  if (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888) {
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch,
                  picture.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                  sizeof(Uint32) * static_cast<size_t>(w));
  } else {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_XRGB8888, picture.data(), width * 4, format, s->pixels, s->pitch);
  }
  if (lock) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(window);
}

// Takes every waiting event; false once the window is closed.
bool TakeEvents() {
  SDL_Event e;
  bool open = true;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT) open = false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
  }
  return open;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  if (argc > 2 || (argc == 2 && (seconds = std::strtod(argv[1], nullptr)) <= 0)) {
    std::fprintf(stderr, "usage: pelmarrow_floor [SECONDS]\n");
    return 2;
  }
  const Video video;
  if (!video.Ok()) {
    std::fprintf(stderr, "pelmarrow_floor: display: %s\n", SDL_GetError());
    return 1;
  }
  const int width = pm::kClientWidth, height = pm::kClientHeight;
  const std::unique_ptr<SDL_Window, WindowCloser> window(
      SDL_CreateWindow("Pelmarrow floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0));
  if (!window) {
    std::fprintf(stderr, "pelmarrow_floor: window: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<Uint32> picture(static_cast<size_t>(width) * static_cast<size_t>(height));
  const int64_t start = NowNs();
  const int64_t end = seconds > 0 ? start + static_cast<int64_t>(seconds * kSecondNs) : INT64_MAX;
  int64_t deadline = start;
  for (int frame = 0; TakeEvents() && deadline < end; ++frame) {
    DrawPattern(picture, width, height, frame);
    Present(window.get(), picture, width, height);
    // The next frame is due one period after this one was: a frame that ran late takes no
    // time from the next, and one that missed whole periods starts again on the grid.
    deadline += kFrameNs;
    const int64_t now = NowNs();
    if (now > deadline) deadline += (now - deadline) / kFrameNs * kFrameNs + kFrameNs;
    SleepUntil(deadline);
  }
  return 0;
}
