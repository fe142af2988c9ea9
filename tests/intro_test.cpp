// The intro on the modelled PC: the order and timing of its screens in the trace, the two
// pictures in video memory, the drive-activity pauses, the colour flash, the Guru box and the
// big-text screen as they appear on screen.
#include "intro/intro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets/ega_pics.h"
#include "demo/state.h"
#include "intro/big_text.h"
#include "intro/colour_flash.h"
#include "intro/guru_box.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "pc/vga.h"
#include "video/vga_io.h"
#include "warp/column_font.h"

namespace {

using pc::kNsPerMs;
using pc::kNsPerUs;
using pc::Ns;

struct TraceEntry {
  Ns t = 0;
  std::string line;
};

class TraceLog : public pc::TraceSink {
 public:
  void Line(std::string_view json) override {
    std::string l(json);
    // "t":SECONDS.NANOSECONDS, exactly
    auto p = l.find("\"t\":") + 4;
    auto dot = l.find('.', p);
    Ns t = std::stoll(l.substr(p, dot - p)) * pc::kNsPerSecond + std::stoll(l.substr(dot + 1, 9));
    entries.push_back({t, l.substr(l.find("\"ev\""))});
  }
  std::vector<TraceEntry> Matching(const std::string& what) const {
    std::vector<TraceEntry> out;
    for (const auto& e : entries)
      if (e.line.find(what) != std::string::npos) out.push_back(e);
    return out;
  }
  std::vector<TraceEntry> entries;
};

// A program file of a given size, counting what DOS asks of it.
class FakeFiles : public pc::HostFiles {
 public:
  explicit FakeFiles(long size, bool canOpen = true) : size_(size), opens_(canOpen) {}
  int OpenRead(const std::string& path) override {
    ++opens;
    lastPath = path;
    if (!opens_) return -1;
    pos_ = 0;
    return 3;
  }
  long Read(int, void* buffer, long n) override {
    ++reads;
    long got = std::min(n, size_ - pos_);
    std::memset(buffer, 0xA5, static_cast<std::size_t>(got));
    pos_ += got;
    return got;
  }
  void Close(int) override { ++closes; }
  int opens = 0, reads = 0, closes = 0;
  std::string lastPath;

 private:
  long size_, pos_ = 0;
  bool opens_;
};

void IntroProgram() {
  EgaPicA = kEgaPicA;
  EgaPicB = kEgaPicB;
  RunIntro();
}

class Intro : public ::testing::Test {
 protected:
  Intro() : scope_(m_) {
    m_.trace().SetSink(&trace_);
    ResetShowState();
    EgaPicA = kEgaPicA;
    EgaPicB = kEgaPicB;
  }
  pc::Vga& Vga() { return m_.vga(); }
  std::uint8_t At(int x, int y) { return Vga().PlanarPixel(x, y, 80); }

  pc::Machine m_;
  pc::MachineScope scope_;
  TraceLog trace_;
};

// Glyph columns and ink pixels of a line of the big text.
void CountGlyphs(const char* text, long& columns, long& pixels) {
  for (const char* c = text; *c; ++c) {
    const std::uint8_t* g = GlyphRecord(ColumnFont, static_cast<unsigned char>(*c));
    columns += GlyphWidth(g);
    for (int i = 0; i < GlyphWidth(g); ++i)
      for (std::uint16_t mask = GlyphMask(g, i); mask; mask &= mask - 1) ++pixels;
  }
}

const char* const kTitleLines[4] = {
    "Aren't you happy this isn't an Amiga !!!",
    "These are the voyages of the starship Anti-Amiga.",
    "It's continuing mission to seek out new ways to blow your brain...",
    "To boldly go where no PC has gone before.",
};

// With no readable executable the pauses are empty; the timeline is that of the waits alone.
TEST_F(Intro, TimelineWithoutAReadableExecutable) {
  pc::FarProc timerVector = m_.ReadVector(8);
  EXPECT_EQ(m_.runTime().Run(&IntroProgram), 0);

  auto modes = trace_.Matching("\"ev\":\"mode\"");
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_NE(modes[0].line.find("\"mode\":13"), std::string::npos);
  EXPECT_NE(modes[1].line.find("\"mode\":14"), std::string::npos);
  EXPECT_NE(modes[2].line.find("\"mode\":16"), std::string::npos);

  auto timers = trace_.Matching("\"ev\":\"timer\"");
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_NE(timers[0].line.find("\"mode\":2,\"divisor\":256"), std::string::npos);
  EXPECT_NE(timers[1].line.find("\"mode\":2,\"divisor\":65536"), std::string::npos);
  EXPECT_EQ(m_.ReadVector(8), timerVector);

  // Picture A for 1000 ms, picture B for 300 ms: the pauses add no more than a few port and
  // service calls.
  EXPECT_GE(modes[1].t - modes[0].t, 1000 * kNsPerMs);
  EXPECT_LT(modes[1].t - modes[0].t, 1000 * kNsPerMs + 100 * kNsPerUs);
  EXPECT_GE(timers[0].t - modes[1].t, 300 * kNsPerMs);
  EXPECT_LT(timers[0].t - modes[1].t, 300 * kNsPerMs + 100 * kNsPerUs);

  // The flash: 12500 ticks at 1193182 / 256 Hz, then 5 ms.
  const Ns flash = 12500LL * 256 * pc::kNsPerSecond / pc::kPitHz + 5 * kNsPerMs;
  EXPECT_NEAR(static_cast<double>(timers[1].t - timers[0].t), static_cast<double>(flash), 20e3);

  // The Guru box: 26 blink passes of 250 ms, plus the drawing.
  Ns guru = modes[2].t - timers[1].t;
  EXPECT_GE(guru, 26 * 250 * kNsPerMs);
  EXPECT_LT(guru, 26 * 250 * kNsPerMs + 40 * kNsPerMs);

  // The big text: 7 ms a glyph column, 1250 ms after each line, 1000 ms at the end; each ink
  // pixel costs the six register writes of PutPixel.
  long columns = 0, pixels = 0;
  for (const char* line : kTitleLines) CountGlyphs(line, columns, pixels);
  Ns big = m_.Now() - modes[2].t;
  Ns want = columns * 7 * kNsPerMs + 6000 * kNsPerMs + pixels * 6 * pc::kPortAccessNs;
  EXPECT_NEAR(static_cast<double>(big), static_cast<double>(want), 1e6);
  EXPECT_EQ(Vga().Mode(), 0x10);
}

// A readable executable makes the pauses drive activity; a Space typed during picture A waits
// in the key buffer and ends the Guru box after its first pass.
TEST(IntroRun, DrivePausesAndASpaceTypedEarly) {
  FakeFiles files(200000);
  pc::MachineConfig config;
  config.files = &files;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  TraceLog trace;
  m.trace().SetSink(&trace);
  ResetShowState();
  m.keyboard().Queue(500 * kNsPerMs, 0x39);  // Space
  m.keyboard().Queue(600 * kNsPerMs, 0xB9);
  EXPECT_EQ(m.runTime().Run(&IntroProgram), 0);

  auto modes = trace.Matching("\"ev\":\"mode\"");
  auto timers = trace.Matching("\"ev\":\"timer\"");
  ASSERT_EQ(modes.size(), 3u);
  ASSERT_EQ(timers.size(), 2u);
  const Ns first = pc::Dos::kDiskAccessNs + 20 * pc::Dos::kDiskRecordNs;
  const Ns second = pc::Dos::kDiskAccessNs + 30 * pc::Dos::kDiskRecordNs;
  EXPECT_NEAR(static_cast<double>(modes[1].t - modes[0].t),
              static_cast<double>(1000 * kNsPerMs + first), 200e3);
  EXPECT_NEAR(static_cast<double>(timers[0].t - modes[1].t),
              static_cast<double>(300 * kNsPerMs + second), 200e3);
  EXPECT_EQ(files.opens, 2);
  EXPECT_EQ(files.reads, 50);
  EXPECT_EQ(files.closes, 2);
  Ns guru = modes[2].t - timers[1].t;
  EXPECT_GE(guru, 250 * kNsPerMs);
  EXPECT_LT(guru, 2 * 250 * kNsPerMs);
}

struct PauseCase {
  const char* name;
  long size;
  bool opens;
  int count;
  int reads;  // records asked for
  int closes;
};

TEST_F(Intro, DiskPauseReadsRecordsUntilCountOrAShortRead) {
  const PauseCase cases[] = {
      {"long file, 20 records", 100000, true, 20, 20, 1},
      {"long file, 30 records", 100000, true, 30, 30, 1},
      {"exactly 20 records", 20 * 512, true, 20, 20, 1},
      {"five and a half records", 5 * 512 + 256, true, 20, 6, 1},
      {"empty file", 0, true, 20, 1, 1},
      {"cannot be opened", 100000, false, 20, 0, 0},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files(c.size, c.opens);
    pc::MachineConfig config;
    config.files = &files;
    config.programPath = "C:\\DEMOS\\VELMORA.EXE";
    pc::Machine m(config);
    pc::MachineScope scope(m);
    Ns start = m.Now();
    DiskPause(static_cast<std::uint8_t>(c.count));
    Ns spent = m.Now() - start;
    EXPECT_EQ(files.opens, 1);
    EXPECT_EQ(files.lastPath, "C:\\DEMOS\\VELMORA.EXE");
    EXPECT_EQ(files.reads, c.reads);
    EXPECT_EQ(files.closes, c.closes);
    EXPECT_EQ(m.dos().OpenFiles(), 0);
    // Each record read costs the drive's time; the first after the open also the access.
    long records = std::min<long>(c.reads, (c.size + 511) / 512);
    Ns disk = records * pc::Dos::kDiskRecordNs + (records ? pc::Dos::kDiskAccessNs : 0);
    EXPECT_GE(spent, disk);
    EXPECT_LT(spent, disk + 200 * kNsPerUs);
  }
}

TEST_F(Intro, PicturesGoIntoTheirPlanes) {
  ShowEgaPicA();
  EXPECT_EQ(Vga().Mode(), 0x0D);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(std::memcmp(Vga().Plane(p), kEgaPicA + 8000 * p, 8000), 0) << "plane " << p;
    for (int i = 8000; i < 16000; ++i) ASSERT_EQ(Vga().Plane(p)[i], 0) << "plane " << p;
  }
  EXPECT_EQ(Vga().SequencerRegister(0x02), 0x0F);

  ShowEgaPicB();
  EXPECT_EQ(Vga().Mode(), 0x0E);
  EXPECT_EQ(std::memcmp(Vga().Plane(0), kEgaPicB, 16000), 0);
  EXPECT_EQ(std::memcmp(Vga().Plane(3), kEgaPicB, 16000), 0);
  EXPECT_EQ(std::memcmp(Vga().Plane(1), kEgaPicB + 16000, 16000), 0);
  EXPECT_EQ(std::memcmp(Vga().Plane(2), kEgaPicB + 16000, 16000), 0);
  EXPECT_EQ(Vga().SequencerRegister(0x02), 0x0F);
}

// Picture A: white ground, the disk's light blue, grey and black; picture B: light blue ground
// with white text and frame and a few black pixels. Changing palette register 9 recolours
// exactly B's background.
TEST_F(Intro, PicturesUseTheirColours) {
  ShowEgaPicA();
  int countA[16] = {};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ++countA[Vga().PlanarPixel(x, y, 40)];
  for (int c = 0; c < 16; ++c) {
    bool allowed = c == 0 || c == 7 || c == 9 || c == 15;
    EXPECT_EQ(countA[c] > 0, allowed) << "colour " << c;
  }
  EXPECT_GT(countA[15], 320 * 200 / 2);
  EXPECT_EQ(Vga().PlanarPixel(0, 0, 40), 15);

  ShowEgaPicB();
  int countB[16] = {};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) ++countB[At(x, y)];
  EXPECT_EQ(countB[0] + countB[9] + countB[15], 640 * 200);
  EXPECT_GT(countB[9], 640 * 200 / 2);
  EXPECT_GT(countB[15], 2000);
  EXPECT_GT(countB[0], 0);
  EXPECT_LT(countB[0], 640 * 200 / 100);

  pc::Picture before, after;
  Vga().Render(before);
  SetAttributeRegister(9, 0x04);
  Vga().Render(after);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) {
      bool changed = before.rgb[y * 640 + x] != after.rgb[y * 640 + x];
      ASSERT_EQ(changed, At(x, y) == 9) << x << "," << y;
    }
}

// Samples palette register 9 at every retrace.
class PaletteWatch : public pc::HostLink {
 public:
  void OnFrame(pc::Machine& m) override { seen.insert(m.vga().AttributeRegister(9)); }
  std::set<int> seen;
};

TEST_F(Intro, ColourFlashFlickersRegister9AndEndsAt1) {
  ShowEgaPicB();
  SetAttributeRegister(0x03, 0x2A);  // a register the flash must leave alone
  std::uint8_t before[16];
  for (int i = 0; i < 16; ++i) before[i] = Vga().AttributeRegister(i);
  pc::FarProc timerVector = m_.ReadVector(8);
  PaletteWatch watch;
  m_.SetHost(&watch);

  Ns start = m_.Now();
  ColourFlash();
  Ns spent = m_.Now() - start;

  EXPECT_EQ(Vga().AttributeRegister(9), 1);
  for (int i = 0; i < 16; ++i) {
    if (i == 9) continue;
    EXPECT_EQ(Vga().AttributeRegister(i), before[i]) << "register " << i;
  }
  EXPECT_EQ(m_.ReadVector(8), timerVector);
  const Ns ticks = 12500LL * 256 * pc::kNsPerSecond / pc::kPitHz;
  EXPECT_NEAR(static_cast<double>(spent), static_cast<double>(ticks + 5 * kNsPerMs), 20e3);
  // The handler went on counting through the 5 ms at the end: about 23 ticks of 214.6 us.
  EXPECT_GE(FlashTicks, -24);
  EXPECT_LE(FlashTicks, -22);
  // About 188 frames of random colours.
  EXPECT_GT(watch.seen.size(), 40u);
  m_.SetHost(nullptr);
}

struct GuruCase {
  const char* name;
  std::vector<std::uint8_t> bytes;  // scan codes typed before the box
  int passes;
  bool frameOn;
};

TEST_F(Intro, GuruBoxBlinksUntilSpaceOrEsc) {
  const GuruCase cases[] = {
      {"no key", {}, 26, false},
      {"Space", {0x39, 0xB9}, 1, true},
      {"Esc", {0x01, 0x81}, 1, true},
      {"Alt+D: extended, second code 32", {0x38, 0x20, 0xA0, 0xB8}, 1, true},
      {"X, then Space", {0x2D, 0xAD, 0x39, 0xB9}, 2, false},
      {"X only", {0x2D, 0xAD}, 26, false},
  };
  for (const GuruCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine m;
    pc::MachineScope scope(m);
    ResetShowState();
    EgaPicB = kEgaPicB;
    ShowEgaPicB();
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      m.keyboard().Queue(m.Now() + static_cast<Ns>(i + 1) * kNsPerMs, c.bytes[i]);
    m.Spend(50 * kNsPerMs);
    std::vector<std::uint8_t> planes[4];
    for (int p = 0; p < 4; ++p) planes[p].assign(m.vga().Plane(p), m.vga().Plane(p) + 16000);

    Ns start = m.Now();
    GuruBox();
    Ns spent = m.Now() - start;
    EXPECT_GE(spent, c.passes * 250 * kNsPerMs);
    EXPECT_LT(spent, c.passes * 250 * kNsPerMs + 15 * kNsPerMs);

    auto at = [&](int x, int y) { return m.vga().PlanarPixel(x, y, 80); };
    // The picture's rows 0-167 now stand in rows 32-199.
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(std::memcmp(m.vga().Plane(p) + 2560, planes[p].data(), 13440), 0);
    // The frame, on or off; the band black around it.
    const int frame[][2] = {{8, 1}, {631, 4}, {8, 29}, {631, 26}, {15, 5}, {624, 25}, {320, 2}};
    for (auto [x, y] : frame) EXPECT_EQ(at(x, y), c.frameOn ? 4 : 0) << x << "," << y;
    const int black[][2] = {{7, 1}, {632, 29}, {16, 5}, {623, 25}, {0, 0}, {639, 31}, {320, 30}};
    for (auto [x, y] : black) EXPECT_EQ(at(x, y), 0) << x << "," << y;
    // The messages inside, in red, at their cells.
    int red = 0;
    for (int y = 5; y <= 25; ++y)
      for (int x = 16; x <= 623; ++x) {
        std::uint8_t v = at(x, y);
        ASSERT_TRUE(v == 0 || v == 4) << x << "," << y;
        if (v != 4) continue;
        ++red;
        ASSERT_TRUE((y >= 8 && y < 16 && x >= 96 && x < 96 + 54 * 8) ||
                    (y >= 16 && y < 24 && x >= 176 && x < 176 + 34 * 8))
            << x << "," << y;
      }
    EXPECT_GT(red, 300);
    EXPECT_FALSE(m.runTime().DirectVideo());
    EXPECT_EQ(m.runTime().TextAttr() & 0x0F, 7);
    EXPECT_EQ(m.vga().GraphicsRegister(0x05) & 3, 0);
  }
}

TEST_F(Intro, BigTextLinesSpanTheirWidthsInTheGreyRamp) {
  BigTextScreen();
  EXPECT_EQ(Vga().Mode(), 0x10);
  const int tops[4] = {125, 150, 175, 200};
  const int spans[4][2] = {{127, 511}, {72, 567}, {1, 639}, {112, 527}};
  for (int l = 0; l < 4; ++l) {
    int lo = 640, hi = -1;
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 640; ++x) {
        std::uint8_t v = At(x, tops[l] + r);
        if (!v) continue;
        ASSERT_EQ(v, r < 2 ? 1 : r) << "line " << l << " row " << r << " x " << x;
        lo = std::min(lo, x), hi = std::max(hi, x);
      }
    EXPECT_EQ(lo, spans[l][0]) << kTitleLines[l];
    EXPECT_EQ(hi, spans[l][1]) << kTitleLines[l];
  }
  // Nothing outside the four bands.
  for (int y = 0; y < 350; ++y) {
    if (y >= 125 && y < 216) continue;
    for (int x = 0; x < 640; ++x) ASSERT_EQ(At(x, y), 0) << x << "," << y;
  }
  const int entries[15] = {1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int k = 1; k <= 15; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Vga().Dac(entries[k - 1], c), 65 - 2 * k) << k;
  }
}

TEST_F(Intro, BigTextWaitsPerColumnAndAfterTheLine) {
  SetVideoMode(0x10);
  const std::uint8_t* space = GlyphRecord(ColumnFont, ' ');
  struct {
    const char* text;
    Ns want;
  } cases[] = {
      {"", 1250 * kNsPerMs},
      {" ", (GlyphWidth(space) * 7 + 1250) * kNsPerMs},
      {"   ", (3 * GlyphWidth(space) * 7 + 1250) * kNsPerMs},
  };
  for (const auto& c : cases) {
    Ns start = m_.Now();
    DrawBigText(c.text, 10, 10);
    EXPECT_EQ(m_.Now() - start, c.want) << '"' << c.text << '"';
  }
}

}  // namespace
