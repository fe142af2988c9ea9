#include "host/platform/dos_files.h"

namespace host {

DosFiles::~DosFiles() {
  for (platform::FileHandle file : open_) platform::CloseFile(file);
}

void DosFiles::Map(std::string dosPath, std::string realPath) {
  dosPath_ = std::move(dosPath);
  realPath_ = std::move(realPath);
}

int DosFiles::OpenRead(const std::string& dosPath) {
  if (dosPath != dosPath_ || realPath_.empty()) return -1;
  platform::FileHandle file = platform::OpenRead(realPath_);
  if (file == platform::kNoFile) return -1;
  auto& open = open_;
  for (std::size_t i = 0; i < open.size(); ++i)
    if (open[i] == platform::kNoFile) {
      open[i] = file;
      return static_cast<int>(i);
    }
  open.push_back(file);
  return static_cast<int>(open.size() - 1);
}

long DosFiles::Read(int handle, void* buffer, long n) {
  auto& open = open_;
  if (handle < 0 || static_cast<std::size_t>(handle) >= open.size()) return -1;
  return platform::ReadSome(open[static_cast<std::size_t>(handle)], buffer, n);
}

void DosFiles::Close(int handle) {
  auto& open = open_;
  if (handle < 0 || static_cast<std::size_t>(handle) >= open.size()) return;
  platform::CloseFile(open[static_cast<std::size_t>(handle)]);
  open[static_cast<std::size_t>(handle)] = platform::kNoFile;
}

}  // namespace host
