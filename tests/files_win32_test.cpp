// The output writer and the settings' place on Windows (run under Wine): what may stand under a
// target's name there (devices by their reserved names, directories), one file by two spellings
// (either separator, any case), names beyond ASCII, and a temporary that goes by itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/platform/files.h"
#include "host/run/settings.h"
#include "tests/output_checks.h"
#include "tests/test_system.h"

namespace {

namespace fs = std::filesystem;

// A path from UTF-8, and back.
fs::path P(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string U8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

class Dir {
 public:
  Dir() : path_(testsys::MakeTempDir("velmora_win32_")) {}
  ~Dir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_.string() + "\\" + name; }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.insert(U8(e.path().filename()));
    return names;
  }

 private:
  fs::path path_;
};

std::string ReadAll(const std::string& utf8) {
  std::ifstream in(P(utf8), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OutputFileWin32, RefusesDevicesAndDirectoriesWithTheReason) {
  Dir d;
  fs::create_directory(P(d / "dir"));
  std::ofstream(P(d / "file")) << "x";
  const std::pair<std::string, std::string> cases[] = {
      {"NUL", "not a regular file"},          {d / "con", "not a regular file"},
      {d / "CON.txt", "not a regular file"},  {d / "com1", "not a regular file"},
      {d / "LPT9.wav", "not a regular file"}, {"\\\\.\\PhysicalDrive0", "not a regular file"},
      {d / "dir", "Is a directory"},          {d / "none\\x", "No such file or directory"},
  };
  for (const auto& [target, reason] : cases) {
    host::OutputFile out;
    std::string error;
    EXPECT_FALSE(out.Open(target, &error)) << target;
    EXPECT_EQ(error, "cannot write " + target + ": " + reason);
  }
  EXPECT_EQ(d.Entries(), (std::set<std::string>{"dir", "file"}));
}

TEST(OutputFileWin32, ReplacesAFileWholeAndNamesBeyondAscii) {
  Dir d;
  for (const std::string& name : {std::string("s.wav"), std::string("\xC3\x9C"
                                                                    "bersicht \xE2\x99\xAA.png")}) {
    for (const char* text : {"old", "new"}) {
      host::OutputFile out;
      std::string error;
      ASSERT_TRUE(out.Open(d / name, &error)) << error;
      out.Write(text, 3);
      // Nothing under the name, nor changed there, before the commit.
      EXPECT_EQ(ReadAll(d / name), std::string(text) == "old" ? "" : "old");
      ASSERT_TRUE(out.Commit(&error)) << error;
      EXPECT_EQ(ReadAll(d / name), text);
    }
  }
  EXPECT_EQ(d.Entries(), (std::set<std::string>{"s.wav",
                                                "\xC3\x9C"
                                                "bersicht \xE2\x99\xAA.png"}));
  // The file is an ordinary one, not hidden like its temporary was.
  DWORD attributes = ::GetFileAttributesW(P(d / "s.wav").wstring().c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u);
}

TEST(OutputFileWin32, AnAbandonedOrUnclosedTemporaryLeavesNothing) {
  Dir d;
  {
    host::OutputFile out;
    ASSERT_TRUE(out.Open(d / "a.wav", nullptr));
    out.Write("data", 4);
  }  // abandoned
  // A temporary whose handle closes without being finished (the program ended) goes by itself.
  host::platform::FileHandle file = host::platform::kNoFile;
  ASSERT_EQ(host::platform::CreateTemporary(d / ".b.tmp", &file), 0);
  ASSERT_EQ(host::platform::WriteAt(file, "data", 4, 0), 0);
  host::platform::CloseFile(file);
  EXPECT_TRUE(d.Entries().empty());
}

TEST(CheckOutputsWin32, OneFileByTwoSpellingsIsNamedOnce) {
  Dir d;
  fs::create_directory(P(d / "sub"));
  std::string forward = d / "sub/a";
  const testsys::OutputsCase cases[] = {
      {{{"--trace", d / "a"}, {"--wav", d / "b"}, {"--screenshot", d / "sub\\a"}}, ""},
      {{{"--trace", d / "a"}, {"--wav", d / "A"}}, "name the same file"},
      {{{"--trace", d / "sub\\a"}, {"--wav", forward}}, "name the same file"},
      {{{"--trace", d / "a"}, {"--wav", d / "sub\\..\\a"}}, "name the same file"},
      {{{"--wav", "CON"}}, "not a regular file"},
      {{{"--wav", d / "sub"}}, "Is a directory"},
      {{{"--wav", d / "none\\a"}}, "No such file or directory"},
  };
  testsys::ExpectOutputChecks(cases);
}

TEST(SettingsWin32, TheFileIsInTheRoamingApplicationData) {
  const std::string path = host::DefaultSettingsPath();
  const std::string tail = "\\velmora\\velmora.ini";
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
  EXPECT_TRUE(fs::is_directory(P(path.substr(0, path.size() - tail.size()))));
}

TEST(SettingsWin32, WritingThePlaceMakesItsFolders) {
  Dir d;
  const std::string path = d / "Roaming\\velmora\\velmora.ini";
  std::string error;
  ASSERT_TRUE(host::SaveWindowPlace(path, {1, 2, 640, 480}, &error)) << error;
  EXPECT_EQ(ReadAll(path), "[window]\nx = 1\ny = 2\nwidth = 640\nheight = 480\n");
  ASSERT_TRUE(host::SaveWindowPlace(path, {3, 4, 640, 480}, &error)) << error;
  EXPECT_EQ(ReadAll(path), "[window]\nx = 3\ny = 4\nwidth = 640\nheight = 480\n");
}

}  // namespace
