#include "warp/fades.h"

void WarpFadeIn() {}
void WipeStage() {}
