// One updating line on standard error while a long headless capture runs: show time done and in
// all, frames a second, time left. Only when standard error is a terminal; nothing otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/clock.h"

namespace host {

class ProgressLine {
 public:
  // totalNs: the show time the run is expected to reach (0: unknown).
  ProgressLine(std::FILE* out, pc::Ns totalNs);
  bool Active() const { return active_; }
  // At most a few times a second, the line drawn anew.
  void Update(pc::Ns showNs, std::int64_t frames);
  // Clears the line, leaving the terminal as it was; with a summary, puts that in its place.
  void Done(const std::string& summary = {});
  // Seconds since the line was made.
  double WallSeconds() const;

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* out_;
  pc::Ns totalNs_;
  bool active_ = false;
  bool drawn_ = false;
  Clock::time_point start_, next_, firstAt_;
  pc::Ns firstShowNs_ = -1;
};

}  // namespace host
