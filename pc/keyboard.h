// Keyboard controller (8042) as the show and the BIOS use it.
//
//   port 60h  read   the last byte the keyboard sent (scan code set 1)
//   port 61h  read   system control port B, as last written
//   port 61h  write  system control port B; a pulse of bit 7 acknowledges the byte (XT style)
//   port 64h  read   status: bit 0 set = a byte is waiting in port 60h
//
// Every byte the keyboard sends raises interrupt line 1. The host queues bytes with the time they
// are sent; bytes queued for the same moment follow each other at the keyboard's serial pace.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/clock.h"

namespace pc {

class Machine;

class KeyboardController {
 public:
  explicit KeyboardController(Machine& m);

  // The keyboard sends byte at time at (or as soon after as the line is free).
  void Queue(Ns at, std::uint8_t byte);
  // Bytes still to be sent.
  bool HasQueued() const { return !queue_.empty(); }
  std::uint8_t Data() const { return data_; }

  // One byte takes about a millisecond on the keyboard's serial line.
  static constexpr Ns kByteNs = kNsPerMs;

 private:
  static std::uint8_t Read(void* ctx, std::uint16_t port);
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value);
  static void OnByte(void* ctx);
  void ScheduleNext();

  Machine& m_;
  struct Item {
    Ns at;
    std::uint8_t byte;
  };
  std::deque<Item> queue_;
  std::uint8_t data_ = 0;
  bool full_ = false;
  std::uint8_t portB_ = 0;
  Ns lastSent_ = -kByteNs;
};

}  // namespace pc
