// When the window presents a picture.
//
// The show's thread makes pictures in bursts, as the sound device lets it run (a request every
// 6 ms from the sound server, a callback every 21 ms from SDL's device): shown as they come, they
// would stand 12 and 18 ms apart in turn. Instead each picture is presented at the wall time its
// show time maps to. The mapping is the one the show's pacing gives (the show time reached each
// time the sound device, or the wall clock, let the show go on), smoothed: pictures then follow
// each other every 14.27 ms, whatever the sound path.
//
// The show's thread notes its clock and hands pictures over; the window's thread asks when the
// next one is due and takes it then. Nothing here knows SDL or reads a clock: wall times are the
// steady clock's nanoseconds (SteadyNs), given by the caller, so that tests can script them.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include "pc/clock.h"
#include "pc/vga.h"

namespace host {

inline std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct ShownFrame {
  pc::Picture picture;
  pc::Ns at = 0;           // show time of the retrace that handed it over
  std::int64_t dueNs = 0;  // wall time at which it is presented
  bool driveLamp = false;  // the hard disk works (the window's lamp)
};

// The show clock's mapping to the wall clock, smoothed. The show's thread runs ahead of the wall
// clock within a burst and is let go on at the burst's start; the latest it is (the largest wall
// minus show time) over each 100 ms of show time is the sound clock's own pace. The mapping is a
// line through those figures, its place and its slope (a device clock a little off the wall
// clock's) following them; a figure well later than the line moves it at once, so that pictures
// are not due before they are made.
class ShowToWall {
 public:
  void Note(pc::Ns show, std::int64_t wallNs);
  // The show's clock starts anew against the wall clock (a start, a pause, a stall, a seek).
  void Restart() { known_ = false; }
  bool Known() const { return known_; }
  // The wall time show time `show` maps to; Known() first.
  std::int64_t WallAt(pc::Ns show) const { return show + static_cast<std::int64_t>(Offset(show)); }

 private:
  // Wall minus show time at show time `show`, on the line.
  double Offset(pc::Ns show) const { return baseNs_ + rate_ * static_cast<double>(show - baseAt_); }

  bool known_ = false;
  double baseNs_ = 0, rate_ = 0;  // the line: wall minus show time at baseAt_, and its slope
  pc::Ns baseAt_ = 0, windowFrom_ = 0;
  double windowLatest_ = 0;  // the window's latest figure against the line
};

class FramePacing {
 public:
  // Pictures are presented this long after the smoothed mapping says: the show's thread may wake
  // a little late (a busy machine) and still hand a picture over before it is due. It stays well
  // within the sound's own latency, so the picture does not come after its sound.
  static constexpr std::int64_t kMarginNs = 3 * pc::kNsPerMs;
  // A picture is never held longer than this after it was handed over (the queue holds four).
  static constexpr std::int64_t kLongestHoldNs = 40 * pc::kNsPerMs;

  // --- The show's thread ------------------------------------------------------------------------
  // The show's pacing let it go on at show time `show`, wall time wallNs.
  void NoteClock(pc::Ns show, std::int64_t wallNs);
  // The show's clock starts anew against the wall clock.
  void Restart();
  // Hands over the picture of show time `at` at wall time wallNs. True when none was waiting:
  // the window's thread may then need waking to learn when this one is due.
  bool Put(const pc::Picture& picture, pc::Ns at, bool driveLamp, std::int64_t wallNs);

  // --- The window's thread ----------------------------------------------------------------------
  // When the next picture waiting is due; none waiting: nothing.
  std::optional<std::int64_t> NextDue() const;
  // The newest picture due by nowNs, swapped into out (so nothing is copied; out's old picture
  // goes back for reuse); older ones also due are passed over. False when none is due.
  bool TakeDue(std::int64_t nowNs, ShownFrame& out);
  bool TakeNewest(ShownFrame& out) {
    return TakeDue(std::numeric_limits<std::int64_t>::max(), out);
  }

 private:
  // 57 ms of pictures: the show's thread runs ahead of the presenting by a burst and the margin.
  static constexpr std::size_t kSlots = 4;
  ShownFrame& Slot(std::size_t i) { return slots_[(first_ + i) % kSlots]; }
  const ShownFrame& Slot(std::size_t i) const { return slots_[(first_ + i) % kSlots]; }
  void DropFirst() {
    first_ = (first_ + 1) % kSlots;
    --count_;
  }

  mutable std::mutex mutex_;
  ShowToWall clock_;
  std::array<ShownFrame, kSlots> slots_;
  std::size_t first_ = 0, count_ = 0;
};

}  // namespace host
