// The host's files on Windows: wide paths, handles, ReplaceFile-style moves.
#include <windows.h>
// (after windows.h, which they build on)
#include <bcrypt.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "host/platform/files.h"
#include "host/platform/win32_text.h"

namespace host::platform {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const wchar_t* utf16, int length) {
  if (!utf16) return {};
  if (length < 0) length = static_cast<int>(std::wcslen(utf16));
  if (length == 0) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16, length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

namespace {

HANDLE Handle(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

// The names Windows keeps for its devices in every directory (with any extension, in any case):
// writing to one writes to the device.
bool ReservedName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  for (auto& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* n : kNames)
    if (stem == n) return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// The attributes of a name, or INVALID_FILE_ATTRIBUTES with *err set.
DWORD Attributes(const std::string& path, int* err) {
  DWORD a = ::GetFileAttributesW(Widen(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES && err) *err = ErrnoOf(::GetLastError());
  return a;
}

// Where a path leads with its links followed, for a name that exists: true with the final
// path's kind, else false.
bool Follow(const std::string& path, DWORD* attributes) {
  HANDLE h =
      ::CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  ::CloseHandle(h);
  if (!ok) return false;
  *attributes = disk ? info.dwFileAttributes : FILE_ATTRIBUTE_DEVICE;
  return true;
}

// Marks an open file to go when its last handle closes, or to stay.
bool SetDeleteOnClose(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && IsSeparator(dir.back())) return dir + name;
  return dir + "\\" + name;
}

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
  auto slash = path.find_last_of("/\\");
  // A drive's own current directory ("C:name") counts as a directory part too.
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') slash = 1;
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
    return;
  }
  name = path.substr(slash + 1);
  // The root of a drive ("C:\") keeps its separator; "C:" alone means that drive's directory.
  if (slash == 0 || (slash == 2 && path[1] == ':'))
    dir = path.substr(0, slash + 1);
  else
    dir = path.substr(0, slash == 1 && path[1] == ':' ? 2 : slash);
}

std::string ErrorText(int err) {
  return std::strerror(err);
}

std::string TargetProblem(const std::string& path) {
  std::string dir, name;
  SplitPath(path, dir, name);
  if (ReservedName(name) || path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0)
    return "not a regular file";
  int err = 0;
  DWORD a = Attributes(path, &err);
  if (a == INVALID_FILE_ATTRIBUTES) return err == ENOENT ? "" : std::strerror(err);
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link stands for what it leads to, as on other systems.
    DWORD to = 0;
    if (!Follow(path, &to)) return "";  // leads nowhere: replaced
    a = to;
  }
  if (a & FILE_ATTRIBUTE_DEVICE) return "not a regular file";
  if (a & FILE_ATTRIBUTE_DIRECTORY) return std::strerror(EISDIR);
  return "";
}

int ResolveDirectory(const std::string& dir, std::string* resolved) {
  std::wstring wide = Widen(dir);
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    int err = ErrnoOf(::GetLastError());
    ::CloseHandle(h);
    return err;
  }
  wchar_t buf[32768];
  DWORD n =
      ::GetFinalPathNameByHandleW(h, buf, static_cast<DWORD>(std::size(buf)), FILE_NAME_NORMALIZED);
  ::CloseHandle(h);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  if (n == 0 || n >= std::size(buf)) {
    // Without the final name, the full one: still the same for the same spelling.
    n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
    if (n == 0 || n >= std::size(buf)) return ErrnoOf(::GetLastError());
  }
  *resolved = Narrow(buf, static_cast<int>(n));
  return 0;
}

std::string FileKey(const std::string& resolvedDir, const std::string& name) {
  std::wstring key = Widen(resolvedDir);
  if (key.empty() || (key.back() != L'\\' && key.back() != L'/')) key += L'\\';
  key += Widen(name);
  // Names on Windows are the same file whatever their case.
  ::CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return Narrow(key.c_str(), static_cast<int>(key.size()));
}

int DirectoryWritable(const std::string& dir) {
  // Windows' permissions say more than a mode's bits; creating the temporary tells for sure.
  DWORD a = ::GetFileAttributesW(Widen(dir).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return ErrnoOf(::GetLastError());
  return 0;
}

int CreateTemporary(const std::string& path, FileHandle* file) {
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(::GetLastError());
  // Gone when the program ends in any way before the file is finished.
  SetDeleteOnClose(h, true);
  *file = reinterpret_cast<FileHandle>(h);
  return 0;
}

int WriteAt(FileHandle file, const void* p, std::size_t n, std::uint64_t at) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  while (n > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n), wrote = 0;
    if (!::WriteFile(Handle(file), bytes, chunk, &wrote, &where)) return ErrnoOf(::GetLastError());
    if (wrote == 0) return ENOSPC;
    bytes += wrote;
    n -= wrote;
    at += wrote;
  }
  return 0;
}

int ReadAt(FileHandle file, void* p, std::size_t n, std::uint64_t at) {
  auto* bytes = static_cast<unsigned char*>(p);
  while (n > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n), got = 0;
    if (!::ReadFile(Handle(file), bytes, chunk, &got, &where)) {
      DWORD e = ::GetLastError();
      if (e == ERROR_HANDLE_EOF) return -1;
      return ErrnoOf(e);
    }
    if (got == 0) return -1;
    bytes += got;
    n -= got;
    at += got;
  }
  return 0;
}

void StartWriteback(FileHandle, std::uint64_t, std::size_t) {}

int FinishTemporary(FileHandle file) {
  HANDLE h = Handle(file);
  int err = 0;
  if (!::FlushFileBuffers(h)) err = ErrnoOf(::GetLastError());
  if (err == 0 && !SetDeleteOnClose(h, false)) err = ErrnoOf(::GetLastError());
  if (!::CloseHandle(h) && err == 0) err = ErrnoOf(::GetLastError());
  return err;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::CloseHandle(Handle(file));
}

int MoveOver(const std::string& temp, const std::string& target) {
  if (!::MoveFileExW(Widen(temp).c_str(), Widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ErrnoOf(::GetLastError());
  // The new file is an ordinary one under its own name.
  ::SetFileAttributesW(Widen(target).c_str(), FILE_ATTRIBUTE_NORMAL);
  return 0;
}

void RemoveFile(const char* path) {
  // Called where nothing may allocate: a fixed buffer for the wide name.
  wchar_t wide[4096];
  if (::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, static_cast<int>(std::size(wide))) > 0)
    ::DeleteFileW(wide);
}

bool RandomBytes(unsigned char* p, std::size_t n) {
  return BCRYPT_SUCCESS(
      ::BCryptGenRandom(nullptr, p, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

StopsHeld::StopsHeld() : saved_{} {}
StopsHeld::~StopsHeld() = default;

FileKind KindOf(const std::string& path, std::uint64_t* size, int* err) {
  std::string dir, name;
  SplitPath(path, dir, name);
  if (ReservedName(name)) return FileKind::kOther;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    int e = ErrnoOf(::GetLastError());
    if (e == ENOENT) return FileKind::kMissing;
    if (err) *err = e;
    return FileKind::kUnreadable;
  }
  DWORD a = data.dwFileAttributes;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!Follow(path, &a)) return FileKind::kMissing;
  }
  if (a & FILE_ATTRIBUTE_DEVICE) return FileKind::kOther;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
  if (size) *size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return FileKind::kRegular;
}

bool IsLink(const std::string& path, std::string* to) {
  DWORD a = ::GetFileAttributesW(Widen(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  if (to) {
    HANDLE h = ::CreateFileW(Widen(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      wchar_t buf[32768];
      DWORD n = ::GetFinalPathNameByHandleW(h, buf, static_cast<DWORD>(std::size(buf)),
                                            FILE_NAME_NORMALIZED);
      if (n > 0 && n < std::size(buf)) *to = Narrow(buf, static_cast<int>(n));
      ::CloseHandle(h);
    }
  }
  return true;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* OpenForReading(const std::string& path) {
  return ::_wfopen(Widen(path).c_str(), L"rb");
}

int MakePrivateDirectory(const std::string& dir) {
  // A drive's root or a directory already there.
  DWORD a = ::GetFileAttributesW(Widen(dir).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return EEXIST;
  // The user's own folders (%APPDATA%) are private already; the new one takes their rights.
  if (!::CreateDirectoryW(Widen(dir).c_str(), nullptr)) return ErrnoOf(::GetLastError());
  return 0;
}

bool FileMode(const std::string&, unsigned*) {
  return false;  // a new file takes its folder's rights, as the one it replaces did
}

void SetFileMode(const std::string&, unsigned) {}

FileHandle OpenRead(const std::string& path) {
  HANDLE h = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h);
}

long ReadSome(FileHandle file, void* buffer, long n) {
  long total = 0;
  while (total < n) {
    DWORD got = 0;
    if (!::ReadFile(Handle(file), static_cast<char*>(buffer) + total, static_cast<DWORD>(n - total),
                    &got, nullptr))
      return -1;
    if (got == 0) break;
    total += static_cast<long>(got);
  }
  return total;
}

}  // namespace host::platform
