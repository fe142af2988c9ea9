// The processor model: the speed of a busy loop on each class, and what the show's
// identification probes observe of the processor.
//
//   flags register   bits 12-15 read as 1 on the 8086 family (8088, 8086, V20, V30, 80188,
//                    80186); always 0 on the 80286 in real mode; bits 12-14 (IOPL, NT) can be
//                    set on the 80386. Bit 9 is the interrupt flag.
//   shift by CL      the 80188/80186 and later use the count modulo 32; the 8088, 8086, V20 and
//                    V30 shift as many times as CL says
//   REP + segment    an interrupt during a repeated string instruction with two prefixes: the
//   override         8088/8086 resume it at the second prefix and so without the repeat (CX is
//                    left where it was); the NEC parts and the later Intel parts resume it whole
//   prefetch queue   4 bytes (8088, V20, 80188), 6 bytes (8086, V30, 80186, 80286), 16 (80386)
//
// The timings are those of each class at its usual clock: 8088 at 4.77 MHz, 8086 and V20 at
// 8 MHz, V30 at 10 MHz, 80188 at 8 MHz, 80186 at 10 MHz, 80286 at 12.5 MHz, 80386DX at 33 MHz.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/config.h"

namespace pc {

class Machine;

class Cpu {
 public:
  explicit Cpu(Machine& m);

  CpuClass Class() const { return class_; }
  // One pass of a short busy loop (an empty step, a counter step, a test and a branch).
  Ns SpinNs() const;
  // One iteration of REP LODSB.
  Ns RepLodsbIterationNs() const;
  int PrefetchQueueBytes() const;
  bool Is8086Family() const { return class_ < CpuClass::k80286; }

  // POPF / PUSHF. Loading the flags also sets or clears the interrupt flag from bit 9.
  void LoadFlags(std::uint16_t value);
  std::uint16_t ReadFlags() const;
  // SHR byte, CL.
  std::uint8_t ShiftRightByte(std::uint8_t value, std::uint8_t count);
  // REP ES: LODSB with CX = count; returns CX afterwards. Virtual time runs for as long as the
  // iterations take, and interrupts are taken between iterations if the flag allows.
  std::uint16_t RepLodsbTwoPrefixes(std::uint16_t count);
  // STD; REP STOSB of FBh three times from code[6] downwards; then the seven bytes code[0..6]
  // run: FCh CLD, 90h NOP, 43h INC BX (t is BL), FBh STI. The bytes already in the prefetch
  // queue when the store runs are the old ones; the rest are fetched from memory afterwards.
  std::uint8_t SelfModifyingIncrement(std::uint8_t* code, std::uint8_t t);

 private:
  Machine& m_;
  CpuClass class_;
  std::uint16_t flags_ = 0x0002;
};

// The probes as the show's code calls them, on the running machine's processor.
void LoadFlags(std::uint16_t value);
std::uint16_t ReadFlags();
std::uint8_t ShiftRightByte(std::uint8_t value, std::uint8_t count);
std::uint16_t RepLodsbTwoPrefixes(std::uint16_t count);
std::uint8_t SelfModifyingIncrement(std::uint8_t* code, std::uint8_t t);

}  // namespace pc
