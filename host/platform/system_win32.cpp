// The program's place and start on Windows.
#include <windows.h>
// (after windows.h, which they build on)
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

#include "host/platform/system.h"
#include "host/platform/win32_text.h"

namespace host::platform {

std::string SelfExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return Narrow(buf.c_str(), static_cast<int>(n));
    buf.resize(buf.size() * 2);  // cut short: a longer buffer
    if (buf.size() > 32768) return {};
  }
}

std::string ProgramDirectory() {
  std::string path = SelfExecutablePath();
  return path.substr(0, path.find_last_of("/\\") + 1);
}

std::string DefaultSettingsPath() {
  // The user's roaming application data (%APPDATA%), as Windows programs keep their settings.
  PWSTR folder = nullptr;
  std::string dir;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)))
    dir = Narrow(folder);
  ::CoTaskMemFree(folder);
  if (dir.empty()) return {};
  return dir + "\\velmora\\velmora.ini";
}

int ProcessorsAvailable() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return __builtin_popcountll(process);
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

bool IsTerminal(std::FILE* stream) {
  if (!stream) return false;
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

std::vector<std::string> StartProgram(int, char**) {
  // A window program has no console of its own: started from one (cmd, PowerShell), it joins
  // that one, for its Ctrl+C, Ctrl+Break and closing (even with every stream sent elsewhere),
  // and prints to it; from Explorer there is none, and nothing opens. A stream the caller sent
  // to a file or a pipe stays there.
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    auto reopen = [](DWORD which, std::FILE* stream, const char* name, const char* mode) {
      HANDLE h = ::GetStdHandle(which);
      if (h != nullptr && h != INVALID_HANDLE_VALUE && ::_fileno(stream) >= 0 &&
          ::_get_osfhandle(::_fileno(stream)) != -2 &&
          ::_get_osfhandle(::_fileno(stream)) != reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE))
        return;
      if (std::freopen(name, mode, stream)) std::setvbuf(stream, nullptr, _IONBF, 0);
    };
    reopen(STD_OUTPUT_HANDLE, stdout, "CONOUT$", "w");
    reopen(STD_ERROR_HANDLE, stderr, "CONOUT$", "w");
    reopen(STD_INPUT_HANDLE, stdin, "CONIN$", "r");
  }
  // UTF-8 to the console, and the same bytes as on other systems to a file or a pipe.
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);

  // The arguments as the system has them (UTF-16), in UTF-8.
  std::vector<std::string> args;
  int n = 0;
  if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
    for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
  }
  return args;
}

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = ::_dup(2);
  int null = ::_open("NUL", _O_WRONLY);
  if (saved_ >= 0 && null >= 0) ::_dup2(null, 2);
  if (null >= 0) ::_close(null);
}

QuietStderr::~QuietStderr() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::_dup2(saved_, 2);
    ::_close(saved_);
  }
}

}  // namespace host::platform
