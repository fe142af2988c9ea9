#pragma once

#include <cstdint>
#include <string_view>

// The processor names by class: a length byte and up to 11 characters each.
extern const std::uint8_t CpuNames[8][12];

// Sorts the processor into one of the eight classes, by how it behaves, and stores it in CpuType.
// Run once: its last probe changes its own code.
void IdentifyCpu();

// The name of class t as text.
std::string_view CpuName(std::uint8_t t);
