// What the tests need of the system, the same on every system the suite runs on (Linux, and
// Windows under Wine): fresh directories and environment variables.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace testsys {

// A new directory under the system's temporary one, named stem plus random letters; empty when
// none could be made.
inline std::filesystem::path MakeTempDir(const std::string& stem) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 8; ++i) name += static_cast<char>('a' + random() % 26);
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    if (std::filesystem::create_directory(dir, error)) return dir;
  }
  return {};
}

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");  // an empty value removes it there
#else
  ::unsetenv(name);
#endif
}

}  // namespace testsys
