#include "host/sdl/frame_pacing.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

constexpr pc::Ns kWindowNs = 100 * pc::kNsPerMs;
// At each window's end the mapping moves by this share of how far the window's latest figure was
// from it, and its rate by this share of that per window: a second-order loop, so that a device
// whose clock runs off the wall clock's (SDL's stand-in drivers, a sound card some per cent off)
// is followed without steps.
constexpr double kOffsetShare = 0.5, kRateShare = 0.2;
// A figure later than the mapping by more than the margin is taken at once (a start, the sound
// device taking over from the wall clock): no picture is due before it is made.
constexpr std::int64_t kLateAtOnceNs = FramePacing::kMarginNs;
// Further off than this, the mapping is taken afresh: the show stood still (a stall the pacing
// gave up on) or the clock jumped.
constexpr std::int64_t kJumpNs = 60 * pc::kNsPerMs;

}  // namespace

void ShowToWall::Note(pc::Ns show, std::int64_t wallNs) {
  const double offset = static_cast<double>(wallNs - show);
  const double off = known_ ? offset - Offset(show) : 0;
  if (!known_ || off > kJumpNs || off < -kJumpNs) {
    known_ = true;
    baseNs_ = offset, rate_ = 0;
    baseAt_ = windowFrom_ = show;
    windowLatest_ = 0;
    return;
  }
  if (off > kLateAtOnceNs) {
    baseNs_ += off;
    windowLatest_ = 0;
  } else {
    windowLatest_ = std::max(windowLatest_, off);
  }
  if (show - windowFrom_ < kWindowNs) return;
  // The line through the window's end, moved and turned towards its latest figure.
  baseNs_ = Offset(show) + windowLatest_ * kOffsetShare;
  rate_ += windowLatest_ * kRateShare / static_cast<double>(show - windowFrom_);
  baseAt_ = windowFrom_ = show;
  windowLatest_ = -1e18;
}

void FramePacing::NoteClock(pc::Ns show, std::int64_t wallNs) {
  std::lock_guard lock(mutex_);
  clock_.Note(show, wallNs);
}

void FramePacing::Restart() {
  std::lock_guard lock(mutex_);
  clock_.Restart();
}

bool FramePacing::Put(const pc::Picture& picture, pc::Ns at, bool driveLamp, std::int64_t wallNs) {
  std::lock_guard lock(mutex_);
  std::int64_t due = wallNs;
  if (clock_.Known()) due = std::max(clock_.WallAt(at) + kMarginNs, wallNs);
  // Held longer than the queue allows, the mapping is off (a clock that jumped): it starts anew
  // from this picture.
  if (due > wallNs + kLongestHoldNs) {
    clock_.Restart();
    clock_.Note(at, wallNs);
    due = wallNs + kMarginNs;
  }
  // A picture from earlier in the show (a seek back) or due before those waiting (the clock
  // started anew): those waiting belong to a run that no longer plays.
  if (count_ > 0 && (at <= Slot(count_ - 1).at || due < Slot(count_ - 1).dueNs)) count_ = 0;
  if (count_ == kSlots) DropFirst();  // the window has not looked for a while
  ShownFrame& slot = Slot(count_++);
  slot.picture.width = picture.width;
  slot.picture.height = picture.height;
  slot.picture.pixelAspect = picture.pixelAspect;
  slot.picture.rgb.assign(picture.rgb.begin(), picture.rgb.end());
  slot.at = at;
  slot.dueNs = due;
  slot.driveLamp = driveLamp;
  return count_ == 1;
}

std::optional<std::int64_t> FramePacing::NextDue() const {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return std::nullopt;
  return Slot(0).dueNs;
}

bool FramePacing::TakeDue(std::int64_t nowNs, ShownFrame& out) {
  std::lock_guard lock(mutex_);
  if (count_ == 0 || Slot(0).dueNs > nowNs) return false;
  while (count_ > 1 && Slot(1).dueNs <= nowNs) DropFirst();
  ShownFrame& slot = Slot(0);
  std::swap(slot.picture, out.picture);
  out.at = slot.at;
  out.dueNs = slot.dueNs;
  out.driveLamp = slot.driveLamp;
  DropFirst();
  return true;
}

}  // namespace host
