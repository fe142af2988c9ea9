#include "host/outputs/png_file.h"

#include <vector>

#include "host/outputs/output_file.h"
#include "host/outputs/png_encode.h"

namespace host {
namespace {

bool WritePixels(const std::string& path, const std::uint32_t* rgb, int width, int height,
                 std::string* error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!EncodePng(rgb, width, height, width, bytes, &why)) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  }
  // Under a temporary name until complete, so a stopped run leaves no half-written file.
  OutputFile out;
  if (!out.Open(path, error)) return false;
  if (!out.Write(bytes.data(), bytes.size())) {
    if (error) *error = out.error();
    return false;
  }
  return out.Commit(error);
}

}  // namespace

bool WritePng(const std::string& path, const pc::Picture& picture, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < static_cast<std::size_t>(picture.width) * picture.height) {
    if (error) *error = "cannot write " + path + ": no picture";
    return false;
  }
  return WritePixels(path, picture.rgb.data(), picture.width, picture.height, error);
}

bool WriteScaledPng(const std::string& path, const pc::Picture& picture, int width, int height,
                    SharpScaler& scaler, std::string* error) {
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width) * height);
  scaler.Scale(picture, rgb.data(), width, height, width);
  return WritePixels(path, rgb.data(), width, height, error);
}

}  // namespace host
