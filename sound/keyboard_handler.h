#pragma once

// The keyboard unit: its start-up step, and the warp part's keyboard interrupt handler.
void KeyboardUnitStart();
void InstallKeyboardHandler();
void RestoreKeyboardHandler();
