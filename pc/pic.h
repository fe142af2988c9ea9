// Master 8259A programmable interrupt controller.
//
//   port 20h  write  command: 20h = non-specific end of interrupt; 0Ah / 0Bh = next read of 20h
//                    gives the request / in-service register; 11h begins initialisation (ICW1)
//   port 20h  read   request or in-service register, as selected
//   port 21h  write  interrupt mask register (bit n set = line n masked); ICW2-4 while initialising
//   port 21h  read   interrupt mask register
//
// Lines 0-7 raise vectors 08h-0Fh. Fixed priority: line 0 highest. Edge triggered: a raise sets
// the request bit, delivery moves it to in-service, the end of interrupt clears the highest
// in-service bit.
#pragma once

#include <cstdint>

namespace pc {

class Machine;

class Pic {
 public:
  explicit Pic(Machine& m);

  void Raise(int line) { irr_ |= static_cast<std::uint8_t>(1u << line); }
  // The line to deliver next, or -1: the highest-priority unmasked request above everything in
  // service.
  int Pending() const;
  // Delivery: the request becomes in service.
  void Acknowledge(int line);

  std::uint8_t Mask() const { return imr_; }
  std::uint8_t Requests() const { return irr_; }
  std::uint8_t InService() const { return isr_; }

 private:
  static std::uint8_t Read(void* ctx, std::uint16_t port);
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value);

  Machine& m_;
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0xB8;  // as the BIOS leaves it: lines 0, 1, 2 and 6 open
  bool readIsr_ = false;
  int initStep_ = 0;
};

}  // namespace pc
