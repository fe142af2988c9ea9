#include "startup/identify_cpu.h"

#include "demo/state.h"

void IdentifyCpu() { CpuType = 7; }
