// BIOS keyboard and timer: the power-on handlers and keyboard service 16h.
#include "pc/bios.h"

#include <cstring>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace pc {

namespace {

// Set-1 scan codes 00h-58h to characters: unshifted, shifted. 0 = no character (the key reads as
// 0 and its scan code, or nothing at all for the modifier keys).
constexpr char kPlain[0x59] =
    "\0\x1B"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 \0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "789-456+1230.";
constexpr char kShifted[0x59] =
    "\0\x1B"
    "!@#$%^&*()_+\b\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 \0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "789-456+1230.";

constexpr std::uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                       kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

Bios::Bios(Machine& m) : m_(m) {
  m.WriteVector(0x08, &Bios::TimerHandler);
  m.WriteVector(0x09, &Bios::KeyboardHandler);
  for (int v = 0x0A; v <= 0x0F; ++v) m.WriteVector(v, &Bios::DefaultIrqHandler);
  // A monochrome monitor on the VGA: the power-on mode set's palette already shows as greys.
  greySumming_ = m.Config().display == DisplayKind::kVgaMono;
  if (greySumming_) SumGreys(0, 256);
}

void Bios::TimerHandler() {
  Machine& m = M();
  ++m.bios().tickCount_;
  m.Out(0x20, 0x20);  // end of interrupt
}

void Bios::DefaultIrqHandler() {
  M().Out(0x20, 0x20);
}

void Bios::KeyboardHandler() {
  Machine& m = M();
  Bios& bios = m.bios();
  std::uint8_t code = m.In(0x60);
  std::uint8_t portB = m.In(0x61);  // acknowledge the byte to the keyboard
  m.Out(0x61, static_cast<std::uint8_t>(portB | 0x80));
  m.Out(0x61, portB);
  const bool wasHeld = bios.hold_;
  bios.OnScanCode(code);
  m.Out(0x20, 0x20);
  // The handler that began the hold stays in it; the ones that run meanwhile return at once.
  if (bios.hold_ && !wasHeld) bios.Hold();
}

// Pause, or Ctrl and NumLock: the handler loops with interrupts enabled until a key ends the
// hold. The timer and every other device go on meanwhile; the code the keyboard interrupted does
// not.
void Bios::Hold() {
  const Ns from = m_.Now();
  m_.Sti();
  while (hold_) {
    if (!m_.keyboard().HasQueued() && !m_.host().InputMayArrive(m_))
      m_.host().OnInputStarved(m_, "a key to end the pause");
    m_.Idle();
  }
  m_.Cli();
  m_.Held(m_.Now() - from);
}

bool Bios::PutKey(std::uint16_t key) {
  int next = (tail_ + 1) % static_cast<int>(buffer_.size());
  if (next == head_) return false;  // full: the real BIOS beeps and drops the key
  buffer_[tail_] = key;
  tail_ = next;
  return true;
}

std::uint16_t Bios::TakeKey() {
  std::uint16_t key = buffer_[head_];
  head_ = (head_ + 1) % static_cast<int>(buffer_.size());
  return key;
}

void Bios::OnScanCode(std::uint8_t code) {
  if (code == 0xE1) {  // Pause: E1 1D 45 when pressed, E1 9D C5 when released
    pauseBytes_ = 2;
    extended_ = false;
    return;
  }
  if (pauseBytes_ > 0) {  // the two codes after E1 are Pause's own, not Ctrl and NumLock
    if (--pauseBytes_ == 0 && code == 0x45) hold_ = true;
    return;
  }
  if (code == 0xE0) {
    extended_ = true;
    return;
  }
  bool extended = extended_;
  extended_ = false;
  bool release = (code & 0x80) != 0;
  std::uint8_t key = code & 0x7F;

  // Shift states. Extended 2Ah/36h are fake shifts around cursor keys: ignore them.
  std::uint8_t flag = 0;
  switch (key) {
    case 0x2A:
      flag = extended ? 0 : kLeftShift;
      break;
    case 0x36:
      flag = extended ? 0 : kRightShift;
      break;
    case 0x1D:
      flag = kCtrl;
      break;
    case 0x38:
      flag = kAlt;
      break;
    default:
      break;
  }
  if (flag) {
    if (release)
      shiftFlags_ &= static_cast<std::uint8_t>(~flag);
    else
      shiftFlags_ |= flag;
    return;
  }
  if (release || (extended && (key == 0x2A || key == 0x36))) return;

  switch (key) {
    case 0x3A:
      shiftFlags_ ^= kCapsLock;
      return;
    case 0x45:
      // Ctrl and NumLock hold as Pause does; NumLock during a hold neither ends it nor toggles.
      if (shiftFlags_ & kCtrl)
        hold_ = true;
      else if (!hold_)
        shiftFlags_ ^= kNumLock;
      return;
    case 0x46:
      if ((shiftFlags_ & kCtrl) || extended) {
        // Ctrl-Break: end a hold, empty the buffer, store the word 0000h, and call interrupt 1Bh.
        if (!(shiftFlags_ & kCtrl)) return;
        hold_ = false;
        breakFlag_ = true;
        head_ = tail_ = 0;
        PutKey(0x0000);
        if (FarProc h = m_.ReadVector(0x1B)) h();
      } else {
        shiftFlags_ ^= kScrollLock;
      }
      return;
    default:
      break;
  }
  if (hold_) {  // the first other key ends the hold, and goes no further
    hold_ = false;
    return;
  }

  const bool shift = (shiftFlags_ & (kLeftShift | kRightShift)) != 0;
  std::uint16_t word = 0;
  if (key >= 0x3B && key <= 0x44) {  // F1-F10
    std::uint8_t scan = key;
    if (shiftFlags_ & kAlt)
      scan = static_cast<std::uint8_t>(key + 0x2D);
    else if (shiftFlags_ & kCtrl)
      scan = static_cast<std::uint8_t>(key + 0x23);
    else if (shift)
      scan = static_cast<std::uint8_t>(key + 0x19);
    word = static_cast<std::uint16_t>(scan << 8);
  } else if (key == 0x57 || key == 0x58) {
    return;  // F11 and F12 exist only for the enhanced keyboard services
  } else if (key < 0x59) {
    char c = shift ? kShifted[key] : kPlain[key];
    if (extended && key == 0x35) c = '/';
    bool keypad = key >= 0x47 && key <= 0x53 && key != 0x4A && key != 0x4E;
    // Keypad digits only with Num Lock (inverted by Shift); otherwise, and for the grey cursor
    // keys (E0 prefix), they read as 0 and their scan code.
    if (keypad && (extended || ((shiftFlags_ & kNumLock) != 0) == shift)) c = 0;
    if (IsLetter(c) && (shiftFlags_ & kCapsLock)) c = static_cast<char>(c ^ 0x20);
    if (shiftFlags_ & kAlt) {
      c = 0;
    } else if (shiftFlags_ & kCtrl) {
      if (IsLetter(c))
        c = static_cast<char>(c & 0x1F);
      else if (key == 0x1C)
        c = '\n';
      else if (key == 0x01)
        c = 0x1B;
      else
        return;  // Ctrl with a key that has no control code
    }
    word = static_cast<std::uint16_t>((key << 8) | static_cast<std::uint8_t>(c));
  } else {
    return;
  }
  PutKey(word);
}

void Bios::Int16(Registers& r) {
  m_.Spend(kServiceCallNs);
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      while (!KeyWaiting()) {
        if (!m_.keyboard().HasQueued() && !m_.host().InputMayArrive(m_))
          m_.host().OnInputStarved(m_, waitContext_.empty() ? "a key" : waitContext_);
        m_.Idle();
      }
      r.ax = TakeKey();
      break;
    case 0x01:
    case 0x11:
      if (KeyWaiting()) {
        r.ax = PeekKey();
        r.flags &= static_cast<std::uint16_t>(~Registers::kZero);
      } else {
        r.flags |= Registers::kZero;
      }
      break;
    case 0x02:
      r.SetAl(shiftFlags_);
      break;
    default:
      break;
  }
}

}  // namespace pc
