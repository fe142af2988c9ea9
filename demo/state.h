// The state the show's parts share. All of it is global and lives for the whole run; flags are
// bytes holding 0 or 1.
#pragma once

#include <cstdint>

#include "demo/velmora.h"  // ResetShowState

extern std::uint8_t ColourMode;      // 1..7: bit 0 red, bit 1 green, bit 2 blue of the logo tint
extern std::uint8_t ScrollAbort;     // the running scroller stops at its next rotation boundary
extern std::uint8_t EscapePressed;   // Esc was pressed: skip the remaining stages
extern std::uint8_t KeyboardHooked;  // the keyboard vector must be restored at exit
extern std::uint8_t SoundOn;         // samples may be started and stopped
extern std::uint16_t VoiceStatus;    // non-zero while the voice driver plays a sample
extern std::uint16_t SbPort;         // Sound Blaster base port
extern std::uint16_t SbIrq;          // Sound Blaster interrupt line
extern std::uint8_t CpuType;         // processor class 0..7

extern const std::uint8_t* LogoPic;      // 51200 bytes: 320x160, one byte a pixel
extern const std::uint8_t* EgaPicA;      // 32000 bytes: mode 0Dh, four planes of 8000 bytes
extern const std::uint8_t* EgaPicB;      // 32000 bytes: mode 0Eh, two bit planes of 16000 bytes
extern const std::uint8_t* StripPic;     // 12000 bytes: 200 rows of 60 bytes
extern const std::uint8_t* Samples[11];  // slots 1..10 (index 0 unused)

extern std::uint8_t WarpPalette[256];      // one level 0..63 per palette entry
extern std::uint8_t ScrollBand[16 * 320];  // off-screen copy of the scroller band
extern std::uint8_t StripPattern;          // rhythm of the strip animation; 0 stops it
extern std::uint16_t CreditsDelay;         // frames left before the credits' next step

// Writes count palette entries from first on as greys of table[entry], after a retrace wait,
// with interrupts masked around the DAC writes. Count 0 returns at once.
void SetGreys(const std::uint8_t* table, int first, int count);
