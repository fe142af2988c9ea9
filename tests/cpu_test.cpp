// The processor model as the identification probes see it, and the identification on each class.
#include "pc/cpu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "demo/state.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "startup/identify_cpu.h"

namespace {

struct ClassCase {
  pc::CpuClass cls;
  const char* name;
  bool allFlagsHigh;     // bits 12-15 read 1 after loading 0
  bool highFlagsStick;   // bits 12-14 stay set after loading 7000h
  std::uint8_t shifted;  // FFh >> 33
  bool repCutShort;      // REP ES: LODSB left CX above 0
  int queue;
};

const ClassCase kClasses[] = {
    {pc::CpuClass::k8088, "INTEL 8088", true, true, 0x00, true, 4},
    {pc::CpuClass::k8086, "INTEL 8086", true, true, 0x00, true, 6},
    {pc::CpuClass::kV20, "NEC V20", true, true, 0x00, false, 4},
    {pc::CpuClass::kV30, "NEC V30", true, true, 0x00, false, 6},
    {pc::CpuClass::k80188, "INTEL 80188", true, true, 0x7F, false, 4},
    {pc::CpuClass::k80186, "INTEL 80186", true, true, 0x7F, false, 6},
    {pc::CpuClass::k80286, "INTEL 80286", false, false, 0x7F, false, 6},
    {pc::CpuClass::k80386, "INTEL 80386", false, true, 0x7F, false, 16},
};

pc::MachineConfig ConfigFor(pc::CpuClass c) {
  pc::MachineConfig config;
  config.cpu = c;
  return config;
}

}  // namespace

TEST(Cpu, EachClassShowsWhatItsProbesLookFor) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    pc::Machine m(ConfigFor(c.cls));
    pc::MachineScope scope(m);
    pc::LoadFlags(0x0000);
    EXPECT_EQ((pc::ReadFlags() & 0xF000) == 0xF000, c.allFlagsHigh);
    EXPECT_FALSE(m.InterruptsEnabled()) << "POPF of 0 clears the interrupt flag";
    pc::LoadFlags(0x7200);
    EXPECT_EQ((pc::ReadFlags() & 0x7000) != 0, c.highFlagsStick);
    EXPECT_TRUE(m.InterruptsEnabled());
    EXPECT_EQ(pc::ShiftRightByte(0xFF, 33), c.shifted);
    EXPECT_EQ(pc::ShiftRightByte(0xFF, 1), 0x7F);
    EXPECT_EQ(m.cpu().PrefetchQueueBytes(), c.queue);
    if (m.cpu().Is8086Family()) {
      EXPECT_EQ(pc::RepLodsbTwoPrefixes(0xFFFF) != 0, c.repCutShort);
    }
  }
}

TEST(Cpu, RepeatedLoadLastsItsIterationsAndIsCutOnlyByAnInterrupt) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    pc::Machine m(ConfigFor(c.cls));
    pc::MachineScope scope(m);
    // With the interrupt flag clear nothing can cut it: CX runs out and the time is all spent.
    pc::Cli();
    pc::Ns t0 = m.Now();
    EXPECT_EQ(pc::RepLodsbTwoPrefixes(0xFFFF), 0);
    EXPECT_EQ(m.Now() - t0, 0xFFFF * m.cpu().RepLodsbIterationNs());
    // With the timer's line masked the flag alone does not cut it either.
    pc::Outp(0x21, 0xFF);  // interrupt mask register: all lines masked
    pc::Sti();
    EXPECT_EQ(pc::RepLodsbTwoPrefixes(0xFFFF), 0);
    pc::Outp(0x21, 0xB8);
    if (c.repCutShort) {
      // The first timer tick (every 54.9 ms) ends it; CX holds what was left at that moment.
      std::uint64_t taken = m.InterruptsTaken();
      pc::Ns start = m.Now();
      std::uint16_t left = pc::RepLodsbTwoPrefixes(0xFFFF);
      EXPECT_EQ(m.InterruptsTaken(), taken + 1);
      EXPECT_GT(left, 0);
      EXPECT_LE(m.Now() - start,
                pc::Ns{55} * pc::kNsPerMs + m.cpu().RepLodsbIterationNs() + 2 * pc::kNsPerUs);
    }
  }
}

TEST(Cpu, SixByteQueueRunsTheOverwrittenIncrementOnce) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    pc::Machine m(ConfigFor(c.cls));
    pc::MachineScope scope(m);
    std::uint8_t code[7] = {0xFC, 0x90, 0x90, 0x90, 0x43, 0x90, 0xFB};
    pc::Cli();
    std::uint8_t t = pc::SelfModifyingIncrement(code, 4);
    EXPECT_EQ(t, c.queue >= 6 ? 5 : 4);
    EXPECT_TRUE(m.InterruptsEnabled()) << "the code ends with STI";
    const std::uint8_t patched[7] = {0xFC, 0x90, 0x90, 0x90, 0xFB, 0xFB, 0xFB};
    EXPECT_EQ(std::memcmp(code, patched, 7), 0);
    // The code is changed for good: a second run no longer increments.
    pc::Cli();
    EXPECT_EQ(pc::SelfModifyingIncrement(code, 4), 4);
  }
}

TEST(IdentifyCpu, FindsEveryClassAndItsName) {
  for (int i = 0; i < 8; ++i) {
    const auto& c = kClasses[i];
    SCOPED_TRACE(c.name);
    pc::Machine m(ConfigFor(c.cls));
    pc::MachineScope scope(m);
    ResetShowState();
    IdentifyCpu();
    EXPECT_EQ(CpuType, i);
    EXPECT_EQ(CpuName(CpuType), c.name);
    EXPECT_EQ(CpuNames[i][0], std::strlen(c.name));
    EXPECT_TRUE(m.InterruptsEnabled());
  }
}

TEST(IdentifyCpu, WithoutTheTimerTickAnIntelPartPassesForItsNecTwin) {
  // The prefix test needs the timer's interrupt: masked, the 8088 looks like a V20.
  pc::Machine m(ConfigFor(pc::CpuClass::k8088));
  pc::MachineScope scope(m);
  ResetShowState();
  pc::Outp(0x21, 0xB9);  // interrupt mask register: line 0 masked as well
  IdentifyCpu();
  EXPECT_EQ(CpuType, 2);
}
