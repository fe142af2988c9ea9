// BIOS video service 10h.
#include <algorithm>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/rom_fonts.h"
#include "pc/vga.h"

namespace pc {

namespace {

struct Geometry {
  int columns, rows, pitch, glyphRows;
  bool planar, text;
};

Geometry GeometryOf(std::uint8_t mode) {
  switch (mode) {
    case 0x0D: return {40, 25, 40, 8, true, false};
    case 0x0E: return {80, 25, 80, 8, true, false};
    case 0x10: return {80, 43, 80, 8, true, false};  // 8x8 glyphs throughout the graphics modes
    case 0x13: return {40, 25, 320, 8, false, false};
    default: return {80, 25, 160, 16, false, true};
  }
}

std::uint8_t DisplayCode(DisplayKind kind) {
  switch (kind) {
    case DisplayKind::kVgaColour: return 0x08;
    case DisplayKind::kVgaMono: return 0x07;
    case DisplayKind::kMcga: return 0x0C;
    default: return 0;
  }
}

}  // namespace

void Bios::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  if (m_.vga().TextMode()) {
    std::uint16_t cell = static_cast<std::uint16_t>(row * 80 + column);
    m_.Out(0x3D4, 0x0E);  // CRTC cursor location high
    m_.Out(0x3D5, static_cast<std::uint8_t>(cell >> 8));
    m_.Out(0x3D4, 0x0F);  // CRTC cursor location low
    m_.Out(0x3D5, static_cast<std::uint8_t>(cell & 0xFF));
  }
}

void Bios::SetMode(std::uint8_t mode) {
  m_.vga().SetMode(static_cast<std::uint8_t>(mode & 0x7F));
  SetCursor(0, 0);
}

void Bios::DrawGlyph(int row, int column, std::uint8_t ch, std::uint8_t colour) {
  Vga& vga = m_.vga();
  Geometry g = GeometryOf(vga.Mode());
  const std::uint8_t* glyph = &kRomFont8x8[ch * 8];
  const bool xorMode = (colour & 0x80) != 0;
  for (int r = 0; r < 8; ++r) {
    std::uint8_t bits = glyph[r];
    int y = row * 8 + r;
    if (g.planar) {
      int offset = y * g.pitch + column;
      for (int p = 0; p < 4; ++p) {
        std::uint8_t* plane = vga.MutablePlane(p);
        bool on = (colour >> p) & 1;
        if (xorMode) {
          if (on) plane[offset] ^= bits;
        } else {
          plane[offset] = on ? static_cast<std::uint8_t>(plane[offset] | bits)
                             : static_cast<std::uint8_t>(plane[offset] & ~bits);
        }
      }
    } else {  // mode 13h: one byte a pixel, background 0
      for (int i = 0; i < 8; ++i) {
        int offset = y * 320 + column * 8 + i;
        std::uint8_t* px = vga.MutablePlane(offset & 3) + (offset >> 2);
        bool ink = (bits >> (7 - i)) & 1;
        if (xorMode) *px = static_cast<std::uint8_t>(*px ^ (ink ? (colour & 0x7F) : 0));
        else *px = ink ? colour : 0;
      }
    }
  }
}

void Bios::WriteCharAttr(std::uint8_t ch, std::uint8_t attribute, int count) {
  Vga& vga = m_.vga();
  Geometry g = GeometryOf(vga.Mode());
  for (int i = 0; i < count; ++i) {
    int cell = cursorRow_ * g.columns + cursorColumn_ + i;
    int row = cell / g.columns, column = cell % g.columns;
    if (row >= g.rows) break;
    if (g.text) {
      vga.WriteB800(static_cast<std::uint16_t>(cell * 2), ch);
      vga.WriteB800(static_cast<std::uint16_t>(cell * 2 + 1), attribute);
    } else {
      DrawGlyph(row, column, ch, attribute);
    }
  }
}

void Bios::ScrollUp(int lines, std::uint8_t attribute, int top, int left, int bottom, int right) {
  Vga& vga = m_.vga();
  Geometry g = GeometryOf(vga.Mode());
  bottom = std::min(bottom, g.rows - 1);
  right = std::min(right, g.columns - 1);
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  for (int row = top; row <= bottom; ++row) {
    int from = row + lines;
    for (int col = left; col <= right; ++col) {
      if (g.text) {
        std::uint16_t dst = static_cast<std::uint16_t>((row * 80 + col) * 2);
        if (from <= bottom) {
          std::uint16_t src = static_cast<std::uint16_t>((from * 80 + col) * 2);
          vga.WriteB800(dst, vga.ReadB800(src));
          vga.WriteB800(static_cast<std::uint16_t>(dst + 1), vga.ReadB800(static_cast<std::uint16_t>(src + 1)));
        } else {
          vga.WriteB800(dst, ' ');
          vga.WriteB800(static_cast<std::uint16_t>(dst + 1), attribute);
        }
      } else if (g.planar) {
        for (int r = 0; r < 8; ++r) {
          int dst = (row * 8 + r) * g.pitch + col;
          int src = (from * 8 + r) * g.pitch + col;
          for (int p = 0; p < 4; ++p) {
            std::uint8_t* plane = vga.MutablePlane(p);
            plane[dst] = from <= bottom ? plane[src] : ((attribute >> p) & 1 ? 0xFF : 0x00);
          }
        }
      }
    }
  }
}

void Bios::Teletype(std::uint8_t ch, std::uint8_t colour) {
  Geometry g = GeometryOf(m_.vga().Mode());
  int row = cursorRow_, column = cursorColumn_;
  switch (ch) {
    case '\r': column = 0; break;
    case '\n': ++row; break;
    case '\b': if (column > 0) --column; break;
    case 0x07: break;  // bell
    default: {
      if (g.text) {
        int cell = row * 80 + column;
        m_.vga().WriteB800(static_cast<std::uint16_t>(cell * 2), ch);
      } else {
        DrawGlyph(row, column, ch, colour);
      }
      if (++column >= g.columns) {
        column = 0;
        ++row;
      }
    }
  }
  if (row >= g.rows) {
    std::uint8_t fill = g.text ? m_.vga().ReadB800(static_cast<std::uint16_t>(((g.rows - 1) * 80 + column) * 2 + 1)) : 0;
    ScrollUp(1, fill, 0, 0, g.rows - 1, g.columns - 1);
    row = g.rows - 1;
  }
  SetCursor(row, column);
}

void Bios::Int10(Registers& r) {
  m_.Spend(kServiceCallNs);
  switch (r.ah()) {
    case 0x00: SetMode(r.al()); break;
    case 0x02: SetCursor(r.dh(), r.dl()); break;
    case 0x03:
      r.SetDh(static_cast<std::uint8_t>(cursorRow_));
      r.SetDl(static_cast<std::uint8_t>(cursorColumn_));
      r.cx = 0x0D0E;
      break;
    case 0x06: ScrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl()); break;
    case 0x09: WriteCharAttr(r.al(), r.bl(), r.cx); break;
    case 0x0E: Teletype(r.al(), r.bl()); break;
    case 0x0F: {
      std::uint8_t mode = m_.vga().Mode();
      r.SetAl(mode);
      r.SetAh(static_cast<std::uint8_t>(GeometryOf(mode).columns));
      r.SetBh(0);
      break;
    }
    case 0x1A:
      if (r.al() == 0x00) {
        std::uint8_t code = DisplayCode(m_.Config().display);
        if (code != 0) {  // adapters before the VGA do not know this service
          r.SetAl(0x1A);
          r.bx = code;
        }
      }
      break;
    default: break;
  }
}

}  // namespace pc
