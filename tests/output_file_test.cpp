// The one output writer: nothing appears under the target's name before Commit, an existing file
// stays as it was until then, every way of not committing leaves no file, and CheckOutputs says
// which outputs cannot be written without touching anything.
#include "host/outputs/output_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/output_checks.h"
#include "tests/test_system.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed afterwards.
class Dir {
 public:
  Dir() { path_ = testsys::MakeTempDir("velmora_output_file_"); }
  ~Dir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.insert(e.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
};

std::string ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces what was there. The stream is closed at the end of the statement, so the text can be
// read back on return.
void WriteText(const std::string& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(OutputFile, WritesReadsAndPatchesAcrossTheBuffer) {
  Dir d;
  host::OutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(d / "x.bin", &error)) << error;
  // More than the buffer holds, in odd pieces, then a header patched at the start.
  std::string expected;
  // Piece i is i + 1 bytes long here: 1, 2, 3 and so on. The loop ends after 2449 pieces, at
  // 3,000,025 bytes, so the pieces do not line up with a round buffer size.
  for (int i = 0; expected.size() < 3'000'000; ++i) {
    std::string piece(static_cast<std::size_t>(1 + i % 4093), static_cast<char>('a' + i % 26));
    ASSERT_TRUE(out.Write(piece.data(), piece.size()));
    expected += piece;
  }
  EXPECT_EQ(out.Size(), expected.size());
  // Overwrites four bytes in place; the size stays the same, as the replace on the expected text
  // mirrors.
  ASSERT_TRUE(out.WriteAt(0, "HEAD", 4));
  expected.replace(0, 4, "HEAD");
  // Eight bytes are read at a time; the ninth stays zero and ends the string.
  char back[9] = {};
  ASSERT_TRUE(out.Read(expected.size() - 8, back, 8));  // still in the buffer when asked
  EXPECT_EQ(std::string(back), expected.substr(expected.size() - 8));
  ASSERT_TRUE(out.Read(0, back, 8));
  EXPECT_EQ(std::string(back), expected.substr(0, 8));
  // Four of these eight bytes exist, yet the read must fail as a whole, not come back short.
  EXPECT_FALSE(out.Read(expected.size() - 4, back, 8));  // past the end
  EXPECT_FALSE(fs::exists(d / "x.bin"));                 // nothing under the name yet
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(ReadAll(d / "x.bin"), expected);
  EXPECT_EQ(d.Entries(), std::set<std::string>{"x.bin"});
}

TEST(OutputFile, AnExistingFileChangesOnlyAtCommit) {
  Dir d;
  // Every way of not committing leaves the old file and nothing else.
  for (int way = 0; way < 3; ++way) {
    WriteText(d / "t", "old");
    {
      host::OutputFile out;
      ASSERT_TRUE(out.Open(d / "t", nullptr));
      out.Write("new", 3);
      EXPECT_EQ(ReadAll(d / "t"), "old");
      if (way == 0) out.Abandon();
      if (way == 1) {
        host::RemoveLiveTemporaries();  // as the last stop does
        EXPECT_FALSE(out.Commit(nullptr));
        // (A file Windows removes while it is open goes when it is closed: here, by the Commit.)
        EXPECT_EQ(d.Entries(), std::set<std::string>{"t"});
      }
      // way 2: the destructor abandons
    }
    EXPECT_EQ(ReadAll(d / "t"), "old") << way;
    EXPECT_EQ(d.Entries(), std::set<std::string>{"t"}) << way;
  }
  host::OutputFile out;
  ASSERT_TRUE(out.Open(d / "t", nullptr));
  out.Write("new", 3);
  ASSERT_TRUE(out.Commit(nullptr));
  EXPECT_EQ(ReadAll(d / "t"), "new");
}

// FIFOs, devices under /dev and symbolic links as POSIX systems have them; Windows' own cases are
// in files_win32_test.cpp.
#ifndef _WIN32
TEST(OutputFile, NeverTouchesFilesOfItsOwnName) {
  Dir d;
  // A user's NAME.tmp, a FIFO beside the target, and a name at the system's length limit.
  WriteText(d / "s.wav.tmp", "mine");
  ASSERT_EQ(::mkfifo((d / ".s.wav.tmp").c_str(), 0644), 0);
  const std::string longName(255, 'n');
  for (const std::string& name : {std::string("s.wav"), longName}) {
    host::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(d / name, &error)) << error;
    out.Write("data", 4);
    ASSERT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(ReadAll(d / name), "data");
  }
  EXPECT_EQ(ReadAll(d / "s.wav.tmp"), "mine");
  EXPECT_TRUE(fs::is_fifo(d / ".s.wav.tmp"));
  EXPECT_EQ(d.Entries(), (std::set<std::string>{"s.wav", "s.wav.tmp", ".s.wav.tmp", longName}));
}

TEST(OutputFile, ReplacesASymbolicLinkNotWhatItPointsTo) {
  Dir d;
  WriteText(d / "real", "old");
  // The link text is relative to the link's own directory, so it leads to the "real" beside it.
  fs::create_symlink("real", d / "link");
  host::OutputFile out;
  ASSERT_TRUE(out.Open(d / "link", nullptr));
  out.Write("new", 3);
  ASSERT_TRUE(out.Commit(nullptr));
  // Commit puts a regular file where the link was. Writing through the link would have changed
  // "real" instead.
  EXPECT_FALSE(fs::is_symlink(d / "link"));
  EXPECT_EQ(ReadAll(d / "link"), "new");
  EXPECT_EQ(ReadAll(d / "real"), "old");
}

TEST(OutputFile, RefusesWhatIsNotAFileWithTheReason) {
  Dir d;
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
  fs::create_directory(d / "dir");
  WriteText(d / "file", "x");
  // A link stands for what it leads to, and stays.
  fs::create_symlink("fifo", d / "to-fifo");
  fs::create_symlink("/dev/null", d / "to-device");
  fs::create_symlink("dir", d / "to-dir");
  fs::create_symlink("/proc/self/fd/1", d / "to-stdout");
  const std::pair<std::string, std::string> cases[] = {
      {d / "fifo", "not a regular file"},  // refused without opening: never blocks
      {"/dev/null", "not a regular file"},     {d / "dir", "Is a directory"},
      {d / "dir/", "Is a directory"},          {d / "none/x", "No such file or directory"},
      {d / "file/x", "Not a directory"},       {d / "to-fifo", "not a regular file"},
      {d / "to-device", "not a regular file"}, {d / "to-dir", "Is a directory"},
      {d / "to-stdout", "not a regular file"},  // whatever standard output is
  };
  for (const auto& [target, reason] : cases) {
    host::OutputFile out;
    std::string error;
    EXPECT_FALSE(out.Open(target, &error)) << target;
    // The whole message is compared: it names the target as the caller wrote it, with the trailing
    // slash of "dir/" kept and a link's own name rather than its destination.
    EXPECT_EQ(error, "cannot write " + target + ": " + reason);
    // After a refused Open, Commit must fail as well, and it has to accept a null error pointer.
    EXPECT_FALSE(out.Commit(nullptr));
  }
  EXPECT_EQ(d.Entries(), (std::set<std::string>{"fifo", "dir", "file", "to-fifo", "to-device",
                                                "to-dir", "to-stdout"}));
  // The set above compares names only, so a link replaced by a plain file would pass it; this
  // looks at the kind.
  EXPECT_TRUE(fs::is_symlink(d / "to-stdout"));
}

TEST(CheckOutputs, RefusesBeforeAnythingIsTouched) {
  Dir d;
  fs::create_directory(d / "sub");
  fs::create_directory_symlink("sub", d / "alias");
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
  WriteText(d / "file", "x");
  const std::string a = d / "a", sub = d / "sub/a";
  const testsys::OutputsCase cases[] = {
      {{{"--trace", a}, {"--wav", d / "b"}, {"--screenshot", sub}, {"--video", d / "file"}}, ""},
      {{{"--trace", a}, {"--wav", a}}, "--trace and --wav name the same file: " + a},
      {{{"--trace", a}, {"--wav", d / "./a"}}, "name the same file"},
      {{{"--trace", a}, {"--wav", d / "sub/../a"}}, "name the same file"},
      {{{"--trace", sub}, {"--wav", d / "alias/a"}}, "name the same file"},
      {{{"--trace", d / "fifo"}}, "cannot write " + d / "fifo" + ": not a regular file"},
      {{{"--wav", "/dev/zero"}}, "not a regular file"},
      {{{"--wav", d / "sub"}}, "Is a directory"},
      {{{"--wav", d / ".."}}, "Is a directory"},
      {{{"--wav", d / "none/a"}}, "No such file or directory"},
      {{{"--wav", d / "file/a"}}, "Not a directory"},
      {{{"--wav", ""}}, "--wav needs a file name"},
  };
  testsys::ExpectOutputChecks(cases);
  EXPECT_EQ(d.Entries(), (std::set<std::string>{"sub", "alias", "fifo", "file"}));
  EXPECT_TRUE(fs::is_empty(d / "sub"));
}
#endif
