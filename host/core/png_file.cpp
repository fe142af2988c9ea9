#include "host/core/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/core/png_encode.h"

namespace host {

bool WritePng(const std::string& path, const pc::Picture& picture, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (picture.rgb.size() < static_cast<std::size_t>(picture.width) * picture.height) {
    if (error) *error = "no picture";
    return false;
  }
  if (!EncodePng(picture.rgb.data(), picture.width, picture.height, picture.width, bytes, error))
    return false;
  // Write beside the target and rename, so a stopped run leaves no half-written file.
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    if (error) *error = std::strerror(errno);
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
