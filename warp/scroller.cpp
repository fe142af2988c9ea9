#include "warp/scroller.h"

#include <cstring>

#include "demo/reset.h"
#include "demo/state.h"
#include "pc/pc.h"
#include "warp/column_font.h"
#include "warp/credits.h"
#include "warp/rainbow.h"

using namespace pc;

std::uint16_t TextPos = 0;
const std::uint8_t* GlyphColumn = nullptr;
std::uint8_t ColumnsLeft = 0;
std::uint8_t GlyphGap = 1;
std::uint8_t RotationPhase = 20;
std::uint16_t RainbowPos = 0;
std::uint16_t StripOffset = 0;

static void ResetScrollerState() {
  TextPos = 0;
  GlyphColumn = nullptr;
  ColumnsLeft = 0;
  GlyphGap = 1;
  RotationPhase = 20;
  RainbowPos = 0;
  StripOffset = 0;
}
static ShowStateReset gReset(&ResetScrollerState);

namespace {

constexpr std::uint8_t kEndMark = '@';
constexpr std::uint8_t kBandTopEntry = 138;    // band row r is drawn in entry 138 - r
constexpr std::uint16_t kBandOffset = 58240;   // rows 182-197
constexpr std::uint16_t kStripWindow = 52100;  // x 260-319 of rows 162-177
constexpr int kStripWidth = 60;
constexpr int kStripRows = 16;
constexpr std::uint16_t kStripWrap = 5400;  // 90 steps of one row
constexpr int kRotationFrames = 20;

// Shifts the band one pixel to the left and puts the column mask in at the right edge: bit 15 - r
// of the mask is row r, ink in entry 138 - r.
void ShiftBand(std::uint16_t mask) {
  for (int r = 0; r < 16; ++r) {
    std::uint8_t* row = ScrollBand + 320 * r;
    std::memmove(row, row + 1, 319);
    row[319] = (mask >> (15 - r)) & 1 ? static_cast<std::uint8_t>(kBandTopEntry - r) : 0;
  }
}

// Each group of 20 logo entries moves one place up, the last one going round to the first, so
// the light of every cell moves one pixel to the right.
void RotateLogoPalette() {
  for (int first = 20; first < 120; first += 20) {
    std::uint8_t last = WarpPalette[first + 19];
    std::memmove(WarpPalette + first + 1, WarpPalette + first, 19);
    WarpPalette[first] = last;
  }
}

// Waits for the start of a vertical retrace and leaves with interrupts masked just after it
// began: they are let in only around each poll of the status port.
void WaitRetraceMasked() {
  while (Inp(0x3DA) & 0x08) {  // Input Status 1, bit 3: vertical retrace
  }
  for (;;) {
    Sti();
    std::uint8_t status = Inp(0x3DA);  // Input Status 1
    Cli();
    if (status & 0x08) return;
  }
}

// The logo entries 20-119 with the levels of WarpPalette, in the components ColourMode selects.
void UploadLogoPalette() {
  std::uint8_t mode = ColourMode;
  Outp(0x3C8, 20);  // DAC write index
  for (int e = 20; e < 120; ++e) {
    std::uint8_t v = WarpPalette[e];
    Outp(0x3C9, mode & 1 ? v : 0);  // DAC data: red
    Outp(0x3C9, mode & 2 ? v : 0);  // green
    Outp(0x3C9, mode & 4 ? v : 0);  // blue
  }
}

// The band's rows take 16 rainbow colours from RainbowPos on: entry 123 (the bottom row) the
// first, entry 138 (the top row) the last. Never tinted.
void UploadBandColours() {
  Outp(0x3C8, 123);  // DAC write index
  const std::uint8_t* rgb = RainbowCycle.data() + 3 * RainbowPos;
  for (int i = 0; i < 48; ++i) Outp(0x3C9, rgb[i]);  // DAC data
}

// Rotates StripPattern left; when a 1 leaves bit 7 the window shows the next row of StripPic.
void StepStrip() {
  std::uint8_t carry = StripPattern >> 7;
  StripPattern = static_cast<std::uint8_t>((StripPattern << 1) | carry);
  if (!carry) return;
  for (int r = 0; r < kStripRows; ++r)
    MoveToA000(static_cast<std::uint16_t>(kStripWindow + 320 * r),
               StripPic + StripOffset + kStripWidth * r, kStripWidth);
  StripOffset = static_cast<std::uint16_t>(StripOffset + kStripWidth);
  if (StripOffset >= kStripWrap) StripOffset = 0;
}

}  // namespace

void RunScroller(const std::uint8_t* text, const std::uint8_t* glyphIndex) {
  TextPos = 0;
  GlyphColumn = glyphIndex;
  ColumnsLeft = 0;
  GlyphGap = 1;
  ScrollAbort = 0;
  RotationPhase = kRotationFrames;
  for (;;) {
    // This frame's column: blank while the gap counts down, then the glyph's masks in turn.
    std::uint16_t mask = 0;
    bool drawn = true;
    if (GlyphGap != 0) {
      if (--GlyphGap == 0) {
        std::uint8_t code = text[TextPos];
        ++TextPos;
        if (code == kEndMark) {
          // The end mark costs no column: the next pass fetches the character after it.
          ScrollAbort = 1;
          GlyphGap = 1;
          drawn = false;
        } else {
          const std::uint8_t* record = GlyphRecord(glyphIndex, code);
          ColumnsLeft = static_cast<std::uint8_t>(GlyphWidth(record) & 0xFF);
          GlyphColumn = GlyphColumns(record);
        }
      }
    } else {
      mask = FontWord(GlyphColumn);
      GlyphColumn += 2;
      if (--ColumnsLeft == 0) GlyphGap = 3;  // one blank before the next glyph, two after this
    }
    if (drawn) {
      ShiftBand(mask);
      RotateLogoPalette();
      if (--RotationPhase == 0) RotationPhase = kRotationFrames;
      if (++RainbowPos > 189) RainbowPos = 0;
      WaitRetraceMasked();
      // From the retrace start to the unmasking only the DAC writes and the band copy happen.
      UploadLogoPalette();
      UploadBandColours();
      MoveToA000(kBandOffset, ScrollBand, sizeof ScrollBand);
      Sti();
      StepStrip();
      CreditsStep();
    }
    if (ScrollAbort == 1 && RotationPhase == kRotationFrames) return;
  }
}
