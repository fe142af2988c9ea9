// The modelled DOS's files, on the host's file system. The program's own DOS path opens the
// executable the host is running from; no other path opens anything.
#pragma once

#include <string>

#include "pc/config.h"

namespace host {

class PosixFiles : public pc::HostFiles {
 public:
  // dosPath is what the show asks for; realPath the host file it opens.
  void Map(std::string dosPath, std::string realPath);
  int OpenRead(const std::string& dosPath) override;
  long Read(int handle, void* buffer, long n) override;
  void Close(int handle) override;

 private:
  std::string dosPath_, realPath_;
};

// The running executable's own path (/proc/self/exe), or empty.
std::string SelfExecutablePath();

}  // namespace host
