// The processor registers a BIOS or DOS service call takes and returns, as Intr() passes them.
#pragma once

#include <cstdint>

namespace pc {

// Every register starts at zero, so a caller sets only what its service reads. The byte accessors
// are views of the 16-bit fields, not separate storage.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  std::uint16_t flags = 0;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx & 0xFF); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  // Each setter replaces one half and keeps the other: with ax = 0912h, SetAl(41h) gives 0941h,
  // and SetAh(02h) would give 0212h.
  void SetAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void SetAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void SetBl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
  void SetBh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
  void SetDl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
  void SetDh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }

  // Masks for flags, at the processor's own bit positions. After keyboard service 01h,
  // RunTime::KeyPressed takes a clear kZero to mean that a key is waiting.
  static constexpr std::uint16_t kCarry = 0x0001;
  static constexpr std::uint16_t kZero = 0x0040;
};

}  // namespace pc
