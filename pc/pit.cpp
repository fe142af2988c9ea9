#include "pc/pit.h"

#include "pc/machine.h"

namespace pc {

Pit::Pit(Machine& m) : m_(m) {
  m.MapPorts(0x40, 0x43, {&Pit::Read, &Pit::Write, this});
  m.SetEventHandler(EventSlot::kTimer, &Pit::OnTick, this);
  // The BIOS starts channel 0 in mode 3 with divisor 65536 (18.2 Hz).
  m.Schedule(EventSlot::kTimer, PitPeriodStart(start_, 1, divisor_));
}

void Pit::OnTick(void* ctx) {
  auto* self = static_cast<Pit*>(ctx);
  ++self->tick_;
  // The due time comes from the start and the period number, not from the last tick, so rounding
  // cannot add up.
  self->m_.Schedule(EventSlot::kTimer,
                    PitPeriodStart(self->start_, self->tick_ + 1, self->divisor_));
  self->m_.RaiseIrq(0);
}

void Pit::Load(std::uint16_t count) {
  divisor_ = count == 0 ? 65536 : count;
  start_ = m_.Now();
  tick_ = 0;
  m_.Schedule(EventSlot::kTimer, PitPeriodStart(start_, 1, divisor_));
  if (m_.trace().On()) m_.trace().Event("timer").Num("mode", mode_).Num("divisor", divisor_).Done();
}

std::uint16_t Pit::CurrentCount() const {
  // Timer clocks since the load, split so that ten hours of virtual time cannot overflow.
  Ns d = m_.Now() - start_;
  std::int64_t elapsed = d / kNsPerSecond * kPitHz + d % kNsPerSecond * kPitHz / kNsPerSecond;
  // Counts down and reloads: with divisor 1000, 2300 clocks after the load give 1000 - 300 = 700.
  // A full 65536 wraps to 0 in 16 bits.
  return static_cast<std::uint16_t>(divisor_ - elapsed % divisor_);
}

std::uint8_t Pit::Read(void* ctx, std::uint16_t port) {
  auto* self = static_cast<Pit*>(ctx);
  if (port != 0x40) return 0xFF;
  std::uint16_t value = self->latched_ ? self->latch_ : self->CurrentCount();
  bool high = self->access_ == 2 || (self->access_ == 3 && self->readHigh_);
  if (self->access_ == 3) self->readHigh_ = !self->readHigh_;
  // readHigh_ is already flipped here, so with low-then-high access a latched value survives the
  // low byte and is dropped after the high one.
  if (self->access_ != 3 || !self->readHigh_) self->latched_ = false;
  return static_cast<std::uint8_t>(high ? value >> 8 : value & 0xFF);
}

void Pit::Write(void* ctx, std::uint16_t port, std::uint8_t value) {
  auto* self = static_cast<Pit*>(ctx);
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // channels 1 and 2 are not modelled
    int access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      self->latch_ = self->CurrentCount();
      self->latched_ = true;
      self->readHigh_ = false;
      return;
    }
    self->access_ = access;
    self->mode_ = (value >> 1) & 7;
    if (self->mode_ > 5) self->mode_ -= 4;  // 6 and 7 are aliases of 2 and 3
    self->bcd_ = (value & 1) != 0;
    self->writeHigh_ = false;
    self->readHigh_ = false;
    return;
  }
  if (port != 0x40) return;
  switch (self->access_) {
    case 1:
      self->Load(value);
      break;
    case 2:
      self->Load(static_cast<std::uint16_t>(value << 8));
      break;
    default:
      // The low byte is only held; the old count runs on until the high byte completes the new
      // one.
      if (!self->writeHigh_) {
        self->lowByte_ = value;
        self->writeHigh_ = true;
      } else {
        self->writeHigh_ = false;
        self->Load(static_cast<std::uint16_t>(self->lowByte_ | (value << 8)));
      }
  }
}

}  // namespace pc
