/*
 * Defines the globals the show's parts share and restores them for a fresh run. ResetShowState
 * first restores the globals here, then calls the resets that other parts registered, in the order
 * they registered. SetGreys writes a table's grey levels to the DAC.
 */
#include "demo/state.h"

#include <cstring>

#include "demo/reset.h"
#include "pc/pc.h"

using namespace pc;

std::uint8_t ColourMode = 7;
std::uint8_t ScrollAbort = 0;
std::uint8_t EscapePressed = 0;
std::uint8_t KeyboardHooked = 0;
std::uint8_t SoundOn = 0;
std::uint16_t VoiceStatus = 0;
std::uint16_t SbPort = 0x220;
std::uint16_t SbIrq = 7;
std::uint8_t CpuType = 0;

const std::uint8_t* LogoPic = nullptr;
const std::uint8_t* EgaPicA = nullptr;
const std::uint8_t* EgaPicB = nullptr;
const std::uint8_t* StripPic = nullptr;
const std::uint8_t* Samples[11] = {};

std::uint8_t WarpPalette[256] = {};
std::uint8_t ScrollBand[16 * 320] = {};
std::uint8_t StripPattern = 0;
std::uint16_t CreditsDelay = 64000;

// Repeats the start values given above; a value changed in one place must be changed in both.
static void ResetDemoState() {
  ColourMode = 7;
  ScrollAbort = 0;
  EscapePressed = 0;
  KeyboardHooked = 0;
  SoundOn = 0;
  VoiceStatus = 0;
  SbPort = 0x220;
  SbIrq = 7;
  CpuType = 0;
  LogoPic = EgaPicA = EgaPicB = StripPic = nullptr;
  for (auto& s : Samples) s = nullptr;
  std::memset(WarpPalette, 0, sizeof WarpPalette);
  std::memset(ScrollBand, 0, sizeof ScrollBand);
  StripPattern = 0;
  CreditsDelay = 64000;
}

namespace {
constexpr int kMaxResets = 64;
// Constant-initialised, so both are ready before static objects in other files register.
void (*gResets[kMaxResets])() = {};
int gResetCount = 0;
}  // namespace

ShowStateReset::ShowStateReset(void (*reset)()) {
  if (gResetCount < kMaxResets) gResets[gResetCount++] = reset;
}

void ShowStateReset::RunAll() {
  for (int i = 0; i < gResetCount; ++i) gResets[i]();
}

void ResetShowState() {
  ResetDemoState();
  ShowStateReset::RunAll();
}

void SetGreys(const std::uint8_t* table, int first, int count) {
  if (count == 0) return;
  // A retrace already under way is let pass, so the writes begin with a whole one ahead.
  while (Inp(0x3DA) & 0x08) {  // Input Status 1: wait for the start of a retrace
  }
  while (!(Inp(0x3DA) & 0x08)) {
  }
  Cli();
  // The index moves on after each third data write, so it is set once.
  Outp(0x3C8, static_cast<std::uint8_t>(first));  // DAC write index
  for (int i = 0; i < count; ++i) {
    std::uint8_t level = table[first + i];
    Outp(0x3C9, level);  // DAC data: red, green, blue alike
    Outp(0x3C9, level);
    Outp(0x3C9, level);
  }
  Sti();
}
