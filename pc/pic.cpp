#include "pc/pic.h"

#include "pc/machine.h"

namespace pc {

Pic::Pic(Machine& m) : m_(m) {
  m.MapPorts(0x20, 0x21, {&Pic::Read, &Pic::Write, this});
}

int Pic::Pending() const {
  std::uint8_t candidates = irr_ & static_cast<std::uint8_t>(~imr_);
  if (!candidates) return -1;
  for (int line = 0; line < 8; ++line) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    if (isr_ & bit) return -1;  // a line of this or higher priority is being served
    if (candidates & bit) return line;
  }
  return -1;
}

void Pic::Acknowledge(int line) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
}

std::uint8_t Pic::Read(void* ctx, std::uint16_t port) {
  auto* self = static_cast<Pic*>(ctx);
  if (port == 0x21) return self->imr_;
  return self->readIsr_ ? self->isr_ : self->irr_;
}

void Pic::Write(void* ctx, std::uint16_t port, std::uint8_t value) {
  auto* self = static_cast<Pic*>(ctx);
  if (port == 0x21) {
    if (self->initStep_ > 0) {
      // ICW2 (vector base), ICW3, ICW4: the PC's layout is fixed, so they are taken and ignored.
      if (++self->initStep_ > 3) self->initStep_ = 0;
      return;
    }
    self->imr_ = value;
  } else if (value & 0x10) {  // ICW1: start of initialisation
    self->imr_ = 0;
    self->isr_ = 0;
    self->irr_ = 0;
    self->initStep_ = 1;
  } else if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) self->readIsr_ = (value & 0x01) != 0;
  } else if ((value & 0xE0) == 0x20) {  // OCW2: non-specific end of interrupt
    for (int line = 0; line < 8; ++line) {
      std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
      if (self->isr_ & bit) {
        self->isr_ &= static_cast<std::uint8_t>(~bit);
        break;
      }
    }
  } else if ((value & 0xE0) == 0x60) {  // specific end of interrupt for line value & 7
    self->isr_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
  }
}

}  // namespace pc
