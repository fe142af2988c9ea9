// Sound card detection: every port and line, no card, a card that never interrupts, what the
// detection leaves behind, and the FM waits on every processor class.
#include "startup/detection.h"

#include "startup_helpers.h"

using startup_test::Lines;

#include <gtest/gtest.h>

#include <vector>

#include "demo/state.h"
#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/pit.h"

namespace {

pc::MachineConfig Card(std::uint16_t port, std::uint8_t irq) {
  pc::MachineConfig config;
  config.sound.port = port;
  config.sound.irq = irq;
  return config;
}

pc::MachineConfig NoCard() {
  pc::MachineConfig config;
  config.sound.present = false;
  return config;
}

// Something at 220h that echoes offset 6 at offset 0Ah and is busy for ever: passes the latch
// test, has no DSP and raises nothing.
struct EchoLatch {
  std::uint8_t latch = 0;
  static std::uint8_t Read(void* ctx, std::uint16_t port) {
    auto* self = static_cast<EchoLatch*>(ctx);
    if (port == 0x22A) return self->latch;
    return 0xFF;
  }
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value) {
    if (port == 0x226) static_cast<EchoLatch*>(ctx)->latch = value;
  }
};

}  // namespace

TEST(Detection, FindsTheCardOnEveryPortAndLine) {
  for (std::uint16_t port = 0x210; port <= 0x260; port += 0x10)
    for (std::uint8_t irq : {std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{5}, std::uint8_t{7}}) {
      SCOPED_TRACE(testing::Message() << std::hex << port << " irq " << int(irq));
      pc::Machine m(Card(port, irq));
      pc::MachineScope scope(m);
      ResetShowState();
      EXPECT_EQ(DetectSoundBlaster(), 2 | 4) << "FM timers and DSP, no latch echo";
      EXPECT_EQ(SbPort, port);
      EXPECT_TRUE(DetectSbIrq());
      EXPECT_EQ(SbIrq, irq);
    }
}

TEST(Detection, NoCardLeavesThePortAt210h) {
  pc::Machine m(NoCard());
  pc::MachineScope scope(m);
  ResetShowState();
  EXPECT_EQ(DetectSoundBlaster(), 0);
  EXPECT_EQ(SbPort, 0x210);
}

TEST(Detection, ALatchThatEchoesCountsAsFoundButNeverInterrupts) {
  pc::Machine m(NoCard());
  pc::MachineScope scope(m);
  EchoLatch latch;
  m.MapPorts(0x220, 0x22F, {&EchoLatch::Read, &EchoLatch::Write, &latch});
  ResetShowState();
  EXPECT_EQ(DetectSoundBlaster(), 1);
  EXPECT_EQ(SbPort, 0x220);
  // Its write status stays busy: the bounded write gives up after 512 reads.
  pc::Ns t0 = m.Now();
  EXPECT_FALSE(DetectSbIrq());
  EXPECT_EQ(SbIrq, 0);
  EXPECT_LT(m.Now() - t0, 600 * pc::kNsPerUs);
}

TEST(Detection, PutsBackTheMaskTheVectorsAndTheStandardTimerRate) {
  pc::Machine m(Card(0x240, 5));
  pc::MachineScope scope(m);
  ResetShowState();
  pc::Outp(0x21, 0x9C);  // a mask of the show's own choosing
  pc::Outp(0x43, 0x34);  // and a faster timer in mode 2
  pc::Outp(0x40, 0x00);
  pc::Outp(0x40, 0x40);
  std::vector<pc::FarProc> before;
  for (int v : {0x08, 0x0A, 0x0B, 0x0D, 0x0F}) before.push_back(m.ReadVector(v));
  ASSERT_NE(DetectSoundBlaster(), 0);
  EXPECT_EQ(m.pic().Mask(), 0x9C);
  ASSERT_TRUE(DetectSbIrq());
  EXPECT_EQ(m.pic().Mask(), 0x9C);
  std::vector<pc::FarProc> after;
  for (int v : {0x08, 0x0A, 0x0B, 0x0D, 0x0F}) after.push_back(m.ReadVector(v));
  EXPECT_EQ(after, before);
  EXPECT_EQ(m.pit().Divisor(), 65536);
  EXPECT_EQ(m.pit().Mode(), 3);
  EXPECT_TRUE(m.InterruptsEnabled());
  // The BIOS tick goes on counting with its own handler back.
  std::uint32_t ticks = m.bios().TickCount();
  m.Spend(200 * pc::kNsPerMs);
  EXPECT_GE(m.bios().TickCount(), ticks + 3);
}

namespace {
// Records when the FM index and data ports see their writes.
struct FmTimes {
  std::vector<pc::Ns> index, data;
  static std::uint8_t Read(void*, std::uint16_t) { return 0xFF; }
  static void Write(void* ctx, std::uint16_t port, std::uint8_t) {
    auto* self = static_cast<FmTimes*>(ctx);
    (port == 0x228 ? self->index : self->data).push_back(pc::M().Now());
  }
};
}  // namespace

TEST(Detection, FmWaitsLastFiveAndThirtyMicrosecondsOnEveryClass) {
  for (int c = 0; c < 8; ++c) {
    pc::MachineConfig config = NoCard();
    config.cpu = static_cast<pc::CpuClass>(c);
    SCOPED_TRACE(c);
    pc::Machine m(config);
    pc::MachineScope scope(m);
    ResetShowState();
    FmTimes fm;
    m.MapPorts(0x228, 0x229, {&FmTimes::Read, &FmTimes::Write, &fm});
    SbPort = 0x220;
    CalibrateFmWait();
    EXPECT_EQ(FmDataWait, 6 * FmIndexWait);
    WriteFmRegister(0x04, 0x60);
    WriteFmRegister(0x04, 0x80);
    ASSERT_EQ(fm.index.size(), 2u);
    ASSERT_EQ(fm.data.size(), 2u);
    const pc::Ns pass = m.SpinCostNs();
    // Each write's bus cycle takes 1 us; the rest between two writes is the wait.
    pc::Ns indexWait = fm.data[0] - fm.index[0] - pc::kPortAccessNs;
    pc::Ns dataWait = fm.index[1] - fm.data[0] - pc::kPortAccessNs;
    EXPECT_EQ(indexWait, FmIndexWait * pass);
    EXPECT_EQ(dataWait, 6 * indexWait);
    EXPECT_GE(indexWait, 5 * pc::kNsPerUs);
    EXPECT_LE(indexWait, 5 * pc::kNsPerUs + pass);
  }
}

namespace {
// Notes the base port of every access to 200h-27Fh.
struct PortLog {
  std::vector<int> bases;
  void Note(std::uint16_t port) {
    int base = port & 0x3F0;
    if (bases.empty() || bases.back() != base) bases.push_back(base);
  }
  static std::uint8_t Read(void* ctx, std::uint16_t port) {
    static_cast<PortLog*>(ctx)->Note(port);
    return 0xFF;
  }
  static void Write(void* ctx, std::uint16_t port, std::uint8_t) {
    static_cast<PortLog*>(ctx)->Note(port);
  }
};
}  // namespace

TEST(Detection, ScansFrom220hTo260hThen210hAndReprogramsTheTimerEachTime) {
  pc::Machine m(NoCard());
  pc::MachineScope scope(m);
  PortLog log;
  m.MapPorts(0x200, 0x27F, {&PortLog::Read, &PortLog::Write, &log});
  Lines trace;
  m.trace().SetSink(&trace);
  ResetShowState();
  EXPECT_EQ(DetectSoundBlaster(), 0);
  EXPECT_EQ(log.bases, (std::vector<int>{0x220, 0x230, 0x240, 0x250, 0x260, 0x210}));
  std::vector<std::string> want;
  for (int port = 0; port < 6; ++port) {
    want.push_back("\"ev\":\"timer\",\"mode\":3,\"divisor\":2048}");
    want.push_back("\"ev\":\"timer\",\"mode\":3,\"divisor\":65536}");
  }
  EXPECT_EQ(trace.Matching("\"ev\":\"timer\""), want);
}
