#pragma once
// A progress bar for a long step, on a terminal's standard error: the frames done, the
// percent and the time left, redrawn in place.
#include <chrono>
#include <cstdio>
#include <string>

namespace pm {

// One state of the bar, as a line without its end:
// "[##########----------]  1234/3599 frames  34%  2.1 s left".
std::string ProgressLine(int done, int total, double secondsLeft);

class ProgressBar {
 public:
  // Draws on out only when shown is true (out is a terminal), else stays silent.
  ProgressBar(std::FILE* out, bool shown);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  // Ends the bar's line, if it drew one.
  ~ProgressBar();

  // Redraws the bar at most ten times a second, and always for the last frame.
  void Update(int done, int total);

 private:
  std::FILE* out_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace pm
