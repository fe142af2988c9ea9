#include "sound/keyboard_handler.h"

#include "demo/reset.h"

void KeyboardUnitStart() {}
void InstallKeyboardHandler() {}
void RestoreKeyboardHandler() {}
void ResetSoundState() {}
