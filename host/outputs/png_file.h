#pragma once

#include <string>

#include "host/picture/sharp_scale.h"
#include "pc/vga.h"

namespace host {

// Writes the picture at its native size as a PNG. Returns false (and leaves no file) when it
// cannot be written, with a message naming the file and the reason.
bool WritePng(const std::string& path, const pc::Picture& picture, std::string* error = nullptr);

// The same, scaled by the scaler to width x height as the window shows it (4:3, black bars).
bool WriteScaledPng(const std::string& path, const pc::Picture& picture, int width, int height,
                    SharpScaler& scaler, std::string* error = nullptr);

}  // namespace host
