#include "warp/scroller.h"

void RunScroller(const std::uint8_t*, const std::uint8_t*) {}
