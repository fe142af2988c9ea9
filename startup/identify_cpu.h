#pragma once

// Sorts the processor into one of the eight classes and stores it in CpuType.
void IdentifyCpu();
