// The picture as the beam draws it: a change in the middle of a frame shows from the pixel being
// scanned at that moment on, a display-off interval shows the overscan colour where the beam
// crosses it, and over the whole show the colour flash draws bands while the warp part, whose
// uploads fall into the retrace, looks exactly as a picture made at the end of each frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "host/run/session.h"
#include "intro/colour_flash.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

constexpr pc::Ns kMs = pc::kNsPerMs;

// The moment half-way through dot `dot` of scan line `line` of frame `frame`: the beam has passed
// that dot and none after it.
pc::Ns MidDot(std::int64_t frame, int line, int dot) {
  const std::int64_t d = std::int64_t{line} * 800 + dot;
  return pc::FrameStart(frame) + (d * 40000 + 20000) / 1007;
}

struct PixelAt {
  int x, y;
};

struct ChangeCase {
  const char* what;
  std::uint8_t mode;
  int line, dot;     // when the change lands (scan line of the frame, dot of that line)
  PixelAt firstNew;  // the first pixel that shows it
  bool fillMemory;   // the change: a fill of video memory with colour 1, or DAC entry 0 made red
};

TEST(BeamTiming, AChangeShowsFromThePixelTheBeamIsScanning) {
  const ChangeCase cases[] = {
      {"DAC, mode 13h, first scan of row 50", 0x13, 37 + 100, 639, {0, 51}, false},
      {"DAC, mode 13h, row 50 half-way", 0x13, 37 + 100, 319, {160, 50}, false},
      {"DAC, mode 13h, second scan of row 50", 0x13, 37 + 101, 10, {0, 51}, false},
      {"DAC, mode 13h, in the horizontal blank", 0x13, 37 + 100, 700, {0, 51}, false},
      {"DAC, mode 13h, before the first visible line", 0x13, 30, 0, {0, 0}, false},
      {"DAC, mode 0Eh, row 20 half-way", 0x0E, 37 + 40, 319, {320, 20}, false},
      {"DAC, mode 10h, line 100 half-way", 0x10, 62 + 100, 319, {320, 100}, false},
      {"DAC, text mode, line 160 half-way", 0x03, 37 + 160, 319, {360, 160}, false},
      {"memory, mode 13h, row 120 a quarter in", 0x13, 37 + 240, 159, {80, 120}, true},
      {"memory, mode 0Dh, row 10 half-way", 0x0D, 37 + 20, 319, {160, 10}, true},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Machine m;
    pc::Vga& vga = m.vga();
    vga.SetMode(c.mode);
    if (c.mode == 0x03) {  // blanks on colour 0, no cursor
      for (int cell = 0; cell < 2000; ++cell)
        vga.WriteB800(static_cast<std::uint16_t>(2 * cell + 1), 0x00);
      m.Out(0x3D4, 0x0A);
      m.Out(0x3D5, 0x20);
    }
    const pc::Ns at = MidDot(1, c.line, c.dot);
    if (c.fillMemory) {
      m.Out(0x3C4, 0x02);  // map mask: the fill writes colour 1 (plane 0) in the planar modes
      m.Out(0x3C5, 0x01);
      m.AdvanceTo(at);
      vga.FillA000(0, c.mode == 0x13 ? 1 : 0xFF, 64000);
    } else {
      m.AdvanceTo(at - 3 * pc::kPortAccessNs);
      m.Out(0x3C8, 0);  // DAC entry 0 := red; the third data write lands at the moment
      m.Out(0x3C9, 63);
      m.Out(0x3C9, 0);
      ASSERT_EQ(m.Now(), at);
      m.Out(0x3C9, 0);
    }
    m.AdvanceTo(pc::FrameStart(2));
    const pc::Picture& f = vga.CompletePicture();
    pc::Picture now;
    vga.Render(now);  // the change as the next frames show it
    ASSERT_EQ(f.width, now.width);
    ASSERT_EQ(f.height, now.height);
    const int first = c.firstNew.y * f.width + c.firstNew.x;
    // Before the change the screen was black throughout.
    for (int o = 0; o < f.width * f.height; ++o)
      ASSERT_EQ(f.rgb[o], o < first ? 0u : now.rgb[o])
          << "pixel " << o % f.width << ", " << o / f.width;
    EXPECT_NE(now.rgb[first], 0u);
  }
}

// The attribute write's display-off interval (index with bit 5 clear until the index with bit 5
// set) shows the overscan colour for the dots the beam crosses in it, and nothing else changes.
// In a 200-line mode it shows on the row whichever of the row's two scans it falls on.
TEST(BeamTiming, DisplayOffIntervalShowsTheOverscanColourOnItsLine) {
  for (int scan : {0, 1}) {
    SCOPED_TRACE(scan == 0 ? "first scan of row 100" : "second scan of row 100");
    pc::Machine m;
    pc::Vga& vga = m.vga();
    vga.SetMode(0x0E);
    m.Out(0x3C4, 0x02);  // map mask: all planes, colour 15 everywhere
    m.Out(0x3C5, 0x0F);
    vga.FillA000(0, 0xFF, 16000);
    const std::uint32_t white = vga.PaletteRgb(15),
                        overscan = vga.DacRgb(vga.AttributeRegister(0x11));
    ASSERT_NE(white, overscan);
    m.AdvanceTo(MidDot(1, 37 + 2 * 100 + scan, 100) - pc::kPortAccessNs);
    m.In(0x3DA);         // flip-flop to the index
    m.Out(0x3C0, 0x09);  // index 9, bit 5 clear: the display goes off (at dot 100)
    m.Out(0x3C0, 0x01);  // palette register 9
    m.Out(0x3C0, 0x29);  // bit 5 set: on again, 2 us later
    m.AdvanceTo(pc::FrameStart(2));
    const pc::Picture& f = vga.CompletePicture();
    int dark = 0, firstDark = -1;
    for (int o = 0; o < f.width * f.height; ++o) {
      if (f.rgb[o] == white) continue;
      ASSERT_EQ(f.rgb[o], overscan) << o;
      if (firstDark < 0) firstDark = o;
      ASSERT_EQ(o, firstDark + dark) << "one unbroken dash";
      ++dark;
    }
    // 2 us is 50.35 dots, one pixel each in this mode; the dash starts with the dot after 100.
    EXPECT_EQ(firstDark, 100 * 640 + 101);
    EXPECT_GE(dark, 50);
    EXPECT_LE(dark, 51);
  }
}

// --- The whole show
// -------------------------------------------------------------------------------

// Runs the show with every frame composed and looks at each one as it is handed over.
class WatchedRun : public host::ShowRun {
 public:
  explicit WatchedRun(std::function<void(pc::Machine&)> look)
      : ShowRun(Options()), look_(std::move(look)) {}

 protected:
  static host::SessionOptions Options() {
    host::SessionOptions o;
    o.headless = true;
    o.printLastScreen = false;
    o.keys.push_back({"y", 0});
    return o;
  }
  void OnShowStart(pc::Machine& m) override { m.vga().ComposeFrames(true); }
  void OnRetrace(pc::Machine& m) override {
    m.vga().ComposeFrames(true);
    look_(m);
  }

 private:
  std::function<void(pc::Machine&)> look_;
};

// What the flash's frames showed, and how the warp part's frames compared.
struct ShowSeen {
  int flashFrames = 0, singleColourFlashFrames = 0;
  int bandsAt1500Ms = 0, dashesAt1500Ms = 0;
  int warpFrames = 0, warpFramesDiffering = 0;
  int status = -1;
};

// Colour 9, the picture's background, over the rows of a flash frame: the number of bands (runs
// of rows whose rightmost background pixel has one colour) and of rows with a dark dash (a run of
// at least 20 background pixels in the overscan colour amid lit ones).
void CountBands(const pc::Vga& vga, const pc::Picture& f, int& bands, int& dashes,
                std::set<std::uint32_t>& colours) {
  const std::uint32_t overscan = vga.DacRgb(vga.AttributeRegister(0x11));
  bands = dashes = 0;
  std::uint32_t previous = 0xFFFFFFFF;
  for (int y = 0; y < f.height; ++y) {
    std::uint32_t rowColour = 0xFFFFFFFF;
    int darkRun = 0, longestDark = 0;
    bool lit = false;
    for (int x = 0; x < f.width; ++x) {
      if (vga.PlanarPixel(x, y, 80) != 9) continue;
      const std::uint32_t c = f.rgb[y * f.width + x];
      rowColour = c;
      colours.insert(c);
      darkRun = c == overscan ? darkRun + 1 : 0;
      longestDark = std::max(longestDark, darkRun);
      lit = lit || c != overscan;
    }
    if (rowColour == 0xFFFFFFFF) continue;
    if (rowColour != previous) ++bands;
    previous = rowColour;
    if (lit && longestDark >= 20 && rowColour != overscan) ++dashes;
  }
}

const ShowSeen& SeenOverTheShow() {
  static const ShowSeen seen = [] {
    ShowSeen s;
    bool flashBefore = false, warpBefore = false, lookedAt1500 = false;
    pc::Ns flashStart = 0;
    WatchedRun run([&](pc::Machine& m) {
      pc::Vga& vga = m.vga();
      // The frame just handed over was scanned wholly inside the flash when the flash handler
      // held vector 8 at both of its retraces.
      const bool flashNow = m.ReadVector(8) == &FlashTimerHandler;
      if (flashNow && !flashBefore) flashStart = m.Now();
      if (flashNow && flashBefore) {
        ++s.flashFrames;
        int bands = 0, dashes = 0;
        std::set<std::uint32_t> colours;
        CountBands(vga, vga.CompletePicture(), bands, dashes, colours);
        if (colours.size() < 2) ++s.singleColourFlashFrames;
        if (!lookedAt1500 && m.Now() >= flashStart + 1500 * kMs) {
          lookedAt1500 = true;
          s.bandsAt1500Ms = bands;
          s.dashesAt1500Ms = dashes;
        }
      }
      flashBefore = flashNow;
      // The warp part runs in mode 13h; its first frame is the mode set's.
      const bool warpNow = vga.Mode() == 0x13 && m.Now() > 20 * pc::kNsPerSecond;
      if (warpNow && warpBefore) {
        ++s.warpFrames;
        pc::Picture end;
        vga.Render(end);
        if (end.rgb != vga.CompletePicture().rgb) ++s.warpFramesDiffering;
      }
      warpBefore = warpNow;
    });
    std::string error;
    if (run.Open(&error)) s.status = run.Run(&error);
    return s;
  }();
  return seen;
}

TEST(BeamOverTheShow, TheColourFlashDrawsBandsAndDashesInEveryFrame) {
  const ShowSeen& s = SeenOverTheShow();
  ASSERT_EQ(s.status, 0);
  EXPECT_GT(s.flashFrames, 180);  // about 2.68 s of frames
  EXPECT_EQ(s.singleColourFlashFrames, 0);
  // About 4661 writes a second, one every 6.7 scan lines: some 59 bands in the visible part.
  EXPECT_GE(s.bandsAt1500Ms, 40);
  EXPECT_LE(s.bandsAt1500Ms, 70);
  EXPECT_GE(s.dashesAt1500Ms, 15);
}

TEST(BeamOverTheShow, EveryWarpFrameEqualsThePictureAtItsEnd) {
  const ShowSeen& s = SeenOverTheShow();
  ASSERT_EQ(s.status, 0);
  EXPECT_GT(s.warpFrames, 40000);
  EXPECT_EQ(s.warpFramesDiffering, 0);
}

}  // namespace
