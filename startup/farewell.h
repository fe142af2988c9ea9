#pragma once

#include <cstdint>

#include "pc/machine.h"

// The exit procedure hooked by the boot screen: terminates the voice driver when sound was on
// and prints the title, the release and the contact address.
void Farewell();

// 1 from a successful voice-driver set-up until the driver has been terminated.
extern std::uint8_t VoiceSetUp;
// The exit chain's head before VoiceExitProc was hooked.
extern pc::FarProc VoiceExitNext;
// Terminates the voice driver (function 9) if it is still set up.
void TerminateVoice();
// The exit procedure hooked right after a successful driver set-up, before the farewell: however
// the program ends from then on (Ctrl-Break during the boot screen, a run-time error, Halt), the
// driver is shut down and gives its interrupt vector back before the program leaves.
void VoiceExitProc();
