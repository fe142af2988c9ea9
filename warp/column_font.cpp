/*
 * Finds glyph records through the index.
 */
#include "warp/column_font.h"

const std::uint8_t* GlyphRecord(const std::uint8_t* Font, int Code) {
  if (Code < kColumnFontFirstCode || Code > kColumnFontLastCode) Code = '@';
  // Code 65 reads its offset at byte 66.
  return Font + FontWord(Font + 2 * (Code - kColumnFontFirstCode));
}
