#include "warp/scroll_texts.h"

namespace {
const std::uint8_t kEmpty[4] = {'@', ' ', ' ', 0};
}

const std::uint8_t* ScrollText(int) { return kEmpty; }
const std::uint8_t* ColumnFontIndex() { return kEmpty; }
