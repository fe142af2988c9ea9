// VGA video memory as the CPU sees it: the graphics controller's read and write logic at A000h,
// the odd/even text memory at B800h.
#include <algorithm>
#include <array>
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
  CatchUp();
  if (Chain4()) {
    const int p = offset & 3;
    if ((seq_[2] >> p) & 1) planes_[p][offset >> 2] = CombineWrite(p, value);
    return;
  }
  const std::uint8_t mapMask = seq_[2];
  for (int p = 0; p < 4; ++p)
    if ((mapMask >> p) & 1) planes_[p][offset] = CombineWrite(p, value);
}

namespace {

using Planes = std::array<std::array<std::uint8_t, Vga::kPlaneBytes>, 4>;

// A run of plain writes to chain-4 memory from offset o, not past 64 KB: byte o + i goes to plane
// (o + i) mod 4 at (o + i) / 4, if the map mask enables that plane. kStep 1 copies from source,
// 0 repeats its first byte.
template <int kStep>
void StoreChain4(Planes& planes, std::size_t o, const std::uint8_t* source, std::size_t n,
                 std::uint8_t mapMask) {
  std::size_t i = 0;
  auto one = [&](std::size_t at) {
    const int p = static_cast<int>(at & 3);
    if ((mapMask >> p) & 1) planes[p][at >> 2] = source[i * kStep];
  };
  for (; i < n && ((o + i) & 3) != 0; ++i) one(o + i);
  if (mapMask == 0x0F) {
    std::uint8_t* p0 = planes[0].data() + ((o + i) >> 2);
    std::uint8_t* p1 = planes[1].data() + ((o + i) >> 2);
    std::uint8_t* p2 = planes[2].data() + ((o + i) >> 2);
    std::uint8_t* p3 = planes[3].data() + ((o + i) >> 2);
    const std::size_t groups = (n - i) / 4;
    const std::uint8_t* s = source + i * kStep;
    for (std::size_t g = 0; g < groups; ++g, s += 4 * kStep) {
      p0[g] = s[0];
      p1[g] = s[1 * kStep];
      p2[g] = s[2 * kStep];
      p3[g] = s[3 * kStep];
    }
    i += groups * 4;
  }
  for (; i < n; ++i) one(o + i);
}

}  // namespace

// With plain writes (see PlainWrites) each write stores the CPU byte in every plane the map mask
// enables, so a run of writes is a copy into those planes, split where the address wraps at 64 KB.
// Any other state goes through the write logic byte by byte.
template <int kStep>
void Vga::StoreRun(std::uint16_t offset, const std::uint8_t* source, std::size_t n) {
  if (!A000Decoded()) return;
  CatchUp();
  if (!PlainWrites()) {
    for (std::size_t i = 0; i < n; ++i)
      WriteA000(static_cast<std::uint16_t>(offset + i), source[i * kStep]);
    return;
  }
  const std::uint8_t mapMask = seq_[2] & 0x0F;
  std::size_t o = offset;
  while (n > 0) {
    const std::size_t run = std::min(n, kPlaneBytes - o);
    if (Chain4()) {
      StoreChain4<kStep>(planes_, o, source, run, mapMask);
    } else {
      for (int p = 0; p < 4; ++p) {
        if (!((mapMask >> p) & 1)) continue;
        if (kStep) {
          std::memcpy(planes_[p].data() + o, source, run);
        } else {
          std::memset(planes_[p].data() + o, source[0], run);
        }
      }
    }
    source += run * kStep;
    n -= run;
    o = 0;
  }
}

void Vga::MoveToA000(std::uint16_t offset, const std::uint8_t* source, std::size_t n) {
  StoreRun<1>(offset, source, n);
}

void Vga::MoveFromA000(std::uint16_t offset, std::uint8_t* dest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dest[i] = ReadA000(static_cast<std::uint16_t>(offset + i));
}

void Vga::FillA000(std::uint16_t offset, std::uint8_t value, std::size_t n) {
  StoreRun<0>(offset, &value, n);
}

// B800h is decoded when the memory map is B8000h-BFFFFh; its 32 KB hold 16 K cells.
std::uint8_t Vga::ReadB800(std::uint16_t offset) const {
  if (((gc_[6] >> 2) & 3) != 3 || offset >= 0x8000) return 0xFF;
  return planes_[offset & 1][offset >> 1];
}

void Vga::WriteB800(std::uint16_t offset, std::uint8_t value) {
  if (((gc_[6] >> 2) & 3) != 3 || offset >= 0x8000) return;
  CatchUp();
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
