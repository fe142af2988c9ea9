#include "intro/intro.h"

#include "demo/state.h"
#include "intro/big_text.h"
#include "intro/colour_flash.h"
#include "intro/guru_box.h"
#include "pc/pc.h"
#include "video/vga_io.h"

using namespace pc;

namespace {

std::uint8_t DiskBuffer[512];  // what the drive-activity reads land in; never looked at

}  // namespace

void ShowEgaPicA() {
  SetVideoMode(0x0D);
  const std::uint8_t* Source = EgaPicA;
  static constexpr std::uint8_t PlaneMasks[4] = {0x01, 0x02, 0x04, 0x08};
  for (std::uint8_t PlaneMask : PlaneMasks) {
    OutpW(0x3C4, static_cast<std::uint16_t>((PlaneMask << 8) | 0x02));  // sequencer map mask
    MoveToA000(0, Source, 8000);                                        // one plane, 200 x 40
    Source += 8000;
  }
  OutpW(0x3C4, 0x0F02);  // map mask: all four planes again
}

void ShowEgaPicB() {
  SetVideoMode(0x0E);
  OutpW(0x3C4, 0x0902);                   // map mask: planes 0 and 3
  MoveToA000(0, EgaPicB, 16000);          // first bit plane: colour 9 where set
  OutpW(0x3C4, 0x0602);                   // map mask: planes 1 and 2
  MoveToA000(0, EgaPicB + 16000, 16000);  // second bit plane: plus 6 where set
  OutpW(0x3C4, 0x0F02);                   // map mask: all four planes again
}

void DiskPause(std::uint8_t Count) {
  RecordFile Exe;
  ResetFile(Exe, ParamStr0(), 512);  // read-only: the file is never written
  if (Exe.failed) return;
  std::uint8_t Records = 0;
  while (!Exe.failed && Records < Count) {
    ++Records;
    BlockRead(Exe, DiskBuffer, 1);  // a short read fails and ends the pause
  }
  CloseFile(Exe);
}

void RunIntro() {
  ShowEgaPicA();
  Delay(1000);
  DiskPause(20);
  ShowEgaPicB();
  Delay(300);
  DiskPause(30);
  ColourFlash();
  GuruBox();
  BigTextScreen();
}
