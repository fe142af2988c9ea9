// The colour flash: with picture B on screen the timer is sped up to divisor 256 and its
// handler writes FlashValue into attribute palette register 9 (the window's background) at
// every tick, while the main flow draws new random values as fast as it can.
#pragma once

#include <cstdint>

#include "pc/pc.h"

extern std::uint8_t FlashValue;       // 0..63, what the handler writes at its next tick
extern std::int32_t FlashTicks;       // ticks left; the handler counts it down
extern pc::FarProc SavedTimerVector;  // vector 8 as it was before the flash

// 12500 ticks of random colours, then value 1 for 5 ms; the timer and vector are put back.
void ColourFlash();
// Vector 8 := FlashTimerHandler; timer channel 0 in mode 2 with divisor 256.
void InstallFlashTimer();
// Timer channel 0 in mode 2 with divisor 65536; vector 8 back as it was.
void RestoreFlashTimer();
// One tick: attribute register 9 := FlashValue, one tick less, end of interrupt.
void FlashTimerHandler();
