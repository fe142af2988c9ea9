// Complete pictures from the show's thread to the window's: the newest one wins, an older one
// not yet shown is simply replaced.
#pragma once

#include <cstdint>
#include <mutex>

#include "pc/clock.h"
#include "pc/vga.h"

namespace host {

struct ShownFrame {
  pc::Picture picture;
  pc::Ns at = 0;           // show time of the retrace that handed it over
  bool driveLamp = false;  // the hard disk works (the window's lamp)
  std::uint64_t serial = 0;
};

class FrameMailbox {
 public:
  void Put(const pc::Picture& picture, pc::Ns at, bool driveLamp) {
    std::lock_guard lock(mutex_);
    latest_.picture.width = picture.width;
    latest_.picture.height = picture.height;
    latest_.picture.pixelAspect = picture.pixelAspect;
    latest_.picture.rgb.assign(picture.rgb.begin(), picture.rgb.end());
    latest_.at = at;
    latest_.driveLamp = driveLamp;
    ++latest_.serial;
  }

  // The newest frame if it is newer than the one in out (swapped in, so nothing is copied).
  bool TakeNewer(ShownFrame& out) {
    std::lock_guard lock(mutex_);
    if (latest_.serial == out.serial) return false;
    std::swap(latest_, out);
    latest_.serial = out.serial;
    return true;
  }

 private:
  std::mutex mutex_;
  ShownFrame latest_;
};

}  // namespace host
