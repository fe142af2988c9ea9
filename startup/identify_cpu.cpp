#include "startup/identify_cpu.h"

#include <cstring>

#include "demo/reset.h"
#include "demo/state.h"
#include "pc/cpu.h"
#include "pc/pc.h"

using namespace pc;

const std::uint8_t CpuNames[8][12] = {
    {10, 'I', 'N', 'T', 'E', 'L', ' ', '8', '0', '8', '8'},
    {10, 'I', 'N', 'T', 'E', 'L', ' ', '8', '0', '8', '6'},
    {7, 'N', 'E', 'C', ' ', 'V', '2', '0'},
    {7, 'N', 'E', 'C', ' ', 'V', '3', '0'},
    {11, 'I', 'N', 'T', 'E', 'L', ' ', '8', '0', '1', '8', '8'},
    {11, 'I', 'N', 'T', 'E', 'L', ' ', '8', '0', '1', '8', '6'},
    {11, 'I', 'N', 'T', 'E', 'L', ' ', '8', '0', '2', '8', '6'},
    {11, 'I', 'N', 'T', 'E', 'L', ' ', '8', '0', '3', '8', '6'},
};

namespace {

// The seven bytes after the repeated store of the prefetch probe: CLD, NOP, NOP, NOP, INC BX,
// NOP, STI. The probe overwrites the last three with FBh (STI) for good.
constexpr std::uint8_t kProbeCodeAsLoaded[7] = {0xFC, 0x90, 0x90, 0x90, 0x43, 0x90, 0xFB};
std::uint8_t ProbeCode[7] = {0xFC, 0x90, 0x90, 0x90, 0x43, 0x90, 0xFB};

void ResetIdentifyCpuState() {
  std::memcpy(ProbeCode, kProbeCodeAsLoaded, sizeof ProbeCode);
}
ShowStateReset gReset(&ResetIdentifyCpuState);

}  // namespace

std::string_view CpuName(std::uint8_t t) {
  return {reinterpret_cast<const char*>(&CpuNames[t & 7][1]), CpuNames[t & 7][0]};
}

void IdentifyCpu() {
  std::uint8_t t;
  // Flags test: bits 12-15 all stick at 1 only on the 8086 family.
  LoadFlags(0x0000);
  if ((ReadFlags() & 0xF000) != 0xF000) {
    // 80286 or later: only the 80386 lets bits 12-14 (IOPL, NT) be set in real mode.
    t = 6;
    LoadFlags(0x7000);
    if (ReadFlags() & 0x7000) t = 7;
  } else {
    // Shift test: the 80188/80186 shift FFh by 33 mod 32 = 1 and leave 7Fh.
    t = 4;
    if (ShiftRightByte(0xFF, 33) == 0) {
      // Prefix test: REP ES: LODSB over FFFFh bytes. A timer tick arrives during it; the Intel
      // parts resume it without the repeat, so CX is left short of 0.
      t = 2;
      Sti();
      if (RepLodsbTwoPrefixes(0xFFFF) != 0) t = 0;
    }
    // Prefetch test, with interrupts off: a 6-byte queue still runs the INC that the store
    // has just overwritten.
    Cli();
    t = SelfModifyingIncrement(ProbeCode, t);
  }
  CpuType = t;
  Sti();
}
