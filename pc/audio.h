// Sound leaves the stand-in PC as a stream of output levels stamped with virtual time: at time t
// the card's output becomes level (8-bit unsigned, 128 = silence) and holds until the next one.
// The host resamples it for the sound device or a file, on the same clock as the frames.
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void OnLevel(Ns t, std::uint8_t level) = 0;
};

// A part of the program image: carried data that exists in the PC's memory. Drivers that are
// handed pointers may check them against it.
struct ImageRegion {
  const void* base = nullptr;
  std::size_t size = 0;
};

}  // namespace pc
