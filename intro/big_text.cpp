#include "intro/big_text.h"

#include "pc/pc.h"
#include "video/planar.h"
#include "video/vga_io.h"
#include "warp/column_font.h"

using namespace pc;

namespace {

// Colour k (1..15) shows grey 65 - 2k, in the DAC entry mode 10h's default attribute palette
// gives colour k.
struct GreyStep {
  std::uint8_t Entry;
  std::uint8_t Level;
};
constexpr GreyStep GreyRamp[15] = {
    {1, 63},  {2, 61},  {3, 59},  {4, 57},  {5, 55},  {20, 53}, {7, 51},  {56, 49},
    {57, 47}, {58, 45}, {59, 43}, {60, 41}, {61, 39}, {62, 37}, {63, 35},
};

struct TitleLine {
  const char* Text;
  std::int16_t X, Y;
};
constexpr TitleLine TitleLines[4] = {
    {"Aren't you happy this isn't an Amiga !!!", 127, 125},
    {"These are the voyages of the starship Anti-Amiga.", 72, 150},
    {"It's continuing mission to seek out new ways to blow your brain...", 1, 175},
    {"To boldly go where no PC has gone before.", 112, 200},
};

// Rows 0 and 1 of a glyph in colour 1, row r from 2 on in colour r.
constexpr std::uint8_t RowColour(int Row) {
  return static_cast<std::uint8_t>(Row < 2 ? 1 : Row);
}

}  // namespace

void SetGreyEntry(std::uint8_t Index, std::uint8_t Level) {
  Outp(0x3C8, Index);  // DAC write index
  Outp(0x3C9, Level);  // DAC data: red, green, blue
  Outp(0x3C9, Level);
  Outp(0x3C9, Level);
}

void DrawBigText(std::string_view Text, std::int16_t X, std::int16_t Y) {
  for (char C : Text) {
    const std::uint8_t* Glyph = GlyphRecord(ColumnFont, static_cast<unsigned char>(C));
    const int Width = GlyphWidth(Glyph);
    for (int I = 0; I < Width; ++I) {
      const std::uint16_t Mask = GlyphMask(Glyph, I);
      for (int Row = 0; Row < 16; ++Row) {
        if (Mask & (0x8000 >> Row))
          PutPixel(static_cast<std::int16_t>(X + I), static_cast<std::int16_t>(Y + Row),
                   RowColour(Row));
      }
      Delay(7);
    }
    X = static_cast<std::int16_t>(X + Width + 2);  // two blank columns, no wait
  }
  Delay(1250);
}

void BigTextScreen() {
  SetVideoMode(0x10);
  for (const GreyStep& G : GreyRamp) SetGreyEntry(G.Entry, G.Level);
  for (const TitleLine& L : TitleLines) DrawBigText(L.Text, L.X, L.Y);
  Delay(1000);
}
