#include "demo/reset.h"

void ResetStartupState() {}
