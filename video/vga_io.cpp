#include "video/vga_io.h"

#include "pc/pc.h"

using namespace pc;

void SetVideoMode(std::uint8_t mode) {
  Registers r;
  r.ax = mode;  // AH 00h: set mode
  Intr(0x10, r);
}

bool QueryDisplayCombination(std::uint8_t& code) {
  Registers r;
  r.ax = 0x1A00;  // display combination, read
  Intr(0x10, r);
  if (r.al() != 0x1A) return false;
  code = r.bl();
  return true;
}

void WaitRetraceStart() {
  while (Inp(0x3DA) & 0x08) {  // Input Status 1: still in the last retrace
  }
  while (!(Inp(0x3DA) & 0x08)) {  // until the next one begins
  }
}

void SetDacEntry(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Outp(0x3C8, index);  // DAC write index
  Outp(0x3C9, r);      // DAC data: red, green, blue
  Outp(0x3C9, g);
  Outp(0x3C9, b);
}

void SetAttributeRegister(std::uint8_t index, std::uint8_t value) {
  Inp(0x3DA);                                            // flip-flop to the index state
  Outp(0x3C0, index & 0x1F);                             // index, palette access
  Outp(0x3C0, value);                                    // the register's value
  Outp(0x3C0, static_cast<std::uint8_t>(0x20 | index));  // display on again
}

void SetMapMask(std::uint8_t mask) {
  OutpW(0x3C4, static_cast<std::uint16_t>((mask << 8) | 0x02));  // sequencer 02h: map mask
}

void SetGraphicsRegister(std::uint8_t index, std::uint8_t value) {
  OutpW(0x3CE, static_cast<std::uint16_t>((value << 8) | index));  // graphics controller
}
