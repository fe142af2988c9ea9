// The voice driver: one entry called by function number, as the show calls the carried driver.
#pragma once

#include <cstdint>

namespace pc {

class Machine;

class VoiceDriver {
 public:
  explicit VoiceDriver(Machine& m);
  // Function fn with a word argument or a pointer argument; returns the driver's word result.
  std::uint16_t Call(int fn, std::uint16_t word = 0, const void* pointer = nullptr);

 private:
  Machine& m_;
};

}  // namespace pc
