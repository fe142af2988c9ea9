#include "startup/farewell.h"

#include "demo/state.h"
#include "pc/pc.h"
#include "sound/voice.h"
#include "startup/boot_screen.h"

using namespace pc;

void Farewell() {
  if (SoundOn) CtVoice(9);  // terminate
  WriteLn();
  WriteLn();
  WriteLn("Morvane Velmora");
  WriteLn("Second Release, Smaller and better.");
  WriteLn("Released Sunday 15th of March 1992.");
  WriteLn();
  WriteLn("Contact :   Morvane");
  WriteLn("            Lantern Row 17");
  WriteLn("            9999 Nowhere Harbour");
  WriteLn("            Fictonia");
  WriteLn();
  WriteLn();
  ExitChain() = FarewellExitNext;
}
