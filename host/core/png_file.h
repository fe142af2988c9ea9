#pragma once

#include <string>

#include "pc/vga.h"

namespace host {

// Writes the picture at its native size as an 8-bit RGB PNG. Returns false (and leaves no file)
// when it cannot be written.
bool WritePng(const std::string& path, const pc::Picture& picture, std::string* error = nullptr);

}  // namespace host
