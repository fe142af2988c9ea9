// The imitation Amiga start-up and crash: picture A (the disk prompt), drive activity,
// picture B (a command-line window), drive activity again, the colour flash, the Guru box and
// the big-text screen, which is left on screen in mode 10h.
#pragma once

#include <cstdint>

void RunIntro();
// Mode 0Dh, picture A: four planes of 8000 bytes.
void ShowEgaPicA();
// Mode 0Eh, picture B: its first bit plane into planes 0 and 3, its second into 1 and 2.
void ShowEgaPicB();
// Drive activity: reads up to Count records of 512 bytes from the start of the program's own
// executable. A file that cannot be opened gives an empty pause.
void DiskPause(std::uint8_t Count);
