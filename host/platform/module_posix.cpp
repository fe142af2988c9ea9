// Loading the video encoder module on a POSIX system.
#include <dlfcn.h>

#include "host/platform/system.h"

namespace host::platform {

const char* const kVideoModuleName = "velmora-video.so";

void* LoadModuleFunction(const std::string& path, const char* name, std::string* why) {
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    if (why) *why = ::dlerror();
    return nullptr;
  }
  void* function = ::dlsym(module, name);
  if (!function && why) *why = path + ": no encoder in it";
  return function;
}

}  // namespace host::platform
