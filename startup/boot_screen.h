#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

// The start-up log and set-up dialogue: refuses processors below the 80286 and displays that are
// not VGA, finds the sound card and lets the user confirm or replace its settings, initialises the
// voice driver, sets the asset pointers and hooks the farewell into the exit chain.
void BootScreen();

// Four upper-case hexadecimal digits, leading zeros kept.
std::string HexWord(std::uint16_t value);

extern std::uint8_t DisplayQueryOk;   // the BIOS answered the display-combination query
extern std::uint8_t DisplayCode;      // the active display code it reported
extern std::uint16_t SbProbeBits;     // what the card detection found (0: no card)
extern char AnswerKey;                // the last key of the dialogue, upper-cased
extern pc::FarProc FarewellExitNext;  // the exit chain's head before the farewell was hooked
extern const char HexDigits[16];
