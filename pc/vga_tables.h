// Register and palette values that the BIOS mode set loads, one set per mode.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

using DacTable = std::array<std::array<std::uint8_t, 3>, 256>;

struct VgaModeDefaults {
  int width, height;                       // picture in pixels (text: 720x400)
  std::uint8_t miscOutput;                 // 3C2h: clock select, sync polarities
  std::array<std::uint8_t, 5> sequencer;   // 00h-04h (02h map mask, 04h memory mode, bit 3 chain-4)
  std::array<std::uint8_t, 25> crtc;       // 00h-18h
  std::array<std::uint8_t, 21> attribute;  // palette registers 0-15, then 10h-14h
  std::array<std::uint8_t, 9> graphics;    // 00h-08h
  DacTable dac;
};

// Defaults for modes 03h, 0Dh, 0Eh, 10h and 13h (any other mode gets those of 03h).
const VgaModeDefaults& ModeDefaults(std::uint8_t mode);

// The DAC tables the mode set loads: 64 entries for the 16-colour modes (200-line and 350/400-line
// monitors), all 256 for mode 13h. Unused entries are black.
const DacTable& DacTable200Line();
const DacTable& DacTableEga();
const DacTable& DacTable256();

}  // namespace pc
