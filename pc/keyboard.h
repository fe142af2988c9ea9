// Keyboard controller (8042) and the keyboard behind it, as the show and the BIOS use them.
//
//   port 60h  read   the byte in the output buffer (scan code set 1); empties the buffer
//   port 61h  read   system control port B, as last written
//   port 61h  write  system control port B; a pulse of bit 7 acknowledges the byte (XT style)
//   port 64h  read   status: bit 0 set = a byte is waiting in port 60h
//
// The controller takes one byte at a time: it puts it in the output buffer, raises interrupt line
// 1, and holds the keyboard's line until the buffer has been read. The keyboard keeps what it could
// not send meanwhile in its own buffer of 16 bytes and sends it on once the line is free, a byte
// taking about a millisecond on the serial line. A key whose bytes no longer all fit in that
// buffer is lost, and the last byte in the buffer becomes the overrun code FFh.
//
// The host queues bytes with the time they are sent; bytes queued for the same moment follow each
// other at the keyboard's serial pace.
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
  // The keyboard's own buffer, for the bytes the controller cannot take yet.
  static constexpr int kBufferBytes = 16;
  static constexpr std::uint8_t kOverrun = 0xFF;

 private:
  static std::uint8_t Read(void* ctx, std::uint16_t port);
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value);
  static void OnByte(void* ctx);
  // The output buffer has been read: the keyboard may send again.
  void Free();
  void ScheduleNext();
  // What the keyboard's buffer kept of the bytes due by time t while the line was held.
  void DropOverflow(Ns t);

  Machine& m_;
  struct Item {
    Ns at;
    std::uint8_t byte;
  };
  std::deque<Item> queue_;  // bytes not sent yet, in time order
  std::uint8_t data_ = 0;
  bool full_ = false;
  std::uint8_t portB_ = 0;
  Ns lastSent_ = -kByteNs;
  Ns freedAt_ = -kByteNs;  // when the output buffer was last read empty
};

}  // namespace pc
