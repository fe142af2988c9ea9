// VGA video memory as the CPU sees it: the graphics controller's read and write logic at A000h,
// the odd/even text memory at B800h.
#include <algorithm>
#include <cstring>

#include "pc/vga.h"

namespace pc {

// One plane's byte for a CPU write of value, from the latch, the write mode, set/reset, the
// function select and the bit mask.
std::uint8_t Vga::CombineWrite(int plane, std::uint8_t value) const {
  const std::uint8_t latch = latch_[plane];
  const int writeMode = gc_[5] & 3;
  if (writeMode == 1) return latch;  // latch copy: no logic, no bit mask
  auto rotate = [this](std::uint8_t v) {
    const int r = gc_[3] & 7;
    return static_cast<std::uint8_t>((v >> r) | (v << ((8 - r) & 7)));
  };
  auto expand = [plane](std::uint8_t bits) -> std::uint8_t {
    return (bits >> plane) & 1 ? 0xFF : 0x00;
  };
  std::uint8_t data, mask = gc_[8];
  switch (writeMode) {
    case 2:
      data = expand(value);
      break;  // colour from the CPU byte, bit p to plane p
    case 3:   // set/reset colour through the rotated CPU byte
      mask &= rotate(value);
      data = expand(gc_[0]);
      break;
    default:
      data = (gc_[1] >> plane) & 1 ? expand(gc_[0]) : rotate(value);
      break;
  }
  switch ((gc_[3] >> 3) & 3) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

void Vga::LoadLatches(std::uint16_t address) {
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][address];
}

std::uint8_t Vga::ReadA000(std::uint16_t offset) {
  if (!A000Decoded()) return 0xFF;
  if (Chain4()) {  // the low two address bits pick the plane
    const std::uint16_t address = static_cast<std::uint16_t>(offset >> 2);
    LoadLatches(address);
    return latch_[offset & 3];
  }
  LoadLatches(offset);
  if (gc_[5] & 0x08) {  // read mode 1: colour compare over the planes that count
    std::uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!((gc_[7] >> p) & 1)) continue;
      const std::uint8_t want = (gc_[2] >> p) & 1 ? 0xFF : 0x00;
      result &= static_cast<std::uint8_t>(~(latch_[p] ^ want));
    }
    return result;
  }
  return latch_[gc_[4] & 3];
}

void Vga::WriteA000(std::uint16_t offset, std::uint8_t value) {
  if (!A000Decoded()) return;
  if (Chain4()) {
    const int p = offset & 3;
    if ((seq_[2] >> p) & 1) planes_[p][offset >> 2] = CombineWrite(p, value);
    return;
  }
  const std::uint8_t mapMask = seq_[2];
  for (int p = 0; p < 4; ++p)
    if ((mapMask >> p) & 1) planes_[p][offset] = CombineWrite(p, value);
}

void Vga::MoveToA000(std::uint16_t offset, const std::uint8_t* source, std::size_t n) {
  if (A000Decoded() && PlainWrites() && seq_[2] == 0x0F) {
    if (Chain4()) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t o = static_cast<std::uint16_t>(offset + i);
        planes_[o & 3][o >> 2] = source[i];
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t o = static_cast<std::uint16_t>(offset + i);
        for (auto& plane : planes_) plane[o] = source[i];
      }
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) WriteA000(static_cast<std::uint16_t>(offset + i), source[i]);
}

void Vga::MoveFromA000(std::uint16_t offset, std::uint8_t* dest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dest[i] = ReadA000(static_cast<std::uint16_t>(offset + i));
}

void Vga::FillA000(std::uint16_t offset, std::uint8_t value, std::size_t n) {
  if (A000Decoded() && PlainWrites() && seq_[2] == 0x0F && n <= kPlaneBytes) {
    if (Chain4()) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t o = static_cast<std::uint16_t>(offset + i);
        planes_[o & 3][o >> 2] = value;
      }
    } else {
      const std::size_t first = std::min<std::size_t>(n, kPlaneBytes - offset);
      for (auto& plane : planes_) {
        std::memset(plane.data() + offset, value, first);
        std::memset(plane.data(), value, n - first);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) WriteA000(static_cast<std::uint16_t>(offset + i), value);
}

// B800h is decoded when the memory map is B8000h-BFFFFh; its 32 KB hold 16 K cells.
std::uint8_t Vga::ReadB800(std::uint16_t offset) const {
  if (((gc_[6] >> 2) & 3) != 3 || offset >= 0x8000) return 0xFF;
  return planes_[offset & 1][offset >> 1];
}

void Vga::WriteB800(std::uint16_t offset, std::uint8_t value) {
  if (((gc_[6] >> 2) & 3) != 3 || offset >= 0x8000) return;
  const int p = offset & 1;
  if ((seq_[2] >> p) & 1) planes_[p][offset >> 1] = value;
}

std::uint8_t Vga::Pixel13(int x, int y) const {
  const int offset = y * 320 + x;
  return planes_[offset & 3][offset >> 2];
}

std::uint8_t Vga::PlanarPixel(int x, int y, int pitch) const {
  const int offset = y * pitch + x / 8;
  const int bit = 7 - (x & 7);
  std::uint8_t c = 0;
  for (int p = 0; p < 4; ++p)
    c |= static_cast<std::uint8_t>(((planes_[p][offset] >> bit) & 1) << p);
  return c;
}

}  // namespace pc
