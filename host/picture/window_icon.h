#pragma once

#include <cstdint>

namespace host {

// The program's icon for the window's title bar and task switcher: the emblem of the logo,
// square, made at build time by tools/make_icons (the same picture as the installed icons).
constexpr int kWindowIconSide = 64;
// Red, green, blue, alpha bytes, row by row.
extern const std::uint8_t kWindowIconRgba[kWindowIconSide * kWindowIconSide * 4];

}  // namespace host
