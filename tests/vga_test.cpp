// The VGA adapter: write and read logic of the graphics controller, chain-4, DAC and attribute
// controller access, Input Status 1 timing and its fast-forwarded polls, mode defaults, pictures.
#include "pc/vga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/rom_fonts.h"
#include "pc/vga_tables.h"

namespace {

void SetGc(pc::Machine& m, std::uint8_t index, std::uint8_t value) {
  m.Out(0x3CE, index);  // graphics controller index
  m.Out(0x3CF, value);
}

void SetMapMask(pc::Machine& m, std::uint8_t mask) {
  m.Out(0x3C4, 0x02);  // sequencer map mask
  m.Out(0x3C5, mask);
}

struct WriteCase {
  int writeMode, function, rotate;
  std::uint8_t setReset, enableSetReset, bitMask, mapMask, cpu;
  std::uint8_t latch[4];
};

std::string Describe(const WriteCase& c) {
  char s[160];
  std::snprintf(s, sizeof s,
                "write mode %d function %d rotate %d sr %02X esr %02X mask %02X map %02X cpu %02X "
                "latches %02X %02X %02X %02X",
                c.writeMode, c.function, c.rotate, c.setReset, c.enableSetReset, c.bitMask,
                c.mapMask, c.cpu, c.latch[0], c.latch[1], c.latch[2], c.latch[3]);
  return s;
}

// What one plane receives, worked out a bit at a time the way the adapter's data sheet tells it.
std::uint8_t ReferenceWrite(const WriteCase& c, int plane) {
  const std::uint8_t latch = c.latch[plane];
  const int rotated = ((c.cpu >> c.rotate) | (c.cpu << (8 - c.rotate))) & 0xFF;
  std::uint8_t out = 0;
  for (int b = 0; b < 8; ++b) {
    const int l = (latch >> b) & 1;
    int d = 0, selected = (c.bitMask >> b) & 1;
    switch (c.writeMode) {
      case 0:
        d = (c.enableSetReset >> plane) & 1 ? (c.setReset >> plane) & 1 : (rotated >> b) & 1;
        break;
      case 1:
        out = static_cast<std::uint8_t>(out | (l << b));
        continue;
      case 2:
        d = (c.cpu >> plane) & 1;
        break;
      case 3:
        d = (c.setReset >> plane) & 1;
        selected &= (rotated >> b) & 1;
        break;
    }
    switch (c.function) {
      case 1:
        d &= l;
        break;
      case 2:
        d |= l;
        break;
      case 3:
        d ^= l;
        break;
      default:
        break;
    }
    out = static_cast<std::uint8_t>(out | ((selected ? d : l) << b));
  }
  return out;
}

}  // namespace

TEST(VgaWriteModes, EveryPlaneMatchesThePerBitReference) {
  const std::uint8_t kLatchSets[][4] = {{0x00, 0xFF, 0x0F, 0xA5}, {0x3C, 0x81, 0x00, 0xFF}};
  std::vector<WriteCase> cases;
  for (int mode = 0; mode < 4; ++mode)
    for (int function = 0; function < 4; ++function)
      for (int rotate : {0, 3})
        for (int esr : {0x00, 0x0F, 0x05})
          for (int sr : {0x00, 0x0A, 0x0F})
            for (int mask : {0xFF, 0x00, 0x3C})
              for (int cpu : {0x00, 0xC6, 0xFF})
                for (const auto& latches : kLatchSets)
                  for (int mapMask : {0x0F, 0x05})
                    cases.push_back({mode,
                                     function,
                                     rotate,
                                     std::uint8_t(sr),
                                     std::uint8_t(esr),
                                     std::uint8_t(mask),
                                     std::uint8_t(mapMask),
                                     std::uint8_t(cpu),
                                     {latches[0], latches[1], latches[2], latches[3]}});
  pc::Machine m;
  pc::MachineScope scope(m);
  for (const WriteCase& c : cases) {
    m.vga().SetMode(0x10);
    constexpr std::uint16_t kLatchAt = 100, kTarget = 2000;
    for (int p = 0; p < 4; ++p) {
      m.vga().MutablePlane(p)[kLatchAt] = c.latch[p];
      m.vga().MutablePlane(p)[kTarget] = 0x5A;  // what the target held: only the latches count
    }
    m.vga().ReadA000(kLatchAt);
    SetGc(m, 0x00, c.setReset);
    SetGc(m, 0x01, c.enableSetReset);
    SetGc(m, 0x03, static_cast<std::uint8_t>(c.function << 3 | c.rotate));
    SetGc(m, 0x05, static_cast<std::uint8_t>(c.writeMode));
    SetGc(m, 0x08, c.bitMask);
    SetMapMask(m, c.mapMask);
    m.vga().WriteA000(kTarget, c.cpu);
    for (int p = 0; p < 4; ++p) {
      const std::uint8_t want = (c.mapMask >> p) & 1 ? ReferenceWrite(c, p) : 0x5A;
      ASSERT_EQ(m.vga().Plane(p)[kTarget], want) << Describe(c) << ", plane " << p;
    }
  }
}

TEST(VgaWriteModes, LatchCopyMovesAllFourPlanesAndPlotsOnePixelInWriteMode2) {
  pc::Machine m;
  pc::Vga& vga = m.vga();
  vga.SetMode(0x0E);
  for (int p = 0; p < 4; ++p) vga.MutablePlane(p)[10] = static_cast<std::uint8_t>(0x11 << p);
  // Write mode 1: each read loads the latches, each write stores them whatever the CPU byte.
  SetGc(m, 0x05, 0x01);
  vga.WriteA000(3000, vga.ReadA000(10) ^ 0xFF);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.Plane(p)[3000], 0x11 << p) << p;
  // Write mode 2 under a one-pixel bit mask: that pixel takes the colour, its neighbours keep
  // the latched bits.
  SetGc(m, 0x05, 0x02);
  SetGc(m, 0x08, 0x10);
  vga.ReadA000(3000);
  vga.WriteA000(3000, 0x0C);
  SetGc(m, 0x08, 0xFF);
  SetGc(m, 0x05, 0x00);
  for (int x = 0; x < 8; ++x) {
    const int before = ((0x11 >> (7 - x)) & 1) | ((0x22 >> (7 - x)) & 1) << 1 |
                       ((0x44 >> (7 - x)) & 1) << 2 | ((0x88 >> (7 - x)) & 1) << 3;
    EXPECT_EQ(vga.PlanarPixel(3000 % 80 * 8 + x, 3000 / 80, 80), x == 3 ? 0x0C : before) << x;
  }
}

TEST(VgaReadModes, ReadMapSelectAndColourCompare) {
  pc::Machine m;
  pc::Vga& vga = m.vga();
  vga.SetMode(0x10);
  const std::uint8_t planes[4] = {0xF0, 0xCC, 0xAA, 0x0F};
  for (int p = 0; p < 4; ++p) vga.MutablePlane(p)[7] = planes[p];
  for (int p = 0; p < 4; ++p) {
    SetGc(m, 0x04, static_cast<std::uint8_t>(p));
    EXPECT_EQ(vga.ReadA000(7), planes[p]) << p;
    for (int q = 0; q < 4; ++q) EXPECT_EQ(vga.Latch(q), planes[q]);
  }
  SetGc(m, 0x05, 0x08);  // read mode 1
  for (int compare : {0x00, 0x05, 0x0B, 0x0F})
    for (int care : {0x0F, 0x03, 0x00}) {
      SetGc(m, 0x02, std::uint8_t(compare));
      SetGc(m, 0x07, std::uint8_t(care));
      std::uint8_t want = 0;
      for (int b = 0; b < 8; ++b) {
        bool match = true;
        for (int p = 0; p < 4; ++p)
          if ((care >> p) & 1) match &= ((planes[p] >> b) & 1) == ((compare >> p) & 1);
        want = static_cast<std::uint8_t>(want | (match << b));
      }
      EXPECT_EQ(vga.ReadA000(7), want) << "compare " << int(compare) << " care " << int(care);
    }
}

// Block moves and fills must leave memory exactly as the same writes made one by one, in every
// write state: the plain state takes the block path, every other state the write logic.
struct BlockCase {
  const char* what;
  std::uint8_t mode, mapMask;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> gc;  // graphics controller index, value
  std::uint16_t offset;
  std::size_t n;
};

TEST(VgaMemory, BlockMovesAndFillsAgreeWithSingleWrites) {
  const BlockCase cases[] = {
      {"chain-4 plain, the scroller's band", 0x13, 0x0F, {}, 57600, 5120},
      {"chain-4 plain, odd start, wraps at 64 KB", 0x13, 0x0F, {}, 62001, 5120},
      {"chain-4 plain, more than 64 KB", 0x13, 0x0F, {}, 3, 70000},
      {"chain-4 plain, three bytes", 0x13, 0x0F, {}, 6, 3},
      {"chain-4 map mask 05h", 0x13, 0x05, {}, 62000, 5120},
      {"chain-4 map mask 00h", 0x13, 0x00, {}, 100, 999},
      {"chain-4 bit mask 0Fh", 0x13, 0x0F, {{0x08, 0x0F}}, 62000, 5120},
      {"chain-4 set/reset on", 0x13, 0x0F, {{0x00, 0x05}, {0x01, 0x0F}}, 1, 4000},
      {"planar plain", 0x0D, 0x0F, {}, 0, 8000},
      {"planar plain, wraps at 64 KB", 0x0D, 0x0F, {}, 65000, 1500},
      {"planar map mask 09h", 0x0D, 0x09, {}, 17, 8000},
      {"planar map mask 06h, more than 64 KB", 0x0D, 0x06, {}, 9, 66000},
      {"planar XOR", 0x0D, 0x0F, {{0x03, 0x18}}, 40, 4000},
      {"planar rotate 3", 0x0D, 0x0F, {{0x03, 0x03}}, 40, 4000},
      {"planar latch copy", 0x0D, 0x0F, {{0x05, 0x01}}, 40, 4000},
      {"planar write mode 2, bit mask 81h", 0x0D, 0x0F, {{0x05, 0x02}, {0x08, 0x81}}, 40, 4000},
      {"planar write mode 3", 0x0D, 0x0F, {{0x05, 0x03}, {0x00, 0x0A}}, 40, 4000},
      {"text mode: A000h not decoded", 0x03, 0x0F, {}, 0, 4000},
  };
  std::vector<std::uint8_t> data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool fill : {false, true}) {
      pc::Machine a, b;
      for (pc::Machine* m : {&a, &b}) {
        m->vga().SetMode(c.mode);
        for (int p = 0; p < 4; ++p)
          for (std::size_t o = 0; o < pc::Vga::kPlaneBytes; ++o)
            m->vga().MutablePlane(p)[o] = static_cast<std::uint8_t>(o * 13 + p * 77);
        m->vga().ReadA000(1234);  // latches for the states that use them
        SetMapMask(*m, c.mapMask);
        for (auto [index, value] : c.gc) SetGc(*m, index, value);
      }
      if (fill) {
        a.vga().FillA000(c.offset, 0x99, c.n);
      } else {
        a.vga().MoveToA000(c.offset, data.data(), c.n);
      }
      for (std::size_t i = 0; i < c.n; ++i)
        b.vga().WriteA000(static_cast<std::uint16_t>(c.offset + i), fill ? 0x99 : data[i]);
      for (int p = 0; p < 4; ++p)
        for (std::size_t o = 0; o < pc::Vga::kPlaneBytes; ++o)
          ASSERT_EQ(a.vga().Plane(p)[o], b.vga().Plane(p)[o])
              << (fill ? "fill" : "move") << ", plane " << p << " at " << o;
    }
  }
}

TEST(VgaMemory, Chain4AddressingAndTheSegmentsEachModeDecodes) {
  pc::Machine m;
  m.vga().SetMode(0x13);
  m.vga().WriteA000(321 * 5 + 2, 0x77);
  EXPECT_EQ(m.vga().Pixel13(7, 5), 0x77);
  EXPECT_EQ(m.vga().ReadA000(321 * 5 + 2), 0x77);
  // Text mode decodes B800h only: A000h floats.
  m.vga().SetMode(0x03);
  m.vga().WriteA000(0, 0x12);
  EXPECT_EQ(m.vga().ReadA000(0), 0xFF);
  m.vga().WriteB800(1, 0x1E);
  EXPECT_EQ(m.vga().ReadB800(1), 0x1E);
}

TEST(VgaDac, WriteAndReadIndexAutoIncrementAndSixBitValues) {
  pc::Machine m;
  m.Out(0x3C8, 254);  // DAC write index
  for (int v : {1, 2, 3, 0xFF, 0x40, 0x7F, 10, 20, 30}) m.Out(0x3C9, std::uint8_t(v));
  EXPECT_EQ(m.In(0x3C8), 1);     // three triples: 254, 255, then on round to 0
  EXPECT_EQ(m.In(0x3C7), 0x00);  // DAC state: writing
  const std::uint8_t want[3][3] = {{1, 2, 3}, {63, 0, 63}, {10, 20, 30}};
  for (int e = 0; e < 3; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.vga().Dac((254 + e) % 256, c), want[e][c]);
  // Two components of a triple wait for the third.
  m.Out(0x3C8, 5);
  m.Out(0x3C9, 9);
  m.Out(0x3C9, 9);
  EXPECT_EQ(m.vga().Dac(5, 0), 42);  // still the text mode's magenta
  m.Out(0x3C7, 255);                 // DAC read index
  EXPECT_EQ(m.In(0x3C7), 0x03);
  for (int e = 0; e < 2; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.In(0x3C9), want[e + 1][c]) << e << c;
  EXPECT_EQ(m.In(0x3C9), 0);  // entry 1 of the text palette: blue 42
  EXPECT_EQ(m.In(0x3C9), 0);
  EXPECT_EQ(m.In(0x3C9), 42);
}

TEST(VgaAttribute, FlipFlopPaletteLockAndDisplayOn) {
  pc::Machine m;
  pc::Vga& vga = m.vga();
  vga.SetMode(0x10);
  m.In(0x3DA);
  EXPECT_FALSE(vga.AttributeFlipFlopAtData());
  m.Out(0x3C0, 0x09);  // index 9, palette access: the display goes off
  EXPECT_TRUE(vga.AttributeFlipFlopAtData());
  EXPECT_FALSE(vga.DisplayOn());
  m.Out(0x3C0, 0x3F);
  EXPECT_EQ(vga.AttributeRegister(9), 0x3F);
  m.Out(0x3C0, 0x20);  // back to the index state: display on
  EXPECT_TRUE(vga.DisplayOn());
  // While bit 5 is set the palette registers are locked; mode control and the rest are not.
  m.In(0x3DA);
  m.Out(0x3C0, 0x29);
  m.Out(0x3C0, 0x01);
  EXPECT_EQ(vga.AttributeRegister(9), 0x3F);
  m.Out(0x3C0, 0x34);
  m.Out(0x3C0, 0x04);
  EXPECT_EQ(vga.AttributeRegister(0x14), 0x04);
  m.Out(0x3C0, 0x34);
  m.Out(0x3C0, 0x00);
  // A read of 3DAh in the data state puts the flip-flop back at the index.
  m.Out(0x3C0, 0x22);
  EXPECT_TRUE(vga.AttributeFlipFlopAtData());
  m.In(0x3DA);
  m.Out(0x3C0, 0x02);
  m.Out(0x3C0, 0x07);
  m.Out(0x3C0, 0x20);
  EXPECT_EQ(vga.AttributeRegister(2), 0x07);
  EXPECT_EQ(m.In(0x3C0), 0x20);
  m.In(0x3DA);
  m.Out(0x3C0, 0x22);
  EXPECT_EQ(m.In(0x3C1), 0x07);
  // The picture follows: colour 9 now shows DAC entry 3Fh (white), colour 2 entry 7.
  m.In(0x3DA);
  pc::Picture pic;
  for (int p : {0, 3}) vga.MutablePlane(p)[0] = 0x80;  // pixel (0, 0): colour 9
  vga.MutablePlane(1)[1] = 0x80;                       // pixel (8, 0): colour 2
  vga.Render(pic);
  EXPECT_EQ(pic.rgb[0], 0xFFFFFFu);
  EXPECT_EQ(pic.rgb[8], 0xAAAAAAu);
}

TEST(VgaStatus, RetraceAt70086HzExactlyOverALongSpanWithTwoLinePulses) {
  pc::Machine m;
  pc::MachineScope scope(m);
  // The timing alone: no frame is looked at, so none is composed (the status and the frame count
  // are the beam's, composed or not).
  m.vga().ComposeFrames(false);
  // Count retrace starts by polling for 1000 s of virtual time.
  std::int64_t starts = 0;
  bool was = (m.In(0x3DA) & 0x08) != 0;
  while (m.Now() < 1000 * pc::kNsPerSecond) {
    bool now = (m.In(0x3DA) & 0x08) != 0;
    if (now && !was) ++starts;
    was = now;
  }
  EXPECT_EQ(starts, 70086);  // 25.175 MHz / (800 x 449) = 70.0863 Hz
  EXPECT_EQ(m.Frame(), 70086);
  // The pulse lasts two lines, 2 x 800 / 25.175 MHz = 63.555 us; the picture's 400 lines start
  // 37 lines later.
  for (std::int64_t n : {1, 2, 999, 70086, 123456789}) {
    const pc::Ns s = pc::FrameStart(n);
    EXPECT_EQ(m.vga().StatusAt(s - 1), 0x01) << n;
    EXPECT_EQ(m.vga().StatusAt(s), 0x09) << n;
    EXPECT_EQ(m.vga().StatusAt(s + 63555), 0x09) << n;
    EXPECT_EQ(m.vga().StatusAt(s + 63556), 0x01) << n;
    EXPECT_EQ(m.vga().StatusAt(s + 37 * 32000000LL / 1007 + 1), 0x00) << n;
    EXPECT_EQ(m.vga().NextStatusChange(s), s + 63556) << n;
  }
  // Polled every microsecond, bit 3 reads set 63 or 64 times in a row.
  pc::MachineConfig slow;
  slow.fastStatusPolls = false;
  pc::Machine e(slow);
  pc::MachineScope scopeE(e);
  while (!(e.In(0x3DA) & 0x08)) {
  }
  int high = 1;
  while (e.In(0x3DA) & 0x08) ++high;
  EXPECT_GE(high, 63);
  EXPECT_LE(high, 64);
}

namespace {

int gHandlerRuns = 0;
void BusyTimerHandler() {
  ++gHandlerRuns;
  pc::M().In(0x3DA);        // a handler may read the status port too
  pc::M().Out(0x20, 0x20);  // end of interrupt
}

// Waits for n retrace starts (the show's wait: while bit 3 is set, then until it is set) and
// for the display enable after each, and notes the time at which each wait returned.
std::vector<pc::Ns> WaitTimes(bool fast, int mode) {
  pc::MachineConfig config;
  config.fastStatusPolls = fast;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  m.vga().SetMode(static_cast<std::uint8_t>(mode));
  m.WriteVector(0x08, &BusyTimerHandler);
  m.Out(0x43, 0x36);  // timer channel 0, mode 3
  m.Out(0x40, 0x9C);  // divisor 1000: 1193 Hz, several interrupts a frame
  m.Out(0x40, 0x03);
  m.Spend(12345);
  std::vector<pc::Ns> times;
  for (int f = 0; f < 40; ++f) {
    while (m.In(0x3DA) & 0x08) {
    }
    while (!(m.In(0x3DA) & 0x08)) {
    }
    times.push_back(m.Now());
    if (f % 2 == 0) {  // now and then a poll falls exactly on the change waited for
      const pc::Ns displayStart = m.vga().NextStatusChange(m.vga().NextStatusChange(m.Now()));
      m.AdvanceTo(displayStart - 1000 * (f + 1));
    }
    while (m.In(0x3DA) & 0x01) {  // until the picture starts
    }
    times.push_back(m.Now());
    m.Spend(f * 777);
  }
  return times;
}

}  // namespace

// A poll loop that also lets time pass between its polls (a delay, a busy pass) is no tight
// poll: it must not be skipped ahead as one.
TEST(VgaStatus, PollsWithTimeSpentBetweenThemAreNotSkipped) {
  std::vector<pc::Ns> ends[2];
  for (bool fast : {false, true}) {
    pc::MachineConfig config;
    config.fastStatusPolls = fast;
    pc::Machine m(config);
    pc::MachineScope scope(m);
    m.vga().SetMode(0x13);
    for (int f = 0; f < 10; ++f) {
      while (!(m.In(0x3DA) & 0x08)) m.Spend(700 * pc::kNsPerUs);
      ends[fast].push_back(m.Now());
      while (m.In(0x3DA) & 0x08) m.Spin();
      // A tight wait for the end of a retrace, then a wait that spends time between its polls.
      while (!(m.In(0x3DA) & 0x08)) {
      }
      while (m.In(0x3DA) & 0x08) {
      }
      while (!(m.In(0x3DA) & 0x08)) m.Spend(700 * pc::kNsPerUs);
      ends[fast].push_back(m.Now());
      while (m.In(0x3DA) & 0x08) {
      }
    }
  }
  EXPECT_EQ(ends[1], ends[0]);
}

TEST(VgaStatus, FastForwardedPollsEndAtTheSameTimeAsEveryPoll) {
  for (int mode : {0x03, 0x10, 0x13}) {
    gHandlerRuns = 0;
    const std::vector<pc::Ns> slow = WaitTimes(false, mode);
    const int slowRuns = gHandlerRuns;
    gHandlerRuns = 0;
    const std::vector<pc::Ns> fast = WaitTimes(true, mode);
    EXPECT_EQ(fast, slow) << "mode " << mode;
    EXPECT_EQ(gHandlerRuns, slowRuns);
    EXPECT_GT(slowRuns, 100);
  }
  // Each read, fast or not, sees the status its time gives.
  pc::Machine m;
  pc::MachineScope scope(m);
  m.vga().SetMode(0x10);
  for (int i = 0; i < 20000; ++i) {
    const pc::Ns t = m.Now();
    ASSERT_EQ(m.In(0x3DA), m.vga().StatusAt(t)) << t;
    m.Spin();
    m.Spend((i * 7919) % 9000);
  }
}

TEST(VgaModes, DefaultsAfterEachModeSet) {
  struct Expect {
    int mode;
    std::uint8_t mapMask, memoryMode, gcMode, gcMisc;
    std::uint8_t palette[16];
    int width, height;
  };
  const Expect kModes[] = {
      {0x03,
       0x03,
       0x02,
       0x10,
       0x0E,
       {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63},
       720,
       400},
      {0x0D,
       0x0F,
       0x06,
       0x00,
       0x05,
       {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23},
       320,
       200},
      {0x0E,
       0x0F,
       0x06,
       0x00,
       0x05,
       {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23},
       640,
       200},
      {0x10,
       0x0F,
       0x06,
       0x00,
       0x05,
       {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63},
       640,
       350},
      {0x13,
       0x0F,
       0x0E,
       0x40,
       0x05,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       320,
       200},
  };
  for (const Expect& e : kModes) {
    pc::Machine m;
    pc::Vga& vga = m.vga();
    // Leave the adapter in a mess first.
    vga.SetMode(0x10);
    SetGc(m, 0x00, 0x0F);
    SetGc(m, 0x01, 0x0F);
    SetGc(m, 0x03, 0x18);
    SetGc(m, 0x05, 0x02);
    SetGc(m, 0x08, 0x01);
    SetMapMask(m, 0x04);
    for (int p = 0; p < 4; ++p) vga.MutablePlane(p)[123] = 0x55;
    m.Out(0x3C8, 0);
    m.Out(0x3C9, 0x3F);
    vga.SetMode(static_cast<std::uint8_t>(e.mode));
    EXPECT_EQ(vga.SequencerRegister(2), e.mapMask) << e.mode;
    EXPECT_EQ(vga.SequencerRegister(4), e.memoryMode) << e.mode;
    const std::uint8_t gc[9] = {
        0, 0, 0, 0, 0, e.gcMode, e.gcMisc, std::uint8_t(e.mode == 3 ? 0 : 0x0F), 0xFF};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(vga.GraphicsRegister(i), gc[i]) << e.mode << " gc " << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.AttributeRegister(i), e.palette[i]) << e.mode;
    EXPECT_TRUE(vga.DisplayOn());
    EXPECT_EQ(vga.Dac(0, 0), 0);  // black again
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(vga.Plane(p)[123], e.mode == 3 && p < 2 ? (p == 0 ? 0x20 : 0x07) : 0) << e.mode;
    pc::Picture pic;
    vga.Render(pic);
    EXPECT_EQ(pic.width, e.width);
    EXPECT_EQ(pic.height, e.height);
    EXPECT_EQ(pic.rgb.size(), static_cast<std::size_t>(e.width * e.height));
  }
}

TEST(VgaModes, DefaultDacTables) {
  struct Entry {
    int mode, entry;
    std::uint8_t r, g, b;
  };
  const Entry kEntries[] = {
      // 350/400-line table, rgbRGB: brown at 20, dark grey at 56, white at 63.
      {0x10, 20, 42, 21, 0},
      {0x10, 56, 21, 21, 21},
      {0x10, 63, 63, 63, 63},
      {0x10, 7, 42, 42, 42},
      {0x03, 57, 21, 21, 63},
      {0x03, 64, 0, 0, 0},
      // 200-line table: bit 4 intensity, brown at 6.
      {0x0E, 6, 42, 21, 0},
      {0x0E, 0x10, 21, 21, 21},
      {0x0E, 0x14, 63, 21, 21},
      {0x0D, 0x17, 63, 63, 63},
      {0x0E, 0x0E, 42, 21, 0},
      // 256-colour table: CGA colours, greys, the colour wheel runs, black at the end.
      {0x13, 6, 42, 21, 0},
      {0x13, 16, 0, 0, 0},
      {0x13, 23, 24, 24, 24},
      {0x13, 31, 63, 63, 63},
      {0x13, 32, 0, 0, 63},
      {0x13, 33, 16, 0, 63},
      {0x13, 36, 63, 0, 63},
      {0x13, 40, 63, 0, 0},
      {0x13, 44, 63, 63, 0},
      {0x13, 48, 0, 63, 0},
      {0x13, 52, 0, 63, 63},
      {0x13, 55, 0, 16, 63},
      {0x13, 56, 31, 31, 63},
      {0x13, 79, 31, 39, 63},
      {0x13, 80, 45, 45, 63},
      {0x13, 103, 45, 49, 63},
      {0x13, 104, 0, 0, 28},
      {0x13, 112, 28, 0, 0},
      {0x13, 128, 14, 14, 28},
      {0x13, 152, 20, 20, 28},
      {0x13, 175, 20, 22, 28},
      {0x13, 176, 0, 0, 16},
      {0x13, 200, 8, 8, 16},
      {0x13, 224, 11, 11, 16},
      {0x13, 247, 11, 12, 16},
      {0x13, 248, 0, 0, 0},
      {0x13, 255, 0, 0, 0},
  };
  for (const Entry& e : kEntries) {
    pc::Machine m;
    m.vga().SetMode(static_cast<std::uint8_t>(e.mode));
    EXPECT_EQ(m.vga().Dac(e.entry, 0), e.r) << e.mode << " entry " << e.entry;
    EXPECT_EQ(m.vga().Dac(e.entry, 1), e.g) << e.mode << " entry " << e.entry;
    EXPECT_EQ(m.vga().Dac(e.entry, 2), e.b) << e.mode << " entry " << e.entry;
  }
}

TEST(VgaRender, EachModeShowsItsPixelsAtItsAspect) {
  struct Case {
    int mode, width, height;
    double aspect;
    int x, y, colour;
    std::uint32_t rgb;
  };
  const Case kCases[] = {
      {0x13, 320, 200, 1 / 1.2, 319, 199, 40, 0xFF0000},   // 256-colour red
      {0x0D, 320, 200, 1 / 1.2, 317, 100, 6, 0xAA5500},    // brown
      {0x0E, 640, 200, 1 / 2.4, 639, 0, 14, 0xFFFF55},     // yellow
      {0x10, 640, 350, 1 / 1.371, 100, 349, 6, 0xAA5500},  // colour 6 shows entry 20: brown
      {0x10, 640, 350, 1 / 1.371, 9, 9, 8, 0x555555},      // colour 8 shows entry 56
  };
  for (const Case& c : kCases) {
    pc::Machine m;
    pc::Vga& vga = m.vga();
    vga.SetMode(static_cast<std::uint8_t>(c.mode));
    const int pitch = c.width / 8;
    if (c.mode == 0x13)
      vga.WriteA000(static_cast<std::uint16_t>(c.y * 320 + c.x),
                    static_cast<std::uint8_t>(c.colour));
    else
      for (int p = 0; p < 4; ++p)
        if ((c.colour >> p) & 1)
          vga.MutablePlane(p)[c.y * pitch + c.x / 8] = static_cast<std::uint8_t>(0x80 >> (c.x % 8));
    pc::Picture pic;
    vga.Render(pic);
    ASSERT_EQ(pic.width, c.width);
    ASSERT_EQ(pic.height, c.height);
    EXPECT_NEAR(pic.pixelAspect, c.aspect, 1e-9);
    EXPECT_EQ(pic.rgb[c.y * c.width + c.x], c.rgb) << c.mode;
    EXPECT_EQ(pic.rgb[c.y * c.width + (c.x ^ 1)], 0u) << c.mode;  // the neighbour stays black
  }
}

// A monochrome VGA monitor takes only the DAC's green signal and shows it as grey: a colour
// without green goes black.
TEST(VgaRender, MonochromeMonitorShowsTheGreenAsGrey) {
  struct Case {
    std::uint8_t r, g, b;
    std::uint32_t colour, mono;
  };
  const Case cases[] = {
      {63, 0, 0, 0xFF0000, 0x000000},
      {0, 63, 0, 0x00FF00, 0xFFFFFF},
      {10, 40, 20, 0x28A251, 0xA2A2A2},
      {63, 63, 63, 0xFFFFFF, 0xFFFFFF},
  };
  for (pc::DisplayKind kind : {pc::DisplayKind::kVgaColour, pc::DisplayKind::kVgaMono}) {
    pc::MachineConfig config;
    config.display = kind;
    pc::Machine m(config);
    m.vga().SetMode(0x13);
    for (const Case& c : cases) {
      m.Out(0x3C8, 1);  // DAC entry 1, which every pixel of row 0 shows
      m.Out(0x3C9, c.r);
      m.Out(0x3C9, c.g);
      m.Out(0x3C9, c.b);
      m.vga().FillA000(0, 1, 320);
      pc::Picture pic;
      m.vga().Render(pic);
      EXPECT_EQ(pic.rgb[5], kind == pc::DisplayKind::kVgaMono ? c.mono : c.colour)
          << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
  }
}

TEST(VgaRender, TextCellsNinthColumnBlinkAndCursor) {
  pc::Machine m;
  pc::Vga& vga = m.vga();
  auto put = [&](int cell, std::uint8_t ch, std::uint8_t at) {
    vga.WriteB800(static_cast<std::uint16_t>(cell * 2), ch);
    vga.WriteB800(static_cast<std::uint16_t>(cell * 2 + 1), at);
  };
  put(0, 0xDB, 0x1E);  // full block, yellow on blue
  put(1, 0xC4, 0x07);  // horizontal line: runs through the ninth column
  put(2, 0xB3, 0x07);  // vertical line: ninth column blank
  put(3, 0xDB, 0x8C);  // blinking light red block
  m.Out(0x3D4, 0x0E);
  m.Out(0x3D5, 0x00);
  m.Out(0x3D4, 0x0F);
  m.Out(0x3D5, 81);  // cursor at row 1, column 1
  pc::Picture pic;
  vga.RenderText(pic, 0);
  ASSERT_EQ(pic.width, 720);
  ASSERT_EQ(pic.height, 400);
  auto at = [&](int x, int y) { return pic.rgb[y * 720 + x]; };
  EXPECT_EQ(at(0, 0), 0xFFFF55u);
  EXPECT_EQ(at(8, 15), 0xFFFF55u);
  int lineRow = -1;
  for (int r = 0; r < 16; ++r)
    if (at(9 + 4, r) == 0xAAAAAAu) lineRow = r;
  ASSERT_GE(lineRow, 0);
  EXPECT_EQ(at(9 + 8, lineRow), 0xAAAAAAu);
  EXPECT_EQ(at(18 + 8, 5), 0u);
  EXPECT_EQ(at(18 + 3, 5) | at(18 + 4, 5), 0xAAAAAAu);
  EXPECT_EQ(at(27, 3), 0xFF5555u);
  // Cursor: lines 13 and 14 of its cell in the cell's foreground (light grey blank).
  EXPECT_EQ(at(9 + 4, 16 + 13), 0xAAAAAAu);
  EXPECT_EQ(at(9 + 4, 16 + 14), 0xAAAAAAu);
  EXPECT_EQ(at(9 + 4, 16 + 12), 0u);
  EXPECT_EQ(at(9 + 4, 16 + 15), 0u);
  // Eight frames later the cursor is off; sixteen later the blinking block is too.
  vga.RenderText(pic, 8);
  EXPECT_EQ(at(9 + 4, 16 + 13), 0u);
  EXPECT_EQ(at(27, 3), 0xFF5555u);
  vga.RenderText(pic, 16);
  EXPECT_EQ(at(9 + 4, 16 + 13), 0xAAAAAAu);
  EXPECT_EQ(at(27, 3), 0u);
  // Cursor start bit 5 hides the cursor.
  m.Out(0x3D4, 0x0A);
  m.Out(0x3D5, 0x2D);
  vga.RenderText(pic, 0);
  EXPECT_EQ(at(9 + 4, 16 + 13), 0u);
}

TEST(RomFonts, GlyphsSitInTheirCells) {
  // 'A' in 9x16: nothing in rows 0-1 and 12-15, the crossbar in row 7, ninth column blank.
  const std::uint16_t* a = &pc::kRomFont9x16[0x41 * 16];
  EXPECT_EQ(a[0] | a[1] | a[12] | a[13] | a[14] | a[15], 0);
  EXPECT_EQ(a[7], 0x1FC);
  // Block DBh fills its cells; box lines C4h/B3h cross the middles.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(pc::kRomFont9x16[0xDB * 16 + r], 0x1FF);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(pc::kRomFont8x8[0xDB * 8 + r], 0xFF);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(pc::kRomFont9x16[0xB3 * 16 + r], 0x030);
  EXPECT_EQ(pc::kRomFont8x8[0xC4 * 8 + 4], 0xFF);
  // Descender of 'g' below the baseline in both sets; blanks are blank.
  EXPECT_NE(pc::kRomFont9x16[0x67 * 16 + 13], 0);
  EXPECT_NE(pc::kRomFont8x8[0x67 * 8 + 7], 0);
  for (int code : {0x00, 0x20, 0xFF})
    for (int r = 0; r < 16; ++r) EXPECT_EQ(pc::kRomFont9x16[code * 16 + r], 0) << code;
}
