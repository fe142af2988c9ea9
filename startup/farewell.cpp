/*
 * Shuts the voice driver down and prints the closing text as exit procedures, each putting its
 * saved chain head back.
 */
#include "startup/farewell.h"

#include "demo/state.h"
#include "pc/pc.h"
#include "sound/voice.h"
#include "startup/boot_screen.h"

using namespace pc;

std::uint8_t VoiceSetUp = 0;
FarProc VoiceExitNext = nullptr;

void TerminateVoice() {
  if (!VoiceSetUp) return;
  CtVoice(9);  // terminate
  // Farewell and VoiceExitProc can both come here in one exit; the cleared flag makes the second
  // call do nothing.
  VoiceSetUp = 0;
}

void VoiceExitProc() {
  TerminateVoice();
  ExitChain() = VoiceExitNext;
}

void Farewell() {
  if (SoundOn) TerminateVoice();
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
