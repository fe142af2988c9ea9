#include "host/run/progress_line.h"

#include <algorithm>

#include "host/platform/system.h"

namespace host {

ProgressLine::ProgressLine(std::FILE* out, pc::Ns totalNs)
    : out_(out), totalNs_(totalNs), active_(platform::IsTerminal(out)) {
  start_ = next_ = Clock::now();
}

void ProgressLine::Update(pc::Ns showNs, std::int64_t frames) {
  if (!active_) return;
  Clock::time_point now = Clock::now();
  if (firstShowNs_ < 0) {
    // Rates count from the first frame captured, not from the part of the run before it.
    firstShowNs_ = showNs, firstAt_ = now;
    return;
  }
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(250);
  double wall = std::chrono::duration<double>(now - firstAt_).count();
  double done = static_cast<double>(showNs) / pc::kNsPerSecond;
  double total = static_cast<double>(std::max(totalNs_, showNs)) / pc::kNsPerSecond;
  double captured = static_cast<double>(showNs - firstShowNs_) / pc::kNsPerSecond;
  double fps = wall > 0 ? static_cast<double>(frames) / wall : 0;
  char left[32] = "";
  if (totalNs_ > showNs && captured > 0 && wall > 0.5) {
    auto secondsLeft = static_cast<long>((total - done) * wall / captured + 0.5);
    std::snprintf(left, sizeof left, ", %ld:%02ld left", secondsLeft / 60, secondsLeft % 60);
  }
  // \r and "erase to the end of the line": one line, drawn over itself.
  std::fprintf(out_, "\rvelmora: %.1f / %.1f s of show, %.0f frames/s%s\033[K", done, total, fps,
               left);
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Done(const std::string& summary) {
  if (!active_) return;
  if (drawn_) std::fputs("\r\033[K", out_);
  if (!summary.empty()) std::fprintf(out_, "velmora: %s\n", summary.c_str());
  std::fflush(out_);
  drawn_ = false;
}

double ProgressLine::WallSeconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

}  // namespace host
