// The modelled DOS's files, on the host's file system. The program's own DOS path opens the
// executable the host is running from; no other path opens anything.
#pragma once

#include <string>
#include <vector>

#include "host/platform/files.h"
#include "pc/config.h"

namespace host {

class DosFiles : public pc::HostFiles {
 public:
  DosFiles() = default;
  ~DosFiles() override;  // closes what the show left open
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;
  // dosPath is what the show asks for; realPath the host file it opens.
  void Map(std::string dosPath, std::string realPath);
  int OpenRead(const std::string& dosPath) override;
  long Read(int handle, void* buffer, long n) override;
  void Close(int handle) override;

 private:
  std::string dosPath_, realPath_;
  std::vector<platform::FileHandle> open_;  // the system's files behind the DOS's handles
};

}  // namespace host
