// BIOS video service 10h.
//
// A VGA BIOS that finds a monochrome monitor turns grey-scale summing on: every palette it loads
// afterwards (at a mode set, through function 10h) goes to the DAC as greys of the same
// brightness. Function 12h BL=33h turns it on and off; the DAC's own ports are not affected.
//
// Text mode 03h: 80x25 cells at B800h. Graphics modes: character cells of 8x8 pixels drawn with
// the ROM's 8x8 set; 40x25 cells in 0Dh and 13h, 80x25 in 0Eh, 80x43 in 10h. In the planar modes
// a character replaces its whole cell (ink in the colour, the rest colour 0) or, with colour bit 7
// set, is exclusive-ored onto it; mode 13h does the same with the whole byte as colour.
#include <algorithm>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/rom_fonts.h"
#include "pc/run_time.h"
#include "pc/vga.h"

namespace pc {

namespace {

struct Geometry {
  int columns, rows, pitch;
  bool planar, text;
};

Geometry GeometryOf(std::uint8_t mode) {
  switch (mode) {
    case 0x0D:
      return {40, 25, 40, true, false};
    case 0x0E:
      return {80, 25, 80, true, false};
    case 0x10:
      return {80, 43, 80, true, false};
    case 0x13:
      return {40, 25, 320, false, false};
    default:
      return {80, 25, 160, false, true};
  }
}

std::uint8_t DisplayCode(DisplayKind kind) {
  switch (kind) {
    case DisplayKind::kVgaColour:
      return 0x08;
    case DisplayKind::kVgaMono:
      return 0x07;
    case DisplayKind::kMcga:
      return 0x0C;
    default:
      return 0;  // EGA, CGA and MDA BIOSes do not know the service
  }
}

// A colour's brightness as a grey: 30 % red, 59 % green and 11 % blue, rounded to the nearest
// of the 64 levels.
std::uint8_t GreySum(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((30 * r + 59 * g + 11 * b + 50) / 100);
}

// Mode 13h: the byte of pixel (x, y) in chain-4 memory.
std::uint8_t& Pixel13(Vga& vga, int x, int y) {
  const int offset = y * 320 + x;
  return vga.MutablePlane(offset & 3)[offset >> 2];
}

}  // namespace

void Bios::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  m_.runTime().CursorMoved(row, column);
  if (m_.vga().TextMode()) {
    const std::uint16_t cell = static_cast<std::uint16_t>(row * 80 + column);
    m_.Out(0x3D4, 0x0E);  // CRTC cursor location high
    m_.Out(0x3D5, static_cast<std::uint8_t>(cell >> 8));
    m_.Out(0x3D4, 0x0F);  // CRTC cursor location low
    m_.Out(0x3D5, static_cast<std::uint8_t>(cell & 0xFF));
  }
}

// Bit 7 of the mode number keeps the video memory as it is.
void Bios::SetMode(std::uint8_t mode) {
  m_.vga().SetMode(static_cast<std::uint8_t>(mode & 0x7F), (mode & 0x80) == 0);
  if (greySumming_) SumGreys(0, 256);  // the palette the mode set loaded
  SetCursor(0, 0);
}

bool Bios::VgaServices() const {
  return DisplayCode(m_.Config().display) != 0;
}

void Bios::SumGreys(int first, int count) {
  Vga& vga = m_.vga();
  for (int i = first; i < first + count && i < 256; ++i) {
    const std::uint8_t grey = GreySum(vga.Dac(i, 0), vga.Dac(i, 1), vga.Dac(i, 2));
    vga.SetDac(i, grey, grey, grey);
  }
}

void Bios::SetDacEntry(int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (greySumming_) r = g = b = GreySum(r & 0x3F, g & 0x3F, b & 0x3F);
  m_.vga().SetDac(entry, r, g, b);
}

void Bios::DrawGlyph(int row, int column, std::uint8_t ch, std::uint8_t colour) {
  Vga& vga = m_.vga();
  const Geometry g = GeometryOf(vga.Mode());
  const std::uint8_t* glyph = &kRomFont8x8[ch * 8];
  const bool xorMode = (colour & 0x80) != 0;
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t bits = glyph[r];
    const int y = row * 8 + r;
    if (g.planar) {
      const int offset = y * g.pitch + column;
      for (int p = 0; p < 4; ++p) {
        std::uint8_t& b = vga.MutablePlane(p)[offset];
        const std::uint8_t ink = (colour >> p) & 1 ? bits : 0;
        b = xorMode ? static_cast<std::uint8_t>(b ^ ink) : ink;
      }
    } else {
      for (int i = 0; i < 8; ++i) {
        std::uint8_t& px = Pixel13(vga, column * 8 + i, y);
        const bool ink = (bits >> (7 - i)) & 1;
        if (xorMode) {
          if (ink) px = static_cast<std::uint8_t>(px ^ (colour & 0x7F));
        } else {
          px = ink ? colour : 0;
        }
      }
    }
  }
}

void Bios::WriteCharAttr(std::uint8_t ch, std::uint8_t attribute, int count) {
  Vga& vga = m_.vga();
  const Geometry g = GeometryOf(vga.Mode());
  for (int i = 0; i < count; ++i) {
    const int cell = cursorRow_ * g.columns + cursorColumn_ + i;
    const int row = cell / g.columns, column = cell % g.columns;
    if (row >= g.rows) break;
    if (g.text) {
      vga.WriteB800(static_cast<std::uint16_t>(cell * 2), ch);
      vga.WriteB800(static_cast<std::uint16_t>(cell * 2 + 1), attribute);
    } else {
      DrawGlyph(row, column, ch, attribute);
    }
  }
}

// Moves the window's rows up by lines (all of them: blank the window, as 0 asks) and fills the
// rows that come free with blanks in the attribute (text) or with the colour (graphics).
void Bios::ScrollUp(int lines, std::uint8_t attribute, int top, int left, int bottom, int right) {
  Vga& vga = m_.vga();
  const Geometry g = GeometryOf(vga.Mode());
  bottom = std::min(bottom, g.rows - 1);
  right = std::min(right, g.columns - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  for (int row = top; row <= bottom; ++row) {
    const int from = row + lines;
    const bool copy = from <= bottom;
    for (int col = left; col <= right; ++col) {
      if (g.text) {
        const auto dst = static_cast<std::uint16_t>((row * 80 + col) * 2);
        const auto src = static_cast<std::uint16_t>((from * 80 + col) * 2);
        vga.WriteB800(dst, copy ? vga.ReadB800(src) : ' ');
        vga.WriteB800(static_cast<std::uint16_t>(dst + 1),
                      copy ? vga.ReadB800(static_cast<std::uint16_t>(src + 1)) : attribute);
        continue;
      }
      for (int r = 0; r < 8; ++r) {
        if (g.planar) {
          const int dst = (row * 8 + r) * g.pitch + col, src = (from * 8 + r) * g.pitch + col;
          for (int p = 0; p < 4; ++p) {
            std::uint8_t* plane = vga.MutablePlane(p);
            plane[dst] = copy ? plane[src] : ((attribute >> p) & 1 ? 0xFF : 0x00);
          }
        } else {
          for (int i = 0; i < 8; ++i) {
            const int x = col * 8 + i;
            Pixel13(vga, x, row * 8 + r) = copy ? Pixel13(vga, x, from * 8 + r) : attribute;
          }
        }
      }
    }
  }
}

void Bios::Teletype(std::uint8_t ch, std::uint8_t colour) {
  const Geometry g = GeometryOf(m_.vga().Mode());
  int row = cursorRow_, column = cursorColumn_;
  switch (ch) {
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (column > 0) --column;
      break;
    case 0x07:
      break;  // bell
    default:
      if (g.text)
        m_.vga().WriteB800(static_cast<std::uint16_t>((row * 80 + column) * 2), ch);
      else
        DrawGlyph(row, column, ch, colour);
      if (++column >= g.columns) {
        column = 0;
        ++row;
      }
  }
  if (row >= g.rows) {
    // Text mode: the new line takes the attribute under the cursor; graphics modes: colour 0.
    const std::uint8_t fill =
        g.text ? m_.vga().ReadB800(static_cast<std::uint16_t>(((g.rows - 1) * 80 + column) * 2 + 1))
               : 0;
    ScrollUp(1, fill, 0, 0, g.rows - 1, g.columns - 1);
    row = g.rows - 1;
  }
  SetCursor(row, column);
}

void Bios::Int10(Registers& r) {
  m_.Spend(kServiceCallNs);
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al());
      break;
    case 0x02:
      SetCursor(r.dh(), r.dl());
      break;
    case 0x03:
      r.SetDh(static_cast<std::uint8_t>(cursorRow_));
      r.SetDl(static_cast<std::uint8_t>(cursorColumn_));
      r.cx = 0x0607;  // cursor type as the mode set leaves it (lines 6-7 of an 8-line cell)
      break;
    case 0x06:
      ScrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x09:
      WriteCharAttr(r.al(), r.bl(), r.cx);
      break;
    case 0x0E:
      Teletype(r.al(), r.bl());
      break;
    case 0x0F: {
      const std::uint8_t mode = m_.vga().Mode();
      r.SetAl(mode);
      r.SetAh(static_cast<std::uint8_t>(GeometryOf(mode).columns));
      r.SetBh(0);
      break;
    }
    case 0x10:  // DAC registers
      if (!VgaServices()) break;
      if (r.al() == 0x10) {
        SetDacEntry(r.bx & 0xFF, r.dh(), r.ch(), r.cl());
      } else if (r.al() == 0x15) {
        const int entry = r.bx & 0xFF;
        r.SetDh(m_.vga().Dac(entry, 0));
        r.cx = static_cast<std::uint16_t>((m_.vga().Dac(entry, 1) << 8) | m_.vga().Dac(entry, 2));
      } else if (r.al() == 0x1B) {
        SumGreys(r.bx, r.cx);
      }
      break;
    case 0x12:  // alternate select
      if (r.bl() == 0x33 && VgaServices() && r.al() <= 0x01) {
        greySumming_ = r.al() == 0x00;
        r.SetAl(0x12);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {
        const std::uint8_t code = DisplayCode(m_.Config().display);
        if (code != 0) {
          r.SetAl(0x1A);
          r.bx = code;  // BL active display, BH no alternate display
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace pc
