// The Windows tests' starter: runs a program as Windows would for the case, waits for it and ends
// with its exit status.
//
//   velmora_test_start.exe [--desktop] [--event EVENT]... [--when PATTERN:BYTES]
//                          -- PROGRAM [ARGS...]
//
// --desktop starts the program on a desktop of its own, so that its windows go to the display of
// this starter's environment whatever desktop other programs of the same Wine server made first
// (one started without a display has no windows at all).
//
// --event sends a console control event (ctrl-c, break, close, logoff, shutdown) once a file
// matching PATTERN holds at least BYTES bytes (at once without --when), to the program started in
// a process group of its own; several are sent one after another, all in the same moment of the
// run (which of them the program takes first is then not fixed, as with signals). An event comes
// the way the console delivers one on Windows: a thread of the program's, started at kernelbase's
// CtrlRoutine with the event as its argument, which calls the handlers the program set with
// SetConsoleCtrlHandler. (Wine 8's own console sends Ctrl+C alone, as a POSIX signal, and none of
// the other events.) The program is held still while they are sent, so that a run that would end
// within moments still gets them in its middle; one that ended before its file grew so far fails
// the start (125).
#include <windows.h>
// (after windows.h)
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs(
      "usage: velmora_test_start [--desktop] [--event ctrl-c|break|close|logoff|shutdown]... "
      "[--when PATTERN:BYTES] -- PROGRAM [ARGS...]\n",
      stderr);
  return 2;
}

// One argument as the C run-time's parser reads it back (backslashes doubled before a quote).
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// The size of the largest file matching pattern; -1 for none.
long long LargestMatch(const std::wstring& pattern) {
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return -1;
  long long largest = -1;
  do {
    long long size = (static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (size > largest) largest = size;
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return largest;
}

// Where kernelbase's CtrlRoutine lies in the program: its offset in this process's kernelbase
// added to kernelbase's base in the program's.
LPTHREAD_START_ROUTINE CtrlRoutineIn(HANDLE process) {
  HMODULE own = ::GetModuleHandleW(L"kernelbase.dll");
  FARPROC routine = own ? ::GetProcAddress(own, "CtrlRoutine") : nullptr;
  if (!routine) return nullptr;
  HMODULE modules[512];
  DWORD bytes = 0;
  if (!::EnumProcessModulesEx(process, modules, sizeof modules, &bytes, LIST_MODULES_ALL))
    return nullptr;
  for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
    wchar_t name[MAX_PATH];
    if (::GetModuleBaseNameW(process, modules[i], name, MAX_PATH) &&
        !_wcsicmp(name, L"kernelbase.dll"))
      return reinterpret_cast<LPTHREAD_START_ROUTINE>(
          reinterpret_cast<const char*>(modules[i]) +
          (reinterpret_cast<const char*>(routine) - reinterpret_cast<const char*>(own)));
  }
  return nullptr;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  bool desktop = false;
  std::vector<int> events;
  std::wstring pattern;
  long long bytes = 0;
  int i = 1;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
    std::wstring a = argv[i];
    if (a == L"--desktop") {
      desktop = true;
    } else if (a == L"--event" && i + 1 < argc) {
      std::wstring e = argv[++i];
      const wchar_t* names[] = {L"ctrl-c", L"break", L"close", L"", L"", L"logoff", L"shutdown"};
      int event = -1;
      for (int n = 0; n < 7; ++n)
        if (*names[n] && e == names[n]) event = n;  // CTRL_C_EVENT 0 ... CTRL_SHUTDOWN_EVENT 6
      if (event < 0) return Usage();
      events.push_back(event);
    } else if (a == L"--when" && i + 1 < argc) {
      std::wstring w = argv[++i];
      std::size_t colon = w.rfind(L':');
      if (colon == std::wstring::npos) return Usage();
      pattern = w.substr(0, colon);
      bytes = std::wcstoll(w.c_str() + colon + 1, nullptr, 10);
    } else {
      return Usage();
    }
  }
  if (i + 1 >= argc) return Usage();
  std::wstring commandLine;
  for (int k = i + 1; k < argc; ++k) commandLine += (k > i + 1 ? L" " : L"") + Quoted(argv[k]);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  // The program writes where this starter's streams go.
  si.dwFlags = STARTF_USESTDHANDLES;
  HANDLE std[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                  ::GetStdHandle(STD_ERROR_HANDLE)};
  for (HANDLE h : std)
    if (h && h != INVALID_HANDLE_VALUE) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 1);
  si.hStdInput = std[0], si.hStdOutput = std[1], si.hStdError = std[2];
  std::wstring desktopName;
  if (desktop) {
    desktopName = L"velmora-test-" + std::to_wstring(::GetCurrentProcessId());
    if (!::CreateDesktopW(desktopName.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {
      std::fprintf(stderr, "velmora_test_start: no desktop of its own (%lu)\n", ::GetLastError());
      return 125;
    }
    si.lpDesktop = desktopName.data();
  }
  // The program ends with this starter, however that ends (a test's time limit).
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
  limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit);
  PROCESS_INFORMATION pi{};
  DWORD flags = CREATE_SUSPENDED | (events.empty() ? 0 : CREATE_NEW_PROCESS_GROUP);
  if (!::CreateProcessW(argv[i + 1], commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &si, &pi)) {
    std::fprintf(stderr, "velmora_test_start: cannot start the program (%lu)\n", ::GetLastError());
    return 125;
  }
  if (job) ::AssignProcessToJobObject(job, pi.hProcess);
  ::ResumeThread(pi.hThread);
  if (!events.empty()) {
    // Once the program's file has grown so far.
    while (!pattern.empty() && LargestMatch(pattern) < bytes &&
           ::WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT) {
    }
    using ProcessCall = LONG(NTAPI*)(HANDLE);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto hold = reinterpret_cast<ProcessCall>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSuspendProcess")));
    auto release = reinterpret_cast<ProcessCall>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtResumeProcess")));
    if (hold) hold(pi.hProcess);
    if (::WaitForSingleObject(pi.hProcess, 0) != WAIT_TIMEOUT) {
      std::fputs("velmora_test_start: the program ended before the event was due\n", stderr);
      return 125;
    }
    LPTHREAD_START_ROUTINE routine = CtrlRoutineIn(pi.hProcess);
    for (int event : events) {
      // (A thread made now runs: only the threads there before are held.)
      HANDLE t = routine ? ::CreateRemoteThread(
                               pi.hProcess, nullptr, 0, routine,
                               reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(event)), 0, nullptr)
                         : nullptr;
      if (!t) {
        std::fprintf(stderr, "velmora_test_start: the event was not sent (%lu)\n",
                     ::GetLastError());
        ::TerminateProcess(pi.hProcess, 125);
        return 125;
      }
      // Most often taken by then; a handler that keeps its event, or waits for a thread held here,
      // goes on once the program does.
      ::WaitForSingleObject(t, 200);
      ::CloseHandle(t);
    }
    if (release) release(pi.hProcess);
  }
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 125;
  ::GetExitCodeProcess(pi.hProcess, &status);
  return static_cast<int>(status);
}
