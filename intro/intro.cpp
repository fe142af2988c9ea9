#include "intro/intro.h"

void RunIntro() {}
