#include "warp/scroller.h"

#include "demo/reset.h"

void RunScroller(const std::uint8_t*, const std::uint8_t*) {}
void ResetWarpState() {}
