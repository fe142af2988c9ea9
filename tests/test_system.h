// What the tests need of the system, the same on every system the suite runs on (Linux, and
// Windows under Wine): fresh directories and environment variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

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

// A test with a new directory of its own, named by the suite's stem, the test and random letters
// (the same test run at the same time from another build tree never meets it), removed after it.
class DirTest : public ::testing::Test {
 protected:
  explicit DirTest(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override {
    dir_ =
        MakeTempDir(stem_ + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_");
    ASSERT_FALSE(dir_.empty()) << "no directory for " << stem_;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;

 private:
  std::string stem_;
};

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
