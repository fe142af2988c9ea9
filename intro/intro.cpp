#include "intro/intro.h"

#include "demo/reset.h"

void RunIntro() {}
void ResetIntroState() {}
