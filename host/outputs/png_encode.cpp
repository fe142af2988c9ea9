#include "host/outputs/png_encode.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace host {

bool EncodePng(const std::uint32_t* rgb, int width, int height, std::ptrdiff_t pitchPixels,
               std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  if (width <= 0 || height <= 0) {
    if (error) *error = "empty picture";
    return false;
  }
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  auto Pixel = [&](std::size_t x, std::size_t y) {
    return rgb[static_cast<std::ptrdiff_t>(y) * pitchPixels + static_cast<std::ptrdiff_t>(x)] &
           0xFFFFFFu;
  };

  // A palette when there are at most 256 colours, in the order they first appear.
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  std::vector<std::uint8_t> colourMap;
  bool indexed = true;
  for (std::size_t y = 0; y < h && indexed; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t c = Pixel(x, y);
      if (index.count(c)) continue;
      if (index.size() == 256) {
        indexed = false;
        break;
      }
      index.emplace(c, static_cast<std::uint8_t>(index.size()));
      colourMap.insert(colourMap.end(),
                       {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c)});
    }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  std::vector<std::uint8_t> pixels;
  if (indexed) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(index.size());
    pixels.resize(w * h);
    std::uint32_t lastColour = Pixel(0, 0);
    std::uint8_t lastIndex = index[lastColour];
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t c = Pixel(x, y);
        if (c != lastColour) lastColour = c, lastIndex = index[c];
        pixels[y * w + x] = lastIndex;
      }
  } else {
    image.format = PNG_FORMAT_RGB;
    pixels.resize(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t c = Pixel(x, y);
        std::uint8_t* p = &pixels[(y * w + x) * 3];
        p[0] = static_cast<std::uint8_t>(c >> 16);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c);
      }
  }

  // Written into memory of the largest size such a picture can take, then cut to what it took.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                 indexed ? colourMap.data() : nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    out.clear();
    return false;
  }
  out.resize(size);
  return true;
}

bool WritePngFile(const std::string& path, int width, int height,
                  const std::vector<std::uint32_t>& rgb, std::string* error) {
  if (rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    if (error) *error = "fewer pixels than the size says";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!EncodePng(rgb.data(), width, height, width, bytes, error)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = std::strerror(errno);
  return ok;
}

}  // namespace host
