#include "host/core/png_file.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace host {

bool WritePng(const std::string& path, const pc::Picture& picture, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(picture.rgb.size() * 3);
  for (size_t i = 0; i < picture.rgb.size(); ++i) {
    rgb[3 * i] = static_cast<unsigned char>(picture.rgb[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(picture.rgb[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(picture.rgb[i]);
  }
  // Write beside the target and rename, so a stopped run leaves no half-written file.
  std::string tmp = path + ".tmp";
  if (!png_image_write_to_file(&image, tmp.c_str(), 0, rgb.data(), 0, nullptr)) {
    if (error) *error = image.message;
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot rename " + tmp;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace host
