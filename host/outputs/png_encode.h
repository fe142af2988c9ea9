// The one PNG encoder of the program and its asset tools, on libpng: compressed, and indexed
// (a palette of up to 256 colours) whenever the picture has that few colours, as the VGA's
// pictures nearly always do; 8-bit RGB otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Encodes width x height pixels 0x00RRGGBB, rows pitchPixels apart, into out (replacing what it
// held). False with the reason when libpng fails.
bool EncodePng(const std::uint32_t* rgb, int width, int height, std::ptrdiff_t pitchPixels,
               std::vector<std::uint8_t>& out, std::string* error = nullptr);

// For the asset tools: encodes and writes the file directly. False when it cannot.
bool WritePngFile(const std::string& path, int width, int height,
                  const std::vector<std::uint32_t>& rgb, std::string* error = nullptr);

}  // namespace host
