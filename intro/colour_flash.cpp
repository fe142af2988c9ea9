#include "intro/colour_flash.h"

#include "demo/reset.h"
#include "pc/pc.h"

using namespace pc;

std::uint8_t FlashValue = 0;
std::int32_t FlashTicks = 0;
FarProc SavedTimerVector = nullptr;

namespace {

// A pass of the random loop (the call of Random, its multiply, the store and the 32-bit
// compare) costs about as much as eight passes of a plain busy loop.
constexpr int kRandomPassSpins = 8;

void ResetColourFlashState() {
  FlashValue = 0;
  FlashTicks = 0;
  SavedTimerVector = nullptr;
}

ShowStateReset gReset(&ResetColourFlashState);

}  // namespace

void FlashTimerHandler() {
  Inp(0x3DA);               // Input Status 1: attribute flip-flop to its index state
  Outp(0x3C0, 0x09);        // attribute index 9, palette access
  Outp(0x3C0, FlashValue);  // palette register 9: the window's background
  Outp(0x3C0, 0x29);        // index 9 with bit 5 set: display on again
  FlashTicks = FlashTicks - 1;
  Outp(0x20, 0x20);  // interrupt controller: end of interrupt
}

void InstallFlashTimer() {
  SavedTimerVector = ReadVectorDirect(8);
  Cli();
  WriteVectorDirect(8, &FlashTimerHandler);
  Outp(0x43, 0x34);  // timer control: channel 0, low then high byte, mode 2, binary
  Outp(0x40, 0x00);  // channel 0 divisor 0100h = 256: about 4661 ticks a second
  Outp(0x40, 0x01);
  Sti();
}

void RestoreFlashTimer() {
  Cli();
  Outp(0x43, 0x34);  // timer control: channel 0, low then high byte, mode 2, binary
  Outp(0x40, 0x00);  // channel 0 divisor 0, taken as 65536: 18.2 ticks a second
  Outp(0x40, 0x00);
  WriteVectorDirect(8, SavedTimerVector);
  Sti();
}

void ColourFlash() {
  FlashTicks = 12500;
  InstallFlashTimer();
  while (FlashTicks > 0) {
    FlashValue = static_cast<std::uint8_t>(Random(64));
    for (int I = 0; I < kRandomPassSpins; ++I) Spin();
  }
  FlashValue = 1;
  Delay(5);  // a busy wait: the handler goes on writing 1 meanwhile
  RestoreFlashTimer();
}
