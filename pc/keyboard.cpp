#include "pc/keyboard.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

KeyboardController::KeyboardController(Machine& m) : m_(m) {
  m.MapPorts(0x60, 0x61, {&KeyboardController::Read, &KeyboardController::Write, this});
  m.MapPorts(0x64, 0x64, {&KeyboardController::Read, &KeyboardController::Write, this});
  m.SetEventHandler(EventSlot::kKeyboard, &KeyboardController::OnByte, this);
}

void KeyboardController::Queue(Ns at, std::uint8_t byte) {
  // Keep the queue in time order; equal times keep their order of queueing.
  auto pos = std::upper_bound(queue_.begin(), queue_.end(), at,
                              [](Ns t, const Item& item) { return t < item.at; });
  queue_.insert(pos, Item{at, byte});
  ScheduleNext();
}

void KeyboardController::ScheduleNext() {
  if (queue_.empty()) {
    m_.Cancel(EventSlot::kKeyboard);
    return;
  }
  // The latest of three times wins: two bytes queued for 5 ms go out at 5 and 6 ms.
  m_.Schedule(EventSlot::kKeyboard, std::max({queue_.front().at, lastSent_ + kByteNs, m_.Now()}));
}

void KeyboardController::OnByte(void* ctx) {
  auto* self = static_cast<KeyboardController*>(ctx);
  Item item = self->queue_.front();
  self->queue_.pop_front();
  // full_ is not checked, so a byte still unread is replaced.
  self->data_ = item.byte;
  self->full_ = true;
  self->lastSent_ = self->m_.Now();
  if (self->m_.trace().On()) self->m_.trace().Event("key").Num("scancode", item.byte).Done();
  self->ScheduleNext();
  self->m_.RaiseIrq(1);
}

std::uint8_t KeyboardController::Read(void* ctx, std::uint16_t port) {
  auto* self = static_cast<KeyboardController*>(ctx);
  switch (port) {
    case 0x60:
      // Only the waiting mark goes; reading again returns the same byte.
      self->full_ = false;
      return self->data_;
    case 0x61:
      return self->portB_;
    default:
      return static_cast<std::uint8_t>(0x1C | (self->full_ ? 1 : 0));
  }
}

void KeyboardController::Write(void* ctx, std::uint16_t port, std::uint8_t value) {
  auto* self = static_cast<KeyboardController*>(ctx);
  if (port == 0x61) {
    // Needs the old portB_, so it comes before the store: 80h then 00h clears the mark.
    if ((self->portB_ & 0x80) && !(value & 0x80)) self->full_ = false;  // end of acknowledge pulse
    self->portB_ = value;
  }
}

}  // namespace pc
