// BIOS video service 10h and the run time console on top of it: mode set, cursor, character
// output in text and graphics modes, scrolling, the display combination query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/rom_fonts.h"
#include "pc/run_time.h"
#include "pc/vga.h"

namespace {

pc::Registers Call(pc::Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                   std::uint16_t dx = 0) {
  pc::Registers r;
  r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
  m.bios().Int10(r);
  return r;
}

char CharAt(pc::Machine& m, int row, int column) {
  return static_cast<char>(m.vga().ReadB800(static_cast<std::uint16_t>((row * 80 + column) * 2)));
}

std::uint8_t AttrAt(pc::Machine& m, int row, int column) {
  return m.vga().ReadB800(static_cast<std::uint16_t>((row * 80 + column) * 2 + 1));
}

std::string RowText(pc::Machine& m, int row, int from, int n) {
  std::string s;
  for (int c = from; c < from + n; ++c) s += CharAt(m, row, c);
  return s;
}

std::uint16_t CrtcCursor(pc::Machine& m) {
  m.Out(0x3D4, 0x0E);
  const int high = m.In(0x3D5);
  m.Out(0x3D4, 0x0F);
  return static_cast<std::uint16_t>(high << 8 | m.In(0x3D5));
}

}  // namespace

TEST(BiosVideo, SetModeClearsUnlessBit7AndReportsTheMode) {
  pc::Machine m;
  pc::MachineScope scope(m);
  Call(m, 0x0013);
  m.vga().WriteA000(1000, 0x55);
  Call(m, 0x0093);  // bit 7: keep the memory
  EXPECT_EQ(m.vga().Mode(), 0x13);
  EXPECT_EQ(m.vga().ReadA000(1000), 0x55);
  pc::Registers r = Call(m, 0x0F00);
  EXPECT_EQ(r.al(), 0x13);
  EXPECT_EQ(r.ah(), 40);
  Call(m, 0x0013);
  EXPECT_EQ(m.vga().ReadA000(1000), 0);
  Call(m, 0x0200, 0, 0, 0x0A05);
  Call(m, 0x0003);
  r = Call(m, 0x0300);
  EXPECT_EQ(r.dx, 0);  // the mode set homes the cursor
  EXPECT_EQ(r.cx, 0x0607);
  EXPECT_EQ(CharAt(m, 0, 0), ' ');
  EXPECT_EQ(AttrAt(m, 24, 79), 0x07);
  EXPECT_EQ(Call(m, 0x0F00).ax, 0x5003);
}

TEST(BiosVideo, CursorSetAndGetMoveTheHardwareCursor) {
  pc::Machine m;
  Call(m, 0x0200, 0, 0, 0x050A);  // row 5, column 10
  pc::Registers r = Call(m, 0x0300);
  EXPECT_EQ(r.dh(), 5);
  EXPECT_EQ(r.dl(), 10);
  EXPECT_EQ(CrtcCursor(m), 5 * 80 + 10);
  EXPECT_EQ(m.vga().CursorOffset(), 5 * 80 + 10);
}

TEST(BiosVideo, CharacterAndAttributeAndTeletypeInTextMode) {
  pc::Machine m;
  Call(m, 0x0200, 0, 0, 0x024E);  // row 2, column 78
  Call(m, 0x0958, 0x001F, 3);     // 'X' in white on blue, three times
  EXPECT_EQ(RowText(m, 2, 78, 2) + CharAt(m, 3, 0), "XXX");
  EXPECT_EQ(AttrAt(m, 3, 0), 0x1F);
  EXPECT_EQ(CharAt(m, 3, 1), ' ');
  EXPECT_EQ(Call(m, 0x0300).dx, 0x024E);  // 09h leaves the cursor
  // Teletype keeps each cell's attribute, wraps at column 80, and knows CR, LF and BS.
  for (char c : std::string("AB\bC")) Call(m, static_cast<std::uint16_t>(0x0E00 | c));
  EXPECT_EQ(RowText(m, 2, 78, 2), "AB");  // the backspace at column 0 stays there
  EXPECT_EQ(CharAt(m, 3, 0), 'C');
  EXPECT_EQ(AttrAt(m, 2, 79), 0x1F);
  EXPECT_EQ(Call(m, 0x0300).dx, 0x0301);
  for (char c : std::string("\r\nZ")) Call(m, static_cast<std::uint16_t>(0x0E00 | c));
  EXPECT_EQ(CharAt(m, 4, 0), 'Z');
  EXPECT_EQ(Call(m, 0x0300).dx, 0x0401);
  // A line feed on the last row scrolls; the new row takes the attribute under the cursor.
  Call(m, 0x0200, 0, 0, 0x1805);
  Call(m, 0x0920, 0x0030, 1);
  Call(m, 0x0E0A);
  EXPECT_EQ(CharAt(m, 3, 0), 'Z');
  EXPECT_EQ(Call(m, 0x0300).dx, 0x1805);
  EXPECT_EQ(AttrAt(m, 24, 0), 0x30);
  EXPECT_EQ(AttrAt(m, 23, 5), 0x30);
}

TEST(BiosVideo, ScrollUpMovesTheWindowAndBlanksWithTheAttribute) {
  pc::Machine m;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      m.vga().WriteB800(static_cast<std::uint16_t>((row * 80 + col) * 2),
                        static_cast<std::uint8_t>('A' + row));
      m.vga().WriteB800(static_cast<std::uint16_t>((row * 80 + col) * 2 + 1), 0x07);
    }
  Call(m, 0x0602, 0x4E00, 0x050A, 0x0A14);  // 2 lines, rows 5-10, columns 10-20
  EXPECT_EQ(RowText(m, 5, 9, 13), "FHHHHHHHHHHHF");
  EXPECT_EQ(RowText(m, 8, 9, 13), "IKKKKKKKKKKKI");
  EXPECT_EQ(RowText(m, 9, 9, 13), "J           J");
  EXPECT_EQ(RowText(m, 10, 10, 11), "           ");
  EXPECT_EQ(AttrAt(m, 10, 20), 0x4E);
  EXPECT_EQ(AttrAt(m, 8, 20), 0x07);
  EXPECT_EQ(RowText(m, 11, 10, 3), "LLL");
  Call(m, 0x0600, 0x1700, 0x0000, 0x184F);  // AL 0: blank the whole window
  EXPECT_EQ(RowText(m, 0, 0, 80), std::string(80, ' '));
  EXPECT_EQ(AttrAt(m, 24, 79), 0x17);
}

TEST(BiosVideo, DisplayCombinationAnswersPerDisplay) {
  struct Case {
    pc::DisplayKind display;
    bool answers;
    std::uint8_t code;
  };
  const Case kCases[] = {
      {pc::DisplayKind::kVgaColour, true, 0x08}, {pc::DisplayKind::kVgaMono, true, 0x07},
      {pc::DisplayKind::kMcga, true, 0x0C},      {pc::DisplayKind::kEga, false, 0},
      {pc::DisplayKind::kCga, false, 0},         {pc::DisplayKind::kMda, false, 0}};
  for (const Case& c : kCases) {
    pc::MachineConfig config;
    config.display = c.display;
    pc::Machine m(config);
    const pc::Registers r = Call(m, 0x1A00, 0x5555);
    EXPECT_EQ(r.al() == 0x1A, c.answers) << int(c.display);
    EXPECT_EQ(r.bx, c.answers ? c.code : 0x5555) << int(c.display);
  }
}

TEST(BiosVideo, GraphicsModesDrawTheGlyphInTheForegroundColour) {
  struct Case {
    int mode, pitch;
  };
  for (const Case& c : {Case{0x0E, 80}, Case{0x10, 80}, Case{0x0D, 40}, Case{0x13, 0}}) {
    pc::Machine m;
    pc::Vga& vga = m.vga();
    Call(m, static_cast<std::uint16_t>(c.mode));
    constexpr int kRow = 3, kColumn = 5;
    auto pixel = [&](int i, int r) {
      const int x = kColumn * 8 + i, y = kRow * 8 + r;
      return c.pitch ? vga.PlanarPixel(x, y, c.pitch) : vga.Pixel13(x, y);
    };
    auto ink = [](int i, int r) { return (pc::kRomFont8x8['A' * 8 + r] >> (7 - i)) & 1; };
    // The cell starts in colour 9.
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) {
        const int x = kColumn * 8 + i, y = kRow * 8 + r;
        if (c.pitch)
          for (int p : {0, 3})
            vga.MutablePlane(p)[y * c.pitch + x / 8] |= std::uint8_t(0x80 >> (x % 8));
        else
          vga.WriteA000(static_cast<std::uint16_t>(y * 320 + x), 9);
      }
    Call(m, 0x0200, 0, 0, kRow << 8 | kColumn);
    Call(m, 0x0941, 0x0086, 1);  // 'A', exclusive-or colour 6
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) ASSERT_EQ(pixel(i, r), ink(i, r) ? 9 ^ 6 : 9) << c.mode;
    Call(m, 0x0941, 0x0086, 1);  // again: gone
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) ASSERT_EQ(pixel(i, r), 9) << c.mode;
    Call(m, 0x0941, 0x0004, 1);  // replace: colour 4 on colour 0
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) ASSERT_EQ(pixel(i, r), ink(i, r) ? 4 : 0) << c.mode;
    EXPECT_EQ(pixel(-1, 0), 0);  // the cell to the left is untouched
    EXPECT_EQ(Call(m, 0x0300).dx, kRow << 8 | kColumn);
    // Teletype draws in BL and moves on.
    Call(m, 0x0E42, 0x0002);
    EXPECT_EQ(Call(m, 0x0300).dx, kRow << 8 | (kColumn + 1));
  }
}

TEST(RunTimeConsole, LinesCursorColourAndScrollingInTextMode) {
  pc::Machine m;
  pc::MachineScope scope(m);
  pc::WriteLn("Hello");
  pc::TextColor(14);
  pc::Write("World ");
  pc::WriteNumber(-42);
  EXPECT_EQ(RowText(m, 0, 0, 6), "Hello ");
  EXPECT_EQ(RowText(m, 1, 0, 10), "World -42 ");
  EXPECT_EQ(AttrAt(m, 0, 0), 0x07);
  EXPECT_EQ(AttrAt(m, 1, 0), 0x0E);
  EXPECT_EQ(CrtcCursor(m), 80 + 9);
  pc::GotoXY(70, 3);
  pc::Write("0123456789AB");  // wraps to the next row
  EXPECT_EQ(RowText(m, 2, 69, 11), "0123456789A");
  EXPECT_EQ(RowText(m, 3, 0, 2), "B ");
  // Twenty-five more lines scroll the screen: the last one stands on row 23, row 24 is blank.
  for (int i = 0; i < 25; ++i) pc::WriteLn("line " + std::to_string(i));
  EXPECT_EQ(RowText(m, 23, 0, 8), "line 24 ");
  EXPECT_EQ(RowText(m, 0, 0, 8), "line 1  ");
  EXPECT_EQ(RowText(m, 24, 0, 80), std::string(80, ' '));
  EXPECT_EQ(CrtcCursor(m), 24 * 80);
}

TEST(RunTimeConsole, WithoutDirectVideoTextLandsOnTheGraphicsScreen) {
  pc::Machine m;
  pc::MachineScope scope(m);
  Call(m, 0x000E);
  pc::SetDirectVideo(false);
  pc::TextColor(4);
  pc::GotoXY(13, 2);
  pc::Write("Hi");
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 16; ++i) {
      const int glyph = pc::kRomFont8x8[(i < 8 ? 'H' : 'i') * 8 + r];
      const bool ink = (glyph >> (7 - i % 8)) & 1;
      ASSERT_EQ(m.vga().PlanarPixel(12 * 8 + i, 8 + r, 80), ink ? 4 : 0) << i << "," << r;
    }
  EXPECT_EQ(m.bios().CursorColumn(), 14);
}

// Grey-scale summing: on at power-on with a monochrome VGA monitor, switched by function 12h
// BL=33h, applied to what the mode set and function 10h load; the DAC's own ports stay as they
// are. Light blue (21, 21, 63) sums to grey 26, yellow (63, 63, 21) to 58.
TEST(BiosVideo, GreySummingTurnsTheLoadedPalettesIntoGreysOfTheSameBrightness) {
  struct Case {
    const char* what;
    pc::DisplayKind display;
    int switchTo;  // -1: left as at power-on; 0: on; 1: off (AL of function 12h BL=33h)
    bool summed;
  };
  const Case kCases[] = {
      {"a monochrome VGA sums from power-on", pc::DisplayKind::kVgaMono, -1, true},
      {"a colour VGA does not", pc::DisplayKind::kVgaColour, -1, false},
      {"a colour VGA sums once asked to", pc::DisplayKind::kVgaColour, 0, true},
      {"a monochrome VGA stops once asked to", pc::DisplayKind::kVgaMono, 1, false},
      {"an EGA BIOS knows no summing", pc::DisplayKind::kEga, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    pc::MachineConfig config;
    config.display = c.display;
    pc::Machine m(config);
    pc::MachineScope scope(m);
    if (c.switchTo >= 0) {
      const pc::Registers r = Call(m, static_cast<std::uint16_t>(0x1200 | c.switchTo), 0x0033);
      EXPECT_EQ(r.al() == 0x12, c.display != pc::DisplayKind::kEga);
    }
    auto rgb = [&m](int entry) {
      return std::vector<int>{m.vga().Dac(entry, 0), m.vga().Dac(entry, 1), m.vga().Dac(entry, 2)};
    };
    using V = std::vector<int>;
    // At power-on only a monochrome monitor's palette is summed.
    EXPECT_EQ(rgb(0x39), (c.display == pc::DisplayKind::kVgaMono ? V{26, 26, 26} : V{21, 21, 63}));
    Call(m, 0x000E);  // mode 0Eh: light blue is colour 9, entry 19h; yellow colour 14, entry 16h
    EXPECT_EQ(rgb(0x19), (c.summed ? V{26, 26, 26} : V{21, 21, 63}));
    EXPECT_EQ(rgb(0x16), (c.summed ? V{58, 58, 58} : V{63, 63, 21}));
    // Function 10h: set one entry, read it back.
    Call(m, 0x1010, 0x0040, 0x2A00, 0x3F00);  // entry 40h := red 63, green 42, blue 0
    const pc::Registers read = Call(m, 0x1015, 0x0040);
    if (c.display == pc::DisplayKind::kEga) {
      EXPECT_EQ(rgb(0x40), (V{0, 0, 0}));
    } else {
      EXPECT_EQ(rgb(0x40), (c.summed ? V{44, 44, 44} : V{63, 42, 0}));
      EXPECT_EQ(read.dh(), rgb(0x40)[0]);
      EXPECT_EQ(read.cx, (rgb(0x40)[1] << 8) | rgb(0x40)[2]);
    }
    // The DAC's ports take what they are given.
    pc::Outp(0x3C8, 0x41);
    for (int v : {63, 0, 0}) pc::Outp(0x3C9, static_cast<std::uint8_t>(v));
    EXPECT_EQ(rgb(0x41), (V{63, 0, 0}));
  }
}

TEST(BiosVideo, GreySummingOfARangeOnRequest) {
  pc::Machine m;
  Call(m, 0x0013);
  Call(m, 0x101B, 0x0002, 0x0003);  // entries 2-4: green, cyan, red
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(m.vga().Dac(1, c), c == 2 ? 42 : 0);  // blue, left as it was
    EXPECT_EQ(m.vga().Dac(2, c), 25);               // 59 % of 42
    EXPECT_EQ(m.vga().Dac(3, c), 29);
    EXPECT_EQ(m.vga().Dac(4, c), 13);
    EXPECT_EQ(m.vga().Dac(5, c), c == 1 ? 0 : 42);  // magenta, left as it was
  }
}
