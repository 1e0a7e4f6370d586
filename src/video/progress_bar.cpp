#include "video/progress_bar.h"

#include <algorithm>

namespace pm {

std::string ProgressLine(int done, int total, double secondsLeft) {
  constexpr int kWidth = 30;
  const int shown = std::clamp(done, 0, std::max(total, 0));
  const int filled = total > 0 ? shown * kWidth / total : kWidth;
  const int percent = total > 0 ? shown * 100 / total : 100;
  char tail[96];
  std::snprintf(tail, sizeof tail, "]  %d/%d frames  %3d%%  %.1f s left", shown, total, percent,
                std::max(secondsLeft, 0.0));
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) of a one-letter literal put
  // before a temporary string in an optimised build.
  std::string line(1, '[');
  line.append(static_cast<size_t>(filled), '#').append(static_cast<size_t>(kWidth - filled), '-').append(tail);
  return line;
}

ProgressBar::ProgressBar(std::FILE* out, bool shown) : out_(out), shown_(shown) {}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fputc('\n', out_);
}

void ProgressBar::Update(int done, int total) {
  if (!shown_ || done <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (done < total && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double left = elapsed / done * (total - done);
  // Back to the start of the line, the bar, and the rest of the line cleared.
  std::fprintf(out_, "\r%s\033[K", ProgressLine(done, total, left).c_str());
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace pm
