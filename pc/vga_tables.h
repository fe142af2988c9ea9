// Register and palette values that the BIOS mode set loads, one set per mode.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct VgaModeDefaults {
  std::uint8_t sequencerMemoryMode;  // sequencer register 04h (bit 3 chain-4)
  std::uint8_t graphicsMode;         // graphics controller register 05h
  std::uint8_t graphicsMisc;         // graphics controller register 06h
  std::array<std::uint8_t, 21> attribute;  // palette registers 0-15, then 10h-14h
  std::array<std::array<std::uint8_t, 3>, 256> dac;
};

// Defaults for modes 03h, 0Dh, 0Eh, 10h and 13h (any other mode gets those of 03h).
const VgaModeDefaults& ModeDefaults(std::uint8_t mode);

}  // namespace pc
