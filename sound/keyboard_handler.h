// The keyboard unit: its start-up step, and the warp part's keyboard interrupt handler.
//
// While installed, KeyboardHandler takes interrupt 9 for itself: Esc ends the show, F1-F7 tint
// the logo, the digit keys 1-8 play samples. No key reaches the BIOS meanwhile.
#pragma once

#include "pc/run_time.h"

extern pc::FarProc OldKeyboardVector;  // interrupt 9 as found at installation
extern pc::FarProc KeyboardExitNext;   // the exit chain as found by KeyboardUnitStart

// Moves the sample slots past their file headers and hooks KeyboardExitProc into the exit chain.
void KeyboardUnitStart();
void KeyboardHandler();
void InstallKeyboardHandler();
void RestoreKeyboardHandler();
// Called by the exit chain only: passes the chain on, then restores interrupt 9 if still hooked.
void KeyboardExitProc();
