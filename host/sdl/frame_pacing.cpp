#include "host/sdl/frame_pacing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace host {

namespace {

constexpr pc::Ns kWindowNs = 100 * pc::kNsPerMs;
// Of the difference between a window's latest figure and an earlier mapping, the share taken.
constexpr double kEarlierShare = 0.05;
// Further off than this, the mapping is taken afresh: the show stood still (a stall the pacing
// gave up on) or the clock jumped.
constexpr std::int64_t kJumpNs = 60 * pc::kNsPerMs;

}  // namespace

void ShowToWall::Note(pc::Ns show, std::int64_t wallNs) {
  const std::int64_t offset = wallNs - show;
  if (!known_ || std::llabs(offset - static_cast<std::int64_t>(offsetNs_)) > kJumpNs) {
    known_ = true;
    offsetNs_ = static_cast<double>(offset);
    windowFrom_ = show;
    windowLatest_ = offset;
    return;
  }
  // Later than thought: at once, so that no picture is due before it is made (one that comes
  // after its time is shown when it comes, and the pictures after it as unevenly).
  offsetNs_ = std::max(offsetNs_, static_cast<double>(offset));
  windowLatest_ = std::max(windowLatest_, offset);
  if (show - windowFrom_ < kWindowNs) return;
  // Earlier than thought over a whole window: back a little at a time.
  offsetNs_ += (static_cast<double>(windowLatest_) - offsetNs_) * kEarlierShare;
  windowFrom_ = show;
  windowLatest_ = offset;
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
  if (clock_.Known())
    due = std::clamp(clock_.WallAt(at) + kMarginNs, wallNs, wallNs + kLongestHoldNs);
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
