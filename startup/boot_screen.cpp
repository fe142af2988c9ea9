#include "startup/boot_screen.h"

#include "assets/logo_pic.h"
#include "assets/strip_pic.h"
#include "demo/state.h"
#include "pc/pc.h"

using namespace pc;

void BootScreen() {
  LogoPic = kLogoPic;
  StripPic = kStripPic;
}
