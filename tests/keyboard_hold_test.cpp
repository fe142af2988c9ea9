// The keyboard as a PC has it: the controller takes a byte only once the last one has been read,
// the keyboard keeps the rest in its own buffer meanwhile, and the BIOS's keyboard hold (Pause,
// Ctrl+NumLock) stops the interrupted program while the rest of the machine goes on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pic.h"

namespace {

constexpr pc::Ns kMs = pc::kNsPerMs;

using Bytes = std::vector<std::uint8_t>;

// What an interrupt-9 handler read from port 60h, and when.
std::vector<std::pair<pc::Ns, std::uint8_t>> gRead;

void RecordingKeyboardHandler() {
  const std::uint8_t code = pc::Inp(0x60);
  gRead.emplace_back(pc::M().Now(), code);
  pc::Outp(0x20, 0x20);
}

Bytes CodesRead() {
  Bytes codes;
  for (const auto& r : gRead) codes.push_back(r.second);
  return codes;
}

// Single-byte keys 02h (the "1" key) and on.
Bytes Keys(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(0x02 + i));
  return b;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Keys typed at 12 ms while line 1 is masked from 10 to 20 ms.
TEST(KeyboardController, KeysTypedWhileLineOneIsMaskedArriveWholeAndInOrder) {
  struct Case {
    const char* name;
    Bytes typed;
    Bytes read;
  };
  const Bytes ctrlBreak = {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D};
  // The controller holds one byte and the keyboard sixteen more; the last of those becomes the
  // overrun code when a key does not fit, and every key after it is lost.
  Bytes twentyRead = Keys(16);
  twentyRead.push_back(0xFF);
  Bytes extendedRead = Keys(15);
  extendedRead.push_back(0xFF);
  const Case cases[] = {
      {"Ctrl+Break", ctrlBreak, ctrlBreak},
      {"sixteen bytes fit beside the one in the controller", Keys(17), Keys(17)},
      {"twenty keys: the seventeenth byte read is the overrun code", Keys(20), twentyRead},
      {"a two-byte key that no longer fits is lost whole", Join(Keys(16), {0xE0, 0x48}),
       extendedRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m;
    pc::MachineScope scope(m);
    gRead.clear();
    m.WriteVector(9, &RecordingKeyboardHandler);
    for (std::uint8_t b : c.typed) m.keyboard().Queue(12 * kMs, b);
    const std::uint8_t mask = m.pic().Mask();
    m.Spend(10 * kMs);
    m.Out(0x21, static_cast<std::uint8_t>(mask | 0x02));
    m.Spend(10 * kMs);
    EXPECT_TRUE(gRead.empty());
    const pc::Ns unmasked = m.Now();
    m.Out(0x21, mask);
    m.Spend(100 * kMs);
    EXPECT_EQ(CodesRead(), c.read);
    EXPECT_FALSE(m.keyboard().HasQueued());
    ASSERT_FALSE(gRead.empty());
    // The byte the controller held comes with the unmasking; each of the others a byte's time
    // on the serial line after the one before it was read.
    EXPECT_LE(gRead[0].first - unmasked, 2 * pc::kPortAccessNs);
    for (std::size_t i = 1; i < gRead.size(); ++i) {
      const pc::Ns gap = gRead[i].first - gRead[i - 1].first;
      EXPECT_GE(gap, pc::KeyboardController::kByteNs) << i;
      EXPECT_LE(gap, pc::KeyboardController::kByteNs + 5 * pc::kPortAccessNs) << i;
    }
  }
}

// Where every byte is read at once the keyboard keeps its own pace: bytes sent at one moment
// follow each other a byte's time apart, and later ones come at their own times.
TEST(KeyboardController, BytesReadAtOnceComeAtTheKeyboardsOwnPace) {
  pc::Machine m;
  pc::MachineScope scope(m);
  gRead.clear();
  m.WriteVector(9, &RecordingKeyboardHandler);
  for (std::uint8_t b : Bytes{0x1D, 0xE0, 0x46}) m.keyboard().Queue(5 * kMs, b);
  m.keyboard().Queue(5 * kMs + 2500 * pc::kNsPerUs, 0x9D);  // due while 46h is on the line
  m.keyboard().Queue(20 * kMs, 0x1E);
  m.Spend(50 * kMs);
  const std::vector<pc::Ns> sent = {5 * kMs, 6 * kMs, 7 * kMs, 8 * kMs, 20 * kMs};
  ASSERT_EQ(gRead.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_GE(gRead[i].first, sent[i]) << i;
    EXPECT_LE(gRead[i].first, sent[i] + pc::kPortAccessNs) << i;
  }
  EXPECT_EQ(CodesRead(), (Bytes{0x1D, 0xE0, 0x46, 0x9D, 0x1E}));
}

namespace {
int gTimerTicks = 0;
void CountingTimerHandler() {
  ++gTimerTicks;
  pc::Outp(0x20, 0x20);
}
}  // namespace

// A program busy for one second from power-on (Delay(1000), which the BIOS's handler interrupts)
// with keys sent at the times given. The hold begins at the byte that makes it and lasts until
// the key that ends it.
TEST(BiosKeyboardHold, HoldsTheInterruptedProgramUntilTheNextKeyWhileInterruptsGoOn) {
  struct Sent {
    pc::Ns at;
    Bytes bytes;
  };
  struct Case {
    const char* name;
    std::vector<Sent> sent;
    pc::Ns heldFrom, heldTo;          // 0, 0: no hold
    std::vector<std::uint16_t> keys;  // left in the BIOS buffer
    bool breakFlag;
  };
  const Bytes pause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  const Bytes a = {0x1E, 0x9E}, b = {0x30, 0xB0};
  const Case cases[] = {
      {"Pause, then a: the a is discarded, the b typed later reaches the buffer",
       {{100 * kMs, pause}, {600 * kMs, a}, {700 * kMs, b}},
       102 * kMs,
       600 * kMs,
       {0x3062},
       false},
      {"Ctrl+NumLock, then a",
       {{100 * kMs, {0x1D, 0x45, 0xC5, 0x9D}}, {600 * kMs, a}},
       101 * kMs,
       600 * kMs,
       {},
       false},
      {"Shift, NumLock, CapsLock and Pause again do not end it",
       {{100 * kMs, pause},
        {300 * kMs, {0x2A, 0xAA, 0x45, 0xC5, 0x3A, 0xBA}},
        {400 * kMs, pause},
        {600 * kMs, a}},
       102 * kMs,
       600 * kMs,
       {},
       false},
      {"Ctrl+Break ends it and breaks",
       {{100 * kMs, pause}, {600 * kMs, {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}}},
       102 * kMs,
       602 * kMs,
       {0x0000},
       true},
      {"NumLock alone is no hold",
       {{100 * kMs, {0x45, 0xC5}}, {600 * kMs, a}},
       0,
       0,
       {0x1E61},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m;
    pc::MachineScope scope(m);
    gTimerTicks = 0;
    m.WriteVector(8, &CountingTimerHandler);
    for (const Sent& s : c.sent)
      for (std::uint8_t byte : s.bytes) m.keyboard().Queue(s.at, byte);
    pc::Delay(1000);
    const pc::Ns held = c.heldTo - c.heldFrom;
    // The hold starts and ends a few bus cycles into the handlers of its keys.
    EXPECT_NEAR(static_cast<double>(m.Now()), static_cast<double>(1000 * kMs + held),
                10 * pc::kPortAccessNs);
    // The timer's interrupts went on throughout: 18.2 a second over the whole time.
    EXPECT_NEAR(gTimerTicks, static_cast<double>(m.Now()) * 1193182 / 65536 / pc::kNsPerSecond,
                1.0);
    std::vector<std::uint16_t> keys;
    while (m.bios().KeyWaiting()) keys.push_back(m.bios().TakeKey());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(m.bios().BreakFlag(), c.breakFlag);
  }
}

TEST(BiosKeyboardHold, ShiftStatesChangeDuringTheHoldButNumLockDoesNot) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (std::uint8_t byte : Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) m.keyboard().Queue(0, byte);
  for (std::uint8_t byte : Bytes{0x3A, 0xBA, 0x45, 0xC5}) m.keyboard().Queue(100 * kMs, byte);
  for (std::uint8_t byte : Bytes{0x1E, 0x9E}) m.keyboard().Queue(200 * kMs, byte);
  pc::Delay(10);
  pc::Registers r;
  r.ax = 0x0200;
  m.bios().Int16(r);
  EXPECT_EQ(r.al(), 0x40);  // Caps Lock on; Pause touched neither Ctrl nor Num Lock
}

// A headless run with no key left to end the hold stops, as any wait for a key does.
TEST(BiosKeyboardHold, AHoldThatNoKeyCanEndStarvesTheRun) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (std::uint8_t byte : Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) m.keyboard().Queue(0, byte);
  try {
    pc::Delay(100);
    FAIL() << "the hold returned";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("a key to end the pause"), std::string::npos);
  }
}
