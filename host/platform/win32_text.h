// UTF-8 inside the program, UTF-16 at the Windows API: the conversions, and a Win32 error as the
// errno value the rest of the host reports. Only the platform layer's Win32 side includes this.
#pragma once

#include <windows.h>

#include <string>

namespace host::platform {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* utf16, int length = -1);
// The errno value that says the same as a Win32 error code (EIO where none does).
int ErrnoOf(DWORD error);

}  // namespace host::platform
