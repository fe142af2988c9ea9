// 8253/8254 programmable interval timer, channel 0 (the system timer, interrupt line 0).
//
//   port 43h  write  control word: bits 7-6 channel (00 = 0), bits 5-4 access (00 latch,
//                    01 low byte, 10 high byte, 11 low then high), bits 3-1 mode, bit 0 BCD
//   port 40h  write  channel 0 count (in the access order set); divisor 0 means 65536
//   port 40h  read   channel 0 count (latched if a latch command came first)
//
// Modes 2 (rate generator) and 3 (square wave) both raise line 0 once per period of
// divisor / 1193182 s. A new count starts a new run of periods from the moment it is complete.
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

class Machine;

class Pit {
 public:
  explicit Pit(Machine& m);

  int Mode() const { return mode_; }
  // The divisor in effect, 1..65536.
  std::int64_t Divisor() const { return divisor_; }
  double RateHz() const { return static_cast<double>(kPitHz) / static_cast<double>(divisor_); }

 private:
  static std::uint8_t Read(void* ctx, std::uint16_t port);
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value);
  static void OnTick(void* ctx);
  void Load(std::uint16_t count);
  std::uint16_t CurrentCount() const;

  Machine& m_;
  int mode_ = 3;
  int access_ = 3;
  bool bcd_ = false;
  std::int64_t divisor_ = 65536;
  Ns start_ = 0;
  std::int64_t tick_ = 0;
  bool writeHigh_ = false;
  std::uint8_t lowByte_ = 0;
  bool latched_ = false;
  std::uint16_t latch_ = 0;
  bool readHigh_ = false;
};

}  // namespace pc
