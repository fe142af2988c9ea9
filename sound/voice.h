#pragma once

#include <cstdint>

// One call of the voice driver: function fn with a word or a pointer argument.
std::uint16_t CtVoice(int fn, std::uint16_t word = 0, const void* pointer = nullptr);
