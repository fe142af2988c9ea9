// The asset tools' proof sheets go through the program's own PNG encoder (libpng, compressed,
// indexed when the picture has few colours).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/outputs/png_encode.h"

namespace pnglite {

// rgb: width * height pixels 0xRRGGBB, row-major. Returns false when the file cannot be written.
inline bool Write(const std::string& path, int width, int height,
                  const std::vector<std::uint32_t>& rgb) {
  return host::WritePngFile(path, width, height, rgb);
}

}  // namespace pnglite
