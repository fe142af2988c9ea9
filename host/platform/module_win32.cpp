// Loading the video encoder module on Windows.
#include <windows.h>

#include "host/platform/system.h"
#include "host/platform/win32_text.h"

namespace host::platform {

const char* const kVideoModuleName = "velmora-video.dll";

void* LoadModuleFunction(const std::string& path, const char* name, std::string* why) {
  // By its full path only, never from the current directory or PATH; what it imports from the
  // beside the program or from the system's own folder (bcrypt.dll): the application directory
  // alone would keep those from being found.
  HMODULE module =
      ::LoadLibraryExW(Widen(path).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    DWORD err = ::GetLastError();
    wchar_t* text = nullptr;
    ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, err, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string reason = text ? Narrow(text) : "error " + std::to_string(err);
    ::LocalFree(text);
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
      reason.pop_back();
    if (why) *why = path + ": " + reason;
    return nullptr;
  }
  auto function = reinterpret_cast<void*>(::GetProcAddress(module, name));
  if (!function && why) *why = path + ": no encoder in it";
  return function;
}

}  // namespace host::platform
