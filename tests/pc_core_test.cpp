// The stand-in PC's core: clock and interrupt delivery, interrupt controller, timer, keyboard
// controller and BIOS key buffer, vector table, DOS files, and the run time's exit chain.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/run_time.h"

namespace {

std::vector<int> gCalls;
int gTicks = 0;

void CountingTimerHandler() {
  ++gTicks;
  pc::Outp(0x20, 0x20);
}

class CollectTrace : public pc::TraceSink {
 public:
  void Line(std::string_view json) override { lines.emplace_back(json); }
  std::vector<std::string> lines;
};

}  // namespace

TEST(Machine, UnmappedPortReadsFFAndEveryAccessCostsABusCycle) {
  pc::Machine m;
  pc::Ns t0 = m.Now();
  EXPECT_EQ(m.In(0x300), 0xFF);
  m.Out(0x300, 0x12);
  EXPECT_EQ(m.Now() - t0, 2 * pc::kPortAccessNs);
}

TEST(Machine, InterruptsWaitForTheFlagAndLandBetweenCalls) {
  pc::Machine m;
  pc::MachineScope scope(m);
  gTicks = 0;
  m.WriteVector(8, &CountingTimerHandler);
  m.Cli();
  m.Spend(200 * pc::kNsPerMs);  // about 3.6 BIOS ticks pass with the flag clear
  EXPECT_EQ(gTicks, 0);
  EXPECT_NE(m.pic().Requests() & 1, 0);  // edge-triggered: one request is kept
  m.Sti();
  EXPECT_EQ(gTicks, 1);  // delivered at once by STI, and only once
  m.Spend(pc::kNsPerSecond);
  EXPECT_EQ(gTicks, 1 + 18);
}

TEST(Pic, MaskPriorityAndEndOfInterrupt) {
  pc::Machine m;
  pc::MachineScope scope(m);
  pc::Pic& pic = m.pic();
  m.Cli();            // look at the controller alone: nothing is delivered
  m.Out(0x21, 0xFF);  // everything masked
  pic.Raise(3);
  pic.Raise(5);
  EXPECT_EQ(pic.Pending(), -1);
  m.Out(0x21, 0x00);
  EXPECT_EQ(pic.Pending(), 3);  // lower line, higher priority
  pic.Acknowledge(3);
  EXPECT_EQ(pic.Pending(), -1);  // 5 waits while 3 is in service
  pic.Raise(1);
  EXPECT_EQ(pic.Pending(), 1);  // a higher line gets through
  pic.Acknowledge(1);
  m.Out(0x20, 0x20);  // non-specific EOI ends line 1
  EXPECT_EQ(pic.InService(), 1 << 3);
  m.Out(0x20, 0x20);
  EXPECT_EQ(pic.InService(), 0);
  EXPECT_EQ(pic.Pending(), 5);
  EXPECT_EQ(m.In(0x21), 0x00);
}

struct TimerCase {
  std::uint8_t control;
  std::uint16_t divisor;
  int mode;
  std::int64_t ticksPerSecond;
};

class PitRate : public ::testing::TestWithParam<TimerCase> {};

TEST_P(PitRate, DivisorGivesTheInterruptRate) {
  const TimerCase& c = GetParam();
  pc::Machine m;
  pc::MachineScope scope(m);
  gTicks = 0;
  m.WriteVector(8, &CountingTimerHandler);
  m.Out(0x43, c.control);
  m.Out(0x40, static_cast<std::uint8_t>(c.divisor & 0xFF));
  m.Out(0x40, static_cast<std::uint8_t>(c.divisor >> 8));
  pc::Ns start = m.Now();
  m.AdvanceTo(start + pc::kNsPerSecond);
  EXPECT_EQ(m.pit().Mode(), c.mode);
  EXPECT_EQ(gTicks, c.ticksPerSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Timer, PitRate,
    ::testing::Values(TimerCase{0x34, 256, 2, 1193182 / 256},      // the flash's 4661 Hz
                      TimerCase{0x36, 0x0800, 3, 1193182 / 2048},  // the calibration's period
                      TimerCase{0x34, 0, 2, 18},                   // 0 means 65536
                      TimerCase{0x36, 1193, 3, 1000}),
    [](const ::testing::TestParamInfo<TimerCase>& c) {
      return "Mode" + std::to_string(c.param.mode) + "Divisor" +
             std::to_string(c.param.divisor == 0 ? 65536 : c.param.divisor);
    });

TEST(Pit, ReprogrammingIsTracedAndRestartsThePeriods) {
  pc::Machine m;
  CollectTrace trace;
  m.trace().SetSink(&trace);
  m.Spend(30 * pc::kNsPerMs);
  m.Out(0x43, 0x34);
  m.Out(0x40, 0x00);
  m.Out(0x40, 0x01);
  ASSERT_EQ(trace.lines.size(), 1u);
  EXPECT_NE(trace.lines[0].find("\"ev\":\"timer\",\"mode\":2,\"divisor\":256"), std::string::npos);
  EXPECT_EQ(m.pit().Divisor(), 256);
  // The first tick of the new count comes one full period after it was loaded.
  pc::Ns loaded = m.Now();
  EXPECT_EQ(m.ScheduledAt(pc::EventSlot::kTimer),
            loaded - pc::kPortAccessNs + 256 * pc::kNsPerSecond / pc::kPitHz);
}

TEST(Keyboard, EveryByteRaisesLineOneAndTheBiosBuffersKeys) {
  pc::Machine m;
  pc::MachineScope scope(m);
  // "a", Shift+"a", an extended F1 and a release: bytes as the keyboard sends them.
  for (int b : {0x1E, 0x9E, 0x2A, 0x1E, 0x9E, 0xAA, 0x3B, 0xBB, 0xE0, 0x48, 0xE0, 0xC8})
    m.keyboard().Queue(0, static_cast<std::uint8_t>(b));
  m.Spend(50 * pc::kNsPerMs);
  EXPECT_FALSE(m.keyboard().HasQueued());
  std::vector<char> keys;
  while (pc::KeyPressed()) keys.push_back(pc::ReadKey());
  // a, A, F1 as 0 + 3Bh, the grey Up arrow as 0 + 48h.
  EXPECT_EQ(keys, (std::vector<char>{'a', 'A', 0, 0x3B, 0, 0x48}));
}

TEST(Keyboard, SixteenEntryBufferDropsTheOverflow) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (int i = 0; i < 20; ++i) {
    m.keyboard().Queue(0, 0x02);  // "1"
    m.keyboard().Queue(0, 0x82);
  }
  m.Spend(100 * pc::kNsPerMs);
  int n = 0;
  while (pc::KeyPressed()) {
    EXPECT_EQ(pc::ReadKey(), '1');
    ++n;
  }
  EXPECT_EQ(n, 15);  // one slot always stays free, as in the BIOS's ring
}

namespace {
int gBreakSeen = 0;
void TestProgramReadsForever() {
  for (;;) pc::ReadKey();
}
}  // namespace

TEST(RunTime, CtrlBreakAtAConsoleOperationEndsWith255) {
  pc::Machine m;
  pc::MachineScope scope(m);
  for (int b : {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D})
    m.keyboard().Queue(pc::kNsPerSecond, static_cast<std::uint8_t>(b));
  EXPECT_EQ(m.runTime().Run(&TestProgramReadsForever), 255);
  EXPECT_TRUE(m.bios().BreakFlag());
  (void)gBreakSeen;
}

namespace {
std::vector<std::string> gOrder;
pc::FarProc gNextA = nullptr, gNextB = nullptr;
void ExitA() {
  gOrder.push_back("A");
  pc::ExitChain() = gNextA;
}
void ExitB() {
  pc::ExitChain() = gNextB;  // re-link first, then its own work
  gOrder.push_back("B");
}
void ProgramHooksTwoAndHalts() {
  gNextA = pc::ExitChain();
  pc::ExitChain() = &ExitA;
  gNextB = pc::ExitChain();
  pc::ExitChain() = &ExitB;
  pc::Halt(7);
}
void ProgramErrs() {
  gNextA = pc::ExitChain();
  pc::ExitChain() = &ExitA;
  pc::RunError(204);
}
}  // namespace

TEST(RunTime, ExitChainRunsLastHookedFirstAndKeepsTheCode) {
  pc::Machine m;
  pc::MachineScope scope(m);
  gOrder.clear();
  EXPECT_EQ(m.runTime().Run(&ProgramHooksTwoAndHalts), 7);
  EXPECT_EQ(gOrder, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(m.runTime().ExitChain(), nullptr);
  gOrder.clear();
  EXPECT_EQ(m.runTime().Run(&ProgramErrs), 204);
  EXPECT_EQ(gOrder, (std::vector<std::string>{"A"}));
}

TEST(RunTime, RandomIsTheSameSequenceOnEveryRunAndInRange) {
  std::vector<int> first, second;
  for (auto* out : {&first, &second}) {
    pc::Machine m;
    pc::MachineScope scope(m);
    for (int i = 0; i < 1000; ++i) out->push_back(pc::Random(64));
  }
  EXPECT_EQ(first, second);
  std::map<int, int> histogram;
  for (int v : first) {
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 64);
    ++histogram[v];
  }
  EXPECT_EQ(histogram.size(), 64u);  // every value turns up in a thousand draws
}

TEST(RunTime, DelayCostsExactlyItsTimeAndServesInterrupts) {
  pc::Machine m;
  pc::MachineScope scope(m);
  pc::Ns t0 = m.Now();
  std::uint32_t ticks0 = m.bios().TickCount();
  pc::Delay(1000);
  EXPECT_EQ(m.Now() - t0, pc::kNsPerSecond);
  EXPECT_EQ(m.bios().TickCount() - ticks0, 18u);
}

namespace {
class FakeFiles : public pc::HostFiles {
 public:
  std::string name = "C:\\VELMORA.EXE";
  std::vector<char> data;
  int opens = 0, closes = 0;
  int OpenRead(const std::string& path) override {
    if (path != name) return -1;
    ++opens;
    pos = 0;
    return 3;
  }
  long Read(int, void* buffer, long n) override {
    long k = std::min<long>(n, static_cast<long>(data.size()) - pos);
    std::memcpy(buffer, data.data() + pos, static_cast<size_t>(k));
    pos += k;
    return k;
  }
  void Close(int) override { ++closes; }
  long pos = 0;
};
}  // namespace

TEST(Dos, RecordReadsChargeTheDiskAndAShortReadFails) {
  FakeFiles files;
  files.data.assign(512 * 3 + 100, 'x');
  pc::MachineConfig config;
  config.files = &files;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  pc::RecordFile f;
  pc::ResetFile(f, pc::ParamStr0(), 512);
  ASSERT_FALSE(f.failed);
  char buf[512];
  pc::Ns t0 = m.Now();
  pc::BlockRead(f, buf, 1);
  EXPECT_FALSE(f.failed);
  EXPECT_EQ(m.Now() - t0, pc::Dos::kDiskAccessNs + pc::Dos::kDiskRecordNs + pc::kServiceCallNs);
  pc::BlockRead(f, buf, 1);
  pc::BlockRead(f, buf, 1);
  EXPECT_FALSE(f.failed);
  pc::BlockRead(f, buf, 1);  // only 100 bytes left
  EXPECT_TRUE(f.failed);
  pc::CloseFile(f);
  EXPECT_EQ(files.closes, 1);
  EXPECT_EQ(m.dos().OpenFiles(), 0);

  pc::RecordFile g;
  pc::ResetFile(g, "C:\\OTHER.EXE", 512);
  EXPECT_TRUE(g.failed);
}

namespace {
class DriveWatch : public pc::HostLink {
 public:
  std::vector<std::pair<pc::Ns, pc::Ns>> busy;  // (from, until)
  void OnDriveActivity(pc::Machine& m, pc::Ns until) override { busy.push_back({m.Now(), until}); }
};
}  // namespace

// The host hears of every read that keeps the disk busy, for exactly the time it costs.
TEST(Dos, ReadsTellTheHostHowLongTheDiskIsBusy) {
  FakeFiles files;
  files.data.assign(512 * 2, 'x');
  pc::MachineConfig config;
  config.files = &files;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  DriveWatch watch;
  m.SetHost(&watch);
  pc::RecordFile f;
  pc::ResetFile(f, pc::ParamStr0(), 512);
  char buf[512];
  for (int i = 0; i < 3; ++i) pc::BlockRead(f, buf, 1);  // the third finds the end of the file
  pc::CloseFile(f);
  ASSERT_EQ(watch.busy.size(), 2u);
  EXPECT_EQ(watch.busy[0].second - watch.busy[0].first,
            pc::Dos::kDiskAccessNs + pc::Dos::kDiskRecordNs);
  EXPECT_EQ(watch.busy[1].second - watch.busy[1].first, pc::Dos::kDiskRecordNs);
  m.SetHost(nullptr);
}

TEST(Dos, VectorsSetThroughDosAreTraced) {
  pc::Machine m;
  pc::MachineScope scope(m);
  CollectTrace trace;
  m.trace().SetSink(&trace);
  pc::FarProc old = pc::GetIntVec(9);
  pc::SetIntVec(9, &CountingTimerHandler);
  EXPECT_EQ(m.ReadVector(9), &CountingTimerHandler);
  pc::SetIntVec(9, old);
  ASSERT_EQ(trace.lines.size(), 2u);
  EXPECT_NE(trace.lines[0].find("\"ev\":\"vector\",\"n\":9"), std::string::npos);
}
