#include "sound/keyboard_handler.h"

void KeyboardUnitStart() {}
void InstallKeyboardHandler() {}
void RestoreKeyboardHandler() {}
