#include "pc/keyboard.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

// The bytes of one key in scan code set 1: a code, E0h and a code, or E1h and two codes.
int KeyLength(std::uint8_t first) {
  return first == 0xE0 ? 2 : first == 0xE1 ? 3 : 1;
}

}  // namespace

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
  if (queue_.empty() || full_) {  // nothing to send, or the line is held
    m_.Cancel(EventSlot::kKeyboard);
    return;
  }
  Ns at = std::max(queue_.front().at, lastSent_ + kByteNs);
  if (at < freedAt_) {
    // The byte came due while the line was held: it waited in the keyboard's buffer, and goes
    // on the line now that it is free.
    DropOverflow(freedAt_);
    at = freedAt_ + kByteNs;
  }
  m_.Schedule(EventSlot::kKeyboard, std::max(at, m_.Now()));
}

// The buffer takes the keys in the order they came due, each only whole. From the first key that
// does not fit until the line is free again every key is lost, and the last byte kept becomes the
// overrun code.
void KeyboardController::DropOverflow(Ns t) {
  int kept = 0;
  bool overrun = false;
  auto it = queue_.begin();
  while (it != queue_.end() && it->at <= t) {
    const auto n = std::min<std::ptrdiff_t>(KeyLength(it->byte), queue_.end() - it);
    if (!overrun && kept + n <= kBufferBytes) {
      kept += static_cast<int>(n);
      it += n;
      continue;
    }
    if (!overrun) std::prev(it)->byte = kOverrun;
    overrun = true;
    it = queue_.erase(it, it + n);
  }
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

void KeyboardController::Free() {
  if (!full_) return;
  full_ = false;
  freedAt_ = m_.Now();
  ScheduleNext();
}

std::uint8_t KeyboardController::Read(void* ctx, std::uint16_t port) {
  auto* self = static_cast<KeyboardController*>(ctx);
  switch (port) {
    case 0x60:
      self->Free();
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
    const bool endOfPulse = (self->portB_ & 0x80) && !(value & 0x80);
    self->portB_ = value;
    if (endOfPulse) self->Free();  // end of the acknowledge pulse
  }
}

}  // namespace pc
