#include "intro/guru_box.h"

#include <cstdint>

#include "pc/pc.h"
#include "video/planar.h"

using namespace pc;

namespace {

// Rows 0-167 of the picture move to rows 32-199 (80 bytes a row). Write mode 1 copies the
// latches loaded by each read into all four planes; the highest address goes first because
// source and destination overlap.
void PushPictureDown() {
  OutpW(0x3CE, 0x0105);  // graphics controller mode: write mode 1, latch copy
  for (int Offset = 13439; Offset >= 0; --Offset) {
    PeekA000(static_cast<std::uint16_t>(Offset));
    PokeA000(static_cast<std::uint16_t>(Offset + 2560), 0);
  }
  OutpW(0x3CE, 0x0005);  // graphics controller mode: write mode 0
}

// Toggles the frame around the band between red and black.
void BlinkFrame() {
  for (std::int16_t Row = 1; Row <= 4; ++Row) XorLine(8, Row, 631, Row, 4);
  for (std::int16_t Row = 5; Row <= 25; ++Row) {
    XorLine(8, Row, 15, Row, 4);
    XorLine(624, Row, 631, Row, 4);
  }
  for (std::int16_t Row = 29; Row >= 26; --Row) XorLine(8, Row, 631, Row, 4);
}

}  // namespace

void GuruBox() {
  PushPictureDown();
  for (std::int16_t Row = 0; Row <= 31; ++Row) DrawLine(0, Row, 639, Row, 0);

  SetDirectVideo(false);  // text through the BIOS, drawn into the graphics screen
  TextColor(4);
  GotoXY(13, 2);
  Write("Software Failure. Press left mouse button to continue.");
  GotoXY(23, 3);
  Write("Guru Meditation #00000003.00003875");
  TextColor(7);

  std::uint8_t LastKey = 0;
  std::uint16_t Passes = 0;
  while (Passes <= 25 && LastKey != 32 && LastKey != 27) {  // 32 Space, 27 Esc
    BlinkFrame();
    Delay(250);
    ++Passes;
    if (KeyPressed()) {
      LastKey = static_cast<std::uint8_t>(ReadKey());
      if (LastKey == 0) LastKey = static_cast<std::uint8_t>(ReadKey());  // extended: scan code
    }
  }
}
