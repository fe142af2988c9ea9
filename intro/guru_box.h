// The Guru Meditation alert over picture B (mode 0Eh): the picture is pushed down 32 rows, two
// red lines of text appear in a black band, and a red frame around the band blinks until Space
// or Esc is pressed or 26 blink passes have been made.
#pragma once

void GuruBox();
