#include "sound/keyboard_handler.h"

#include <cstdint>

#include "demo/reset.h"
#include "demo/state.h"
#include "pc/pc.h"
#include "sound/samples.h"
#include "sound/voice.h"

using namespace pc;

FarProc OldKeyboardVector = nullptr;
FarProc KeyboardExitNext = nullptr;

namespace {

// The slot each digit key plays, scan codes 02h (key 1) to 09h (key 8). Keys 3, 5 and 6 play
// slots 6, 3 and 5.
const std::uint8_t KeySlot[8] = {1, 2, 6, 4, 3, 5, 7, 8};

void PlaySlot(int slot) {
  if (!SoundOn) return;
  CtVoice(8);                    // stop voice output
  CtVoice(6, 0, Samples[slot]);  // start voice output
}

void ResetKeyboardState() {
  OldKeyboardVector = nullptr;
  KeyboardExitNext = nullptr;
}
ShowStateReset gReset(&ResetKeyboardState);

}  // namespace

void KeyboardHandler() {
  Cli();
  const std::uint8_t scan = Inp(0x60);                  // keyboard data: the scan code
  const std::uint8_t portB = Inp(0x61);                 // system control port B
  Outp(0x61, static_cast<std::uint8_t>(portB | 0x80));  // acknowledge: pulse bit 7
  Outp(0x61, portB);
  if (scan < 0x80) {     // releases and prefix bytes do nothing
    if (scan == 0x01) {  // Esc
      ScrollAbort = 1;
      EscapePressed = 1;
      if (SoundOn) CtVoice(8);                  // stop voice output
    } else if (scan >= 0x3B && scan <= 0x41) {  // F1 to F7
      ColourMode = static_cast<std::uint8_t>(scan - 0x3A);
    } else if (scan >= 0x02 && scan <= 0x09) {  // digit keys 1 to 8
      PlaySlot(KeySlot[scan - 0x02]);
    }
  }
  Outp(0x20, 0x20);  // interrupt controller: non-specific end of interrupt
}

void InstallKeyboardHandler() {
  KeyboardHooked = 1;
  OldKeyboardVector = GetIntVec(9);
  SetIntVec(9, &KeyboardHandler);
}

void RestoreKeyboardHandler() {
  SetIntVec(9, OldKeyboardVector);
  KeyboardHooked = 0;
}

void KeyboardExitProc() {
  ExitChain() = KeyboardExitNext;
  if (KeyboardHooked) RestoreKeyboardHandler();
}

void KeyboardUnitStart() {
  SkipSampleHeaders();
  KeyboardExitNext = ExitChain();
  ExitChain() = &KeyboardExitProc;
}
