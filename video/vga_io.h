// The VGA as the show programs it: BIOS mode set and display query, the retrace wait, the DAC,
// the attribute controller, the sequencer map mask and the graphics controller.
#pragma once

#include <cstdint>

// BIOS video service 00h: set mode (03h, 0Dh, 0Eh, 10h, 13h); clears the screen.
void SetVideoMode(std::uint8_t mode);
// BIOS video service 1Ah/00h. Returns true when the BIOS knows the service (AL = 1Ah), with the
// active display code in code.
bool QueryDisplayCombination(std::uint8_t& code);
// Returns at the start of a vertical retrace: waits while Input Status 1 bit 3 is set, then until
// it is set.
void WaitRetraceStart();
// DAC entry index := R, G, B (6 bits each).
void SetDacEntry(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Attribute palette register index := value, display on again afterwards.
void SetAttributeRegister(std::uint8_t index, std::uint8_t value);
// Sequencer map mask: which planes CPU writes reach.
void SetMapMask(std::uint8_t mask);
// Graphics controller register index := value.
void SetGraphicsRegister(std::uint8_t index, std::uint8_t value);
