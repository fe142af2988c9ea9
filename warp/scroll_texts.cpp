#include "warp/scroll_texts.h"

#include "warp/column_font.h"

namespace {
// Where each text begins within ScrollTexts.
const std::uint16_t kTextStart[3] = {0, 238, 3403};
}  // namespace

const std::uint8_t* ScrollText(int n) {
  return ScrollTexts + kTextStart[n - 1];
}
const std::uint8_t* ColumnFontIndex() {
  return ColumnFont;
}
