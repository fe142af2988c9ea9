// The viewer's settings: the window options on the command line, the settings file below them
// (what it may hold, and one line naming the file and line when it is broken), and the window's
// place written back without disturbing anything else in the file.
#include "host/run/settings.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/run/command_line.h"
#include "tests/test_system.h"

namespace fs = std::filesystem;

namespace {

constexpr pc::Ns kMs = pc::kNsPerMs;

host::CommandLine Parse(std::vector<std::string> args, host::SessionOptions& options,
                        const std::string& settingsPath = {}) {
  args.insert(args.begin(), "velmora");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, settingsPath);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Settings : public testsys::DirTest {
 protected:
  Settings() : DirTest("velmora_settings_") {}
  // A settings file of this text, given as the default one.
  std::string File(const std::string& text, const std::string& name = "velmora.ini") {
    WriteText(Path(name), text);
    return Path(name);
  }
};

}  // namespace

TEST(WindowOptions, CommandLineSetsThem) {
  struct Case {
    std::vector<std::string> args;
    host::WindowOptions want;
  };
  auto With = [](auto change) {
    host::WindowOptions w;
    change(w);
    return w;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--fullscreen"}, With([](auto& w) { w.fullscreen = true; })},
      {{"--volume", "0"}, With([](auto& w) { w.volume = 0; })},
      {{"--volume", "37"}, With([](auto& w) { w.volume = 37; })},
      {{"--volume", "100"}, With([](auto& w) { w.volume = 100; })},
      {{"--scale", "integer"}, With([](auto& w) { w.integerScale = true; })},
      {{"--scale", "sharp"}, With([](auto& w) { w.integerScale = false; })},
      {{"--sound-filter", "lowpass"},
       With([](auto& w) { w.soundFilter = host::SoundFilter::kLowPass; })},
      {{"--sound-filter", "none"}, With([](auto& w) { w.soundFilter = host::SoundFilter::kNone; })},
      {{"--start-at", "12.5"}, With([](auto& w) { w.startAt = 12500 * kMs; })},
      {{"--start-at", "0"}, With([](auto& w) { w.startAt = 0; })},
      {{"--start-at", "scroller2"}, With([](auto& w) { w.startAtStage = "scroller2"; })},
      {{"--start-at", "intro"}, With([](auto& w) { w.startAtStage = "intro"; })},
  };
  for (const Case& c : cases) {
    host::SessionOptions o;
    auto cl = Parse(c.args, o);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_TRUE(cl.run) << shown << ": " << cl.err;
    EXPECT_EQ(o.window.fullscreen, c.want.fullscreen) << shown;
    EXPECT_EQ(o.window.volume, c.want.volume) << shown;
    EXPECT_EQ(o.window.integerScale, c.want.integerScale) << shown;
    EXPECT_EQ(o.window.soundFilter, c.want.soundFilter) << shown;
    EXPECT_EQ(o.window.startAt, c.want.startAt) << shown;
    EXPECT_EQ(o.window.startAtStage, c.want.startAtStage) << shown;
  }
}

TEST(WindowOptions, BadValuesAreRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--volume", "101"}, "--volume 101: not a whole number from 0 to 100"},
      {{"--volume", "-1"}, "--volume"},
      {{"--volume", "5x"}, "--volume 5x: not a whole number"},
      {{"--volume", "0050"}, "--volume 0050: not a whole number"},
      {{"--scale", "big"}, "--scale big: not one of sharp, integer"},
      {{"--sound-filter", "high"}, "--sound-filter high: not one of none, lowpass"},
      {{"--start-at", "fadeout"}, "--start-at fadeout: expected SECONDS or a stage: intro,"},
      {{"--start-at", "-3"}, "--start-at"},
      {{"--headless", "--start-at", "3"}, "--start-at 3: only the window starts later"},
      {{"--config", ""}, "--config"},
      {{"--volume", "50", "--volume", "60"}, "--volume"},
      {{"--fullscreen", "--windowed"}, "--"},
  };
  for (const Case& c : cases) {
    host::SessionOptions o;
    auto cl = Parse(c.args, o);
    EXPECT_FALSE(cl.run) << c.args[0];
    EXPECT_EQ(cl.status, host::kStatusUsage) << c.args[0];
    EXPECT_EQ(cl.err.rfind(std::string("velmora: ") + c.message, 0), 0u) << cl.err;
  }
}

TEST_F(Settings, TheFileFillsInWhatTheCommandLineLeavesOut) {
  const std::string path = File(
      "\xEF\xBB\xBF# my settings\r\n"
      "cpu = v20\r\n"
      "display=ega\n"
      "  sound-card = \"240:5\"\n"
      "; the window\n"
      "fullscreen = yes\n"
      "volume = 30   # quiet ; enough\n"
      "scale = 'integer'\t; whole multiples\n"
      "sound-filter = lowpass\n"
      "\n"
      "[window]  # where it was\n"
      "x = -1200\n"
      "y = 40\n"
      "width = 1080\n"
      "height = 810\n");
  host::SessionOptions o;
  auto cl = Parse({}, o, path);
  ASSERT_TRUE(cl.run) << cl.err;
  EXPECT_EQ(o.machine.cpu, pc::CpuClass::kV20);
  EXPECT_EQ(o.machine.display, pc::DisplayKind::kEga);
  EXPECT_EQ(o.machine.sound.port, 0x240);
  EXPECT_EQ(o.machine.sound.irq, 5);
  EXPECT_TRUE(o.window.fullscreen);
  EXPECT_EQ(o.window.volume, 30);
  EXPECT_TRUE(o.window.integerScale);
  EXPECT_EQ(o.window.soundFilter, host::SoundFilter::kLowPass);
  EXPECT_EQ(o.window.x, -1200);
  EXPECT_EQ(o.window.y, 40);
  EXPECT_EQ(o.window.width, 1080);
  EXPECT_EQ(o.window.height, 810);
  EXPECT_EQ(o.window.configPath, path);

  // The command line wins, option by option.
  host::SessionOptions c;
  cl = Parse({"--cpu", "8088", "--volume", "80", "--scale", "sharp", "--windowed"}, c, path);
  ASSERT_TRUE(cl.run) << cl.err;
  EXPECT_FALSE(c.window.fullscreen);
  EXPECT_EQ(c.machine.cpu, pc::CpuClass::k8088);
  EXPECT_EQ(c.window.volume, 80);
  EXPECT_FALSE(c.window.integerScale);
  EXPECT_EQ(c.machine.display, pc::DisplayKind::kEga);
  EXPECT_EQ(c.window.soundFilter, host::SoundFilter::kLowPass);

  // --config names another file, and then even a headless run reads it; without it a headless
  // run reads no settings, so that a script runs alike everywhere.
  const std::string other = File("cpu = 80286\n", "other.ini");
  host::SessionOptions named, headless;
  ASSERT_TRUE(Parse({"--headless", "--config", other}, named, path).run);
  EXPECT_EQ(named.machine.cpu, pc::CpuClass::k80286);
  EXPECT_EQ(named.window.configPath, other);
  ASSERT_TRUE(Parse({"--headless"}, headless, path).run);
  EXPECT_EQ(headless.machine.cpu, pc::CpuClass::k80386);
}

TEST_F(Settings, YesOrNoSpellings) {
  for (const char* yes : {"true", "yes", "on", "1"}) {
    host::SessionOptions o;
    ASSERT_TRUE(Parse({}, o, File(std::string("fullscreen = ") + yes + "\n")).run) << yes;
    EXPECT_TRUE(o.window.fullscreen) << yes;
  }
  for (const char* no : {"false", "no", "off", "0"}) {
    host::SessionOptions o;
    ASSERT_TRUE(Parse({}, o, File(std::string("fullscreen = ") + no + "\n")).run) << no;
    EXPECT_FALSE(o.window.fullscreen) << no;
  }
}

TEST_F(Settings, AnAbsentFileIsFineUnlessNamed) {
  host::SessionOptions o;
  auto cl = Parse({}, o, Path("nowhere/velmora.ini"));
  ASSERT_TRUE(cl.run) << cl.err;
  EXPECT_EQ(o.window.configPath, Path("nowhere/velmora.ini"));  // where the place will go

  host::SessionOptions named;
  cl = Parse({"--config", Path("missing.ini")}, named);
  EXPECT_FALSE(cl.run);
  EXPECT_EQ(cl.status, host::kStatusUsage);
  EXPECT_NE(cl.err.find("--config " + Path("missing.ini") + ": no such file"), std::string::npos)
      << cl.err;

  host::SessionOptions dir;
  cl = Parse({"--config", dir_.string()}, dir);
  EXPECT_FALSE(cl.run);
  EXPECT_NE(cl.err.find("Is a directory"), std::string::npos) << cl.err;
}

TEST_F(Settings, ABrokenFileIsOneLineNamingFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"cpu = v20\nnonsense\n", 2, "expected NAME = VALUE"},
      {"= v20\n", 1, "expected NAME = VALUE"},
      {"cpu = 8087\n", 1, "--cpu 8087: not one of 8088,"},
      {"volume = loud\n", 1, "--volume loud: not a whole number from 0 to 100"},
      {"sound-card = 220\n", 1, "--sound-card 220: expected none or PORT:IRQ"},
      {"fullscreen = maybe\n", 1, "fullscreen = maybe: not true or false"},
      {"# one\n\ncpu = v20\ncpu = v30\n", 4, "cpu is given twice (first on line 3)"},
      {"colour = green\n", 1, "unknown setting \"colour\""},
      {"press = y@0\n", 1, "press belongs on the command line, not in the settings file"},
      {"headless = true\n", 1, "headless belongs on the command line"},
      {"trace = t.jsonl\n", 1, "trace belongs on the command line"},
      {"start-at = intro\n", 1, "start-at belongs on the command line"},
      {"config = other.ini\n", 1, "config belongs on the command line"},
      {"[sound]\nvolume = 3\n", 1, "unknown section [sound] (only [window])"},
      {"[window]\nwidth = 0\n", 2, "width = 0: not a whole number from 1 to 100000"},
      {"[window]\nx = 12.5\n", 2, "x = 12.5: not a whole number"},
      {"[window]\ndepth = 3\n", 2, "unknown name depth in [window]"},
      {"[window]\ncpu = v20\n", 2, "unknown name cpu in [window]"},
  };
  for (const Case& c : cases) {
    const std::string path = File(c.text);
    host::SessionOptions o;
    auto cl = Parse({}, o, path);
    EXPECT_FALSE(cl.run) << c.text;
    EXPECT_EQ(cl.status, host::kStatusUsage) << c.text;
    const std::string want =
        "velmora: " + path + ":" + std::to_string(c.line) + ": " + std::string(c.message);
    EXPECT_EQ(cl.err.rfind(want, 0), 0u) << cl.err;
    // One line of its own (and the pointer to --help).
    EXPECT_EQ(cl.err.find('\n'), cl.err.find("\nvelmora: see velmora --help")) << cl.err;
  }

  // Help and version are given whatever the file says.
  const std::string broken = File("nonsense\n");
  host::SessionOptions o;
  auto cl = Parse({"--help"}, o, broken);
  EXPECT_EQ(cl.status, 0);
  EXPECT_NE(cl.out.find("--config FILE"), std::string::npos);
}

// The base directory rules are POSIX's; Windows' place is in files_win32_test.cpp.
#ifndef _WIN32
TEST(SettingsPath, FollowsTheBaseDirectoryRules) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config/velmora/velmora.ini"},
      {"relative/config", "/home/u", "/home/u/.config/velmora/velmora.ini"},
      {"", "/home/u", "/home/u/.config/velmora/velmora.ini"},
      {std::nullopt, "/home/u", "/home/u/.config/velmora/velmora.ini"},
      {std::nullopt, std::nullopt, ""},
  };
  auto Get = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto Set = [](const char* name, const std::optional<std::string>& v) {
    v ? setenv(name, v->c_str(), 1) : unsetenv(name);
  };
  const auto xdg = Get("XDG_CONFIG_HOME"), home = Get("HOME");
  for (const Case& c : cases) {
    Set("XDG_CONFIG_HOME", c.xdg);
    Set("HOME", c.home);
    EXPECT_EQ(host::DefaultSettingsPath(), c.want) << c.xdg.value_or("(unset)");
  }
  Set("XDG_CONFIG_HOME", xdg);
  Set("HOME", home);
}
#endif

TEST(SettingsText, WritingThePlaceKeepsEverythingElse) {
  struct Case {
    const char* what;
    std::string before, after;
  };
  const Case cases[] = {
      {"a first file", "", "[window]\nx = 10\ny = 20\nwidth = 800\nheight = 600\n"},
      {"settings without a window section, no last line end", "# mine\ncpu = v20",
       "# mine\ncpu = v20\n\n[window]\nx = 10\ny = 20\nwidth = 800\nheight = 600\n"},
      {"a section with some of the names, a comment and a later section's lines kept",
       "volume = 30   # loud enough\n\n[window]\n# where it was\nwidth=1\n\n; the end\n",
       "volume = 30   # loud enough\n\n[window]\n# where it was\nwidth = 800\nx = 10\ny = 20\n"
       "height = 600\n\n; the end\n"},
      {"a comment after a value stays", "[window]\nx = 3  # left screen\ny = 20;not a comment\n",
       "[window]\nx = 10  # left screen\ny = 20\nwidth = 800\nheight = 600\n"},
      {"unchanged values keep their spelling",
       "[window]\nx=10\ny = 99\nwidth  =  800\nheight = 600\n",
       "[window]\nx=10\ny = 20\nwidth  =  800\nheight = 600\n"},
      {"already there: the same text", "[window]\nx = 10\ny = 20\nwidth = 800\nheight = 600\n",
       "[window]\nx = 10\ny = 20\nwidth = 800\nheight = 600\n"},
      {"CRLF line ends", "cpu = v20\r\n[window]\r\nx = 1\r\n",
       "cpu = v20\r\n[window]\r\nx = 10\r\ny = 20\r\nwidth = 800\r\nheight = 600\r\n"},
      {"CR line ends", "cpu = v20\r\r[window]\rx = 1\ry = 2\rwidth = 3\rheight = 4\r",
       "cpu = v20\r\r[window]\rx = 10\ry = 20\rwidth = 800\rheight = 600\r"},
      {"CR line ends, no window section, no last line end", "cpu = v20\rvolume = 30",
       "cpu = v20\rvolume = 30\r\r[window]\rx = 10\ry = 20\rwidth = 800\rheight = 600\r"},
      {"mixed line ends: each line keeps its own, new ones take the first",
       "cpu = v20\r\nvolume = 30\n[window]\rx = 1\n",
       "cpu = v20\r\nvolume = 30\n[window]\rx = 10\ny = 20\r\nwidth = 800\r\nheight = 600\r\n"},
      {"a lone CR inside a CRLF file ends a line", "[window]\r\nx = 1\ry = 2\r\n",
       "[window]\r\nx = 10\ry = 20\r\nwidth = 800\r\nheight = 600\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::WithWindowPlace(c.before, {10, 20, 800, 600}), c.after) << c.what;
  }
}

// A file written with any of the three line ends reads as its lines, and the place written back
// into it is the place read at the next start.
TEST_F(Settings, EveryLineEndReadsAndRestoresThePlace) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CRLF");
    const std::string path = File("# mine" + end + "cpu = v20" + end + "volume = 30" + end);
    host::SessionOptions before;
    ASSERT_TRUE(Parse({}, before, path).run);
    EXPECT_EQ(before.machine.cpu, pc::CpuClass::kV20);
    EXPECT_EQ(before.window.volume, 30);
    std::string error;
    ASSERT_TRUE(host::SaveWindowPlace(path, {30, 40, 1080, 810}, &error)) << error;
    const std::string text = ReadText(path);
    std::string stripped = text;
    for (std::size_t at; (at = stripped.find(end)) != std::string::npos;)
      stripped.erase(at, end.size());
    EXPECT_EQ(stripped.find_first_of("\r\n"), std::string::npos) << text;
    host::SessionOptions after;
    ASSERT_TRUE(Parse({}, after, path).run);
    EXPECT_EQ(after.machine.cpu, pc::CpuClass::kV20);
    EXPECT_EQ(after.window.x, 30);
    EXPECT_EQ(after.window.y, 40);
    EXPECT_EQ(after.window.width, 1080);
    EXPECT_EQ(after.window.height, 810);
    // The file's lines are numbered alike whatever ends them.
    WriteText(path, "cpu = v20" + end + end + "bogus = 1" + end);
    host::SessionOptions broken;
    auto cl = Parse({}, broken, path);
    EXPECT_EQ(cl.status, 2);
    EXPECT_NE(cl.err.find(path + ":3: unknown setting"), std::string::npos) << cl.err;
  }
}

TEST_F(Settings, WritingThePlaceOnDisk) {
  // The directories of a first file are made, private.
  const std::string fresh = Path("config/velmora/velmora.ini");
  std::string error;
  ASSERT_TRUE(host::SaveWindowPlace(fresh, {1, 2, 640, 480}, &error)) << error;
  host::SessionOptions o;
  ASSERT_TRUE(Parse({}, o, fresh).run);
  EXPECT_EQ(o.window.x, 1);
  EXPECT_EQ(o.window.height, 480);
  // Permissions, the file's identity and links as POSIX has them.
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(Path("config/velmora").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Nothing is written when the file already says so.
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  ASSERT_TRUE(host::SaveWindowPlace(fresh, {1, 2, 640, 480}, &error)) << error;
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);

  // A private file stays private; a link stays a link, and the file it names is the one written.
  const std::string real = File("cpu = v20\n", "real.ini");
  ::chmod(real.c_str(), 0600);
  const std::string link = Path("link.ini");
  fs::create_symlink(real, link);
  ASSERT_TRUE(host::SaveWindowPlace(link, {5, 6, 700, 500}, &error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(real), "cpu = v20\n\n[window]\nx = 5\ny = 6\nwidth = 700\nheight = 500\n");
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif

  // No place out of full screen to keep (a run that stayed in full screen), or one the file
  // could not read back: the file stays as it is, and an absent one stays absent.
  const std::string kept = File("[window]\nx = 7\ny = 8\nwidth = 640\nheight = 480\n", "kept.ini");
  const host::WindowPlace notWindowed[] = {
      {-1, -1, 800, 600}, {-1, 20, 800, 600},     {10, -1, 800, 600},   {10, 20, 0, 600},
      {10, 20, 800, 0},   {100001, 20, 800, 600}, {10, 20, 800, 100001}};
  for (const host::WindowPlace& place : notWindowed) {
    SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y) + " " +
                 std::to_string(place.width) + "x" + std::to_string(place.height));
    EXPECT_TRUE(host::SaveWindowPlace(kept, place, &error)) << error;
    EXPECT_EQ(ReadText(kept), "[window]\nx = 7\ny = 8\nwidth = 640\nheight = 480\n");
    EXPECT_TRUE(host::SaveWindowPlace(Path("absent.ini"), place, &error)) << error;
    EXPECT_FALSE(fs::exists(Path("absent.ini")));
  }
  // A place left of or above the first display is a place.
  ASSERT_TRUE(host::SaveWindowPlace(kept, {-300, -2, 640, 480}, &error)) << error;
  EXPECT_EQ(ReadText(kept), "[window]\nx = -300\ny = -2\nwidth = 640\nheight = 480\n");

  // Without a settings file (no home directory) there is nowhere to keep it, and nothing fails.
  EXPECT_TRUE(host::SaveWindowPlace("", {0, 0, 1, 1}, &error)) << error;

  // A place that cannot be written is a message naming the file.
  WriteText(Path("blocker"), "");
  EXPECT_FALSE(host::SaveWindowPlace(Path("blocker/velmora.ini"), {0, 0, 1, 1}, &error));
  EXPECT_NE(error.find(Path("blocker")), std::string::npos) << error;
}

#ifdef VELMORA_EXE
// The program itself finds its settings file by the base directory rules, and a window run with
// a broken one, or with a stage it cannot reach, ends before any window opens (no display needed).
TEST_F(Settings, TheProgramRefusesBeforeTheWindowOpens) {
  struct Case {
    const char* file;  // the settings file's text, or null for none
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"volume = 50\ntrace = t.jsonl\n", "--press y@0",
       "/velmora/velmora.ini:2: trace belongs on the command line"},
      {"fullscreen = true\n[window]\nwidth = -5\n", "",
       "/velmora/velmora.ini:3: width = -5: not a whole number"},
      {nullptr, "--start-at scroller2",
       "--start-at scroller2: the show does not get there: the show waits for a key"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "velmora");
    if (c.file) {
      fs::create_directories(dir_ / "velmora");
      WriteText(dir_ / "velmora" / "velmora.ini", c.file);
    }
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + dir_.string() + " " +
                      VELMORA_EXE + " " + c.args + " >" + Path("out") + " 2>" + Path("err");
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << c.args;
    EXPECT_EQ(WEXITSTATUS(rc), host::kStatusUsage) << c.args;
    const std::string err = ReadText(Path("err"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.rfind("velmora: ", 0), 0u) << err;
  }
}
#endif
