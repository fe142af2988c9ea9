#include "pc/cpu.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

struct ClassTiming {
  Ns spinNs;       // NOP, INC, CMP and a taken jump
  Ns repLodsbNs;   // one iteration of REP LODSB
  int queueBytes;  // prefetch queue
};

// Indexed by CpuClass.
constexpr ClassTiming kTiming[8] = {
    {5240, 2725, 4},  // 8088 at 4.77 MHz: 25 clocks a pass, 13 an iteration
    {3130, 1625, 6},  // 8086 at 8 MHz
    {2380, 1125, 4},  // V20 at 8 MHz: 9 clocks an iteration
    {1700, 900, 6},   // V30 at 10 MHz
    {2380, 750, 4},   // 80188 at 8 MHz: 6 clocks an iteration
    {1900, 600, 6},   // 80186 at 10 MHz
    {1200, 320, 6},   // 80286 at 12.5 MHz: 15 clocks a pass, 4 an iteration
    {360, 150, 16},   // 80386DX at 33 MHz: 12 clocks a pass, 5 an iteration
};

const ClassTiming& TimingOf(CpuClass c) {
  return kTiming[static_cast<int>(c)];
}

}  // namespace

Cpu::Cpu(Machine& m) : m_(m), class_(m.Config().cpu) {}

Ns Cpu::SpinNs() const {
  return TimingOf(class_).spinNs;
}
Ns Cpu::RepLodsbIterationNs() const {
  return TimingOf(class_).repLodsbNs;
}
int Cpu::PrefetchQueueBytes() const {
  return TimingOf(class_).queueBytes;
}

void Cpu::LoadFlags(std::uint16_t value) {
  m_.Spend(SpinNs());
  flags_ = value;
  if (value & 0x0200)
    m_.Sti();
  else
    m_.Cli();
}

std::uint16_t Cpu::ReadFlags() const {
  // Bit 1 always reads 1, bits 3 and 5 always 0; bit 9 is the live interrupt flag.
  std::uint16_t v = static_cast<std::uint16_t>((flags_ & 0x0DD5) | 0x0002);
  if (m_.InterruptsEnabled()) v |= 0x0200;
  if (Is8086Family())
    v |= 0xF000;
  else if (class_ == CpuClass::k80386)
    v |= flags_ & 0x7000;
  // The 80286 in real mode keeps bits 12-15 at 0.
  return v;
}

std::uint8_t Cpu::ShiftRightByte(std::uint8_t value, std::uint8_t count) {
  unsigned n = count;
  bool reduces = class_ >= CpuClass::k80188;
  if (reduces) n &= 31;
  // The early parts spend 4 clocks a bit shifted; the time is small, charge one pass.
  m_.Spend(SpinNs());
  return static_cast<std::uint8_t>(n >= 8 ? 0 : value >> n);
}

std::uint16_t Cpu::RepLodsbTwoPrefixes(std::uint16_t count) {
  const Ns per = RepLodsbIterationNs();
  const bool dropsRepeat = class_ == CpuClass::k8088 || class_ == CpuClass::k8086;
  std::uint32_t left = count;
  Ns start = m_.Now();
  while (left > 0) {
    Ns end = start + static_cast<Ns>(left) * per;
    Ns next = std::min(m_.NextEventTime(), end);
    std::uint64_t taken = m_.InterruptsTaken();
    m_.AdvanceTo(next);
    if (m_.InterruptsTaken() == taken) {
      if (next >= end) left = 0;
      continue;
    }
    // An interrupt came between two iterations; the ones before it are done.
    std::uint32_t done = static_cast<std::uint32_t>(std::min<Ns>((next - start) / per, left));
    left -= done;
    if (dropsRepeat) {
      // Resumed at the segment override: one plain LODSB, which leaves CX alone.
      m_.Spend(per);
      break;
    }
    start = m_.Now();
  }
  return static_cast<std::uint16_t>(left);
}

std::uint8_t Cpu::SelfModifyingIncrement(std::uint8_t* code, std::uint8_t t) {
  const int queue = PrefetchQueueBytes();
  std::uint8_t fetched[7];
  // What the queue already holds when the store starts.
  for (int i = 0; i < 7 && i < queue; ++i) fetched[i] = code[i];
  for (int i = 6; i > 3; --i) code[i] = 0xFB;  // REP STOSB, direction flag set: 6, 5, 4
  m_.Spend(3 * SpinNs());
  // An interrupt taken here would empty the queue.
  std::uint64_t taken = m_.InterruptsTaken();
  m_.DeliverInterrupts();
  const int kept = m_.InterruptsTaken() == taken ? queue : 0;
  for (int i = 0; i < 7; ++i) {
    std::uint8_t op = i < kept ? fetched[i] : code[i];
    switch (op) {
      case 0xFC:
        break;  // CLD
      case 0x90:
        break;  // NOP
      case 0x43:
        ++t;
        break;  // INC BX
      case 0xFB:
        m_.Sti();
        break;  // STI
      default:
        break;
    }
  }
  m_.Spend(SpinNs());
  return t;
}

void LoadFlags(std::uint16_t value) {
  M().cpu().LoadFlags(value);
}
std::uint16_t ReadFlags() {
  return M().cpu().ReadFlags();
}
std::uint8_t ShiftRightByte(std::uint8_t value, std::uint8_t count) {
  return M().cpu().ShiftRightByte(value, count);
}
std::uint16_t RepLodsbTwoPrefixes(std::uint16_t count) {
  return M().cpu().RepLodsbTwoPrefixes(count);
}
std::uint8_t SelfModifyingIncrement(std::uint8_t* code, std::uint8_t t) {
  return M().cpu().SelfModifyingIncrement(code, t);
}

}  // namespace pc
