#include "pc/voice_driver.h"

#include "pc/machine.h"

namespace pc {

VoiceDriver::VoiceDriver(Machine& m) : m_(m) {}

std::uint16_t VoiceDriver::Call(int fn, std::uint16_t, const void*) {
  if (m_.trace().On()) m_.trace().Event("voice").Num("fn", fn).Done();
  return fn == 3 ? 1 : 0;  // no card programming yet: initialise fails
}

}  // namespace pc
