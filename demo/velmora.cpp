#include "demo/velmora.h"

#include <cstring>

#include "assets/sample_bank.h"
#include "demo/state.h"
#include "intro/intro.h"
#include "pc/pc.h"
#include "sound/keyboard_handler.h"
#include "sound/voice.h"
#include "startup/boot_screen.h"
#include "startup/identify_cpu.h"
#include "video/vga_io.h"
#include "warp/fades.h"
#include "warp/scroll_texts.h"
#include "warp/scroller.h"

using namespace pc;

namespace {

void ScrollerStage(const char* name, int text) {
  StageMark(name, true);
  RunScroller(ScrollText(text), ColumnFontIndex());
  StageMark(name, false);
}

// Steps 6 to 22: the warp part, then back to text mode and the halt.
void MainBody() {
  std::memset(WarpPalette, 0, sizeof WarpPalette);
  std::memset(ScrollBand, 0, sizeof ScrollBand);
  SetVideoMode(0x13);
  SetGreys(WarpPalette, 0, 255);  // entries 0-254 black; 255 keeps the mode set's value
  InstallKeyboardHandler();
  MoveToA000(0, LogoPic, 51200);     // rows 0-159: the logo
  MoveToA000(51200, LogoPic, 6400);  // rows 160-179: its top row of cells once more
  FillA000(57600, 0, 6400);          // rows 180-199: black
  if (SoundOn) {
    CtVoice(8);                 // stop voice output
    CtVoice(6, 0, Samples[1]);  // start the background sample
  }
  ScrollerStage("scroller1", 1);
  if (!EscapePressed) {
    StageMark("fadein", true);
    WarpFadeIn();
    StageMark("fadein", false);
    StripPattern = 0x94;
    CreditsDelay = 100;
  }
  if (!EscapePressed) {
    ScrollerStage("scroller2", 2);
    StageMark("wipe", true);
    WipeStage();
    StageMark("wipe", false);
  }
  if (!EscapePressed) {
    StripPattern = 0;
    CreditsDelay = 65535;
    ScrollerStage("scroller3", 3);
  }
  RestoreKeyboardHandler();
  SetVideoMode(0x03);
  if (EscapePressed) {
    WriteLn("Terminated by pressing Esc.");
    WriteLn("Now you haven't seen the entire demo...     Too bad");
  }
  Halt(0);
}

}  // namespace

void VelmoraProgram() {
  IdentifyCpu();
  StageMark("boot", true);
  BootScreen();
  StageMark("boot", false);
  StageMark("intro", true);
  RunIntro();
  StageMark("intro", false);
  KeyboardUnitStart();
  MainBody();
}

std::vector<pc::ImageRegion> VelmoraImage() {
  return {{kSampleImage, kSampleImageSize}};
}
