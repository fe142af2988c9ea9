#include "host/core/progress_line.h"

#include <unistd.h>

#include <algorithm>

namespace host {

ProgressLine::ProgressLine(std::FILE* out, pc::Ns totalNs)
    : out_(out), totalNs_(totalNs), active_(out && isatty(fileno(out)) == 1) {
  start_ = next_ = Clock::now();
}

void ProgressLine::Update(pc::Ns showNs, std::int64_t frames) {
  if (!active_) return;
  Clock::time_point now = Clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(250);
  double wall = std::chrono::duration<double>(now - start_).count();
  double done = static_cast<double>(showNs) / pc::kNsPerSecond;
  double total = static_cast<double>(std::max(totalNs_, showNs)) / pc::kNsPerSecond;
  double fps = wall > 0 ? static_cast<double>(frames) / wall : 0;
  char left[32] = "";
  if (totalNs_ > showNs && done > 0 && wall > 0.5) {
    auto secondsLeft = static_cast<long>((total - done) * wall / done + 0.5);
    std::snprintf(left, sizeof left, ", %ld:%02ld left", secondsLeft / 60, secondsLeft % 60);
  }
  // \r and "erase to the end of the line": one line, drawn over itself.
  std::fprintf(out_, "\rvelmora: %.1f / %.1f s of show, %.0f frames/s%s\033[K", done, total, fps,
               left);
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Done() {
  if (!active_ || !drawn_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace host
