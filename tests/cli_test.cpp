// The command line: what each argument sets, and that a bad one ends with one line naming it, a
// pointer to --help and status 2 before anything starts.
#include <gtest/gtest.h>
#ifdef VELMORA_EXE
#include <sys/wait.h>  // the program run as a whole, through the shell
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/run/command_line.h"
#include "tests/test_system.h"

namespace {

// Runs the parser as main would: the program name goes in as argument 0 and the count includes it,
// so an empty list still gives a count of 1. The list is a copy owned by this call, and the
// pointers handed to the parser die on return, so nothing read afterwards may point into it. The
// options object is filled in place for the caller to inspect.
host::CommandLine Parse(std::vector<std::string> args, host::SessionOptions& options) {
  args.insert(args.begin(), "velmora");
  std::vector<const char*> argv;
  // Pointers are taken after the insertion above, which moves the strings and would leave earlier
  // pointers stale.
  for (const auto& a : args) argv.push_back(a.c_str());
  return host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options);
}

constexpr pc::Ns kMs = pc::kNsPerMs;

// An error is two lines: "velmora: " and what is wrong, then the pointer to --help.
void ExpectErrorLines(const std::string& err, const std::string& shown) {
  auto eol = err.find('\n');
  ASSERT_NE(eol, std::string::npos) << shown;
  EXPECT_EQ(err.rfind("velmora: ", 0), 0u) << err;
  EXPECT_EQ(err.substr(eol + 1), "velmora: see velmora --help for the options\n") << shown;
}

#ifdef VELMORA_EXE
// A new folder for a run of the program, removed with everything in it at the end.
struct RunDir {
  explicit RunDir(const std::string& stem) : path(testsys::MakeTempDir(stem)) {
    EXPECT_FALSE(path.empty());
  }
  ~RunDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

// The exit status of a shell command, or -1 when it did not exit.
int ExitStatus(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
#endif

}  // namespace

TEST(Cli, GoodArgumentsSetTheOptions) {
  host::SessionOptions o;
  auto cl = Parse({"--headless",
                   "--press",
                   "y@0",
                   "--press",
                   "esc@12.5",
                   "--hold",
                   "3@20+1.25",
                   "--screenshot",
                   "1.5=a.png",
                   "--screenshot",
                   "0.000000001=b.png",
                   "--trace",
                   "t.jsonl",
                   "--wav",
                   "s.wav",
                   "--cpu",
                   "v20",
                   "--display",
                   "vga-mono",
                   "--sound-card",
                   "240:5"},
                  o);
  // Later checks index into the key and screenshot lists, so the test stops here with the parser's
  // message if the line was refused.
  ASSERT_TRUE(cl.run) << cl.err;
  EXPECT_TRUE(o.headless);
  ASSERT_EQ(o.keys.size(), 3u);
  EXPECT_EQ(o.keys[0].key, "y");
  EXPECT_EQ(o.keys[0].at, 0);
  // A press carries no duration of its own; it is expected to hold the key for 100 ms.
  EXPECT_EQ(o.keys[0].holdNs, 100 * kMs);
  EXPECT_EQ(o.keys[1].key, "esc");
  EXPECT_EQ(o.keys[1].at, 12500 * kMs);
  EXPECT_EQ(o.keys[2].key, "3");
  EXPECT_EQ(o.keys[2].at, 20000 * kMs);
  // In "3@20+1.25" the number after the plus is a length, not an end time: down at 20 s, held for
  // 1.25 s, which is 1250 ms.
  EXPECT_EQ(o.keys[2].holdNs, 1250 * kMs);
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].at, 1500 * kMs);
  EXPECT_EQ(o.screenshots[0].path, "a.png");
  // 0.000000001 s is one nanosecond, the smallest step a time can express. The entries stay in
  // command-line order even though this one is earlier than the 1.5 s shot before it.
  EXPECT_EQ(o.screenshots[1].at, 1);
  EXPECT_EQ(o.tracePath, "t.jsonl");
  EXPECT_EQ(o.wavPath, "s.wav");
  EXPECT_EQ(o.machine.cpu, pc::CpuClass::kV20);
  EXPECT_EQ(o.machine.display, pc::DisplayKind::kVgaMono);
  EXPECT_TRUE(o.machine.sound.present);
  // The port is read as hexadecimal without a prefix, so "240" means 0x240 (576), while the
  // interrupt number after the colon is decimal.
  EXPECT_EQ(o.machine.sound.port, 0x240);
  EXPECT_EQ(o.machine.sound.irq, 5);
}

TEST(Cli, DefaultsAndEveryChoice) {
  host::SessionOptions o;
  ASSERT_TRUE(Parse({}, o).run);
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.machine.cpu, pc::CpuClass::k80386);
  EXPECT_EQ(o.machine.display, pc::DisplayKind::kVgaColour);
  EXPECT_TRUE(o.machine.sound.present);
  EXPECT_EQ(o.machine.sound.port, 0x220);
  EXPECT_EQ(o.machine.sound.irq, 7);

  const std::pair<const char*, pc::CpuClass> cpus[] = {
      {"8088", pc::CpuClass::k8088},   {"8086", pc::CpuClass::k8086},
      {"v20", pc::CpuClass::kV20},     {"v30", pc::CpuClass::kV30},
      {"80188", pc::CpuClass::k80188}, {"80186", pc::CpuClass::k80186},
      {"80286", pc::CpuClass::k80286}, {"80386", pc::CpuClass::k80386}};
  for (auto [name, cpu] : cpus) {
    host::SessionOptions c;
    ASSERT_TRUE(Parse({"--cpu", name}, c).run) << name;
    EXPECT_EQ(c.machine.cpu, cpu) << name;
  }
  const std::pair<const char*, pc::DisplayKind> displays[] = {
      {"vga", pc::DisplayKind::kVgaColour}, {"vga-mono", pc::DisplayKind::kVgaMono},
      {"mcga", pc::DisplayKind::kMcga},     {"ega", pc::DisplayKind::kEga},
      {"cga", pc::DisplayKind::kCga},       {"mda", pc::DisplayKind::kMda}};
  for (auto [name, display] : displays) {
    host::SessionOptions d;
    ASSERT_TRUE(Parse({"--display", name}, d).run) << name;
    EXPECT_EQ(d.machine.display, display) << name;
  }
  for (int port = 0x210; port <= 0x260; port += 0x10)
    for (int irq : {2, 3, 5, 7}) {
      char arg[16];
      std::snprintf(arg, sizeof arg, "%x:%d", port, irq);
      host::SessionOptions s;
      ASSERT_TRUE(Parse({"--sound-card", arg}, s).run) << arg;
      EXPECT_EQ(s.machine.sound.port, port);
      EXPECT_EQ(s.machine.sound.irq, irq);
    }
  host::SessionOptions none;
  ASSERT_TRUE(Parse({"--sound-card", "none"}, none).run);
  EXPECT_FALSE(none.machine.sound.present);
  // A card whose interrupt line is not connected.
  host::SessionOptions noLine;
  ASSERT_TRUE(Parse({"--sound-card", "240:none"}, noLine).run);
  EXPECT_TRUE(noLine.machine.sound.present);
  EXPECT_EQ(noLine.machine.sound.port, 0x240);
  EXPECT_EQ(noLine.machine.sound.irq, 0);
  // Every key a script may name.
  std::vector<std::string> keys = {"esc", "space", "enter"};
  for (int f = 1; f <= 12; ++f) keys.push_back("f" + std::to_string(f));
  for (char c = '0'; c <= '9'; ++c) keys.push_back(std::string(1, c));
  for (char c = 'a'; c <= 'z'; ++c) keys.push_back(std::string(1, c));
  for (const char* k : {"break", "pause", "ctrl", "shift", "alt", "ctrl+break", "shift+f6", "alt+x",
                        "ctrl+shift+a"})
    keys.push_back(k);
  for (const auto& k : keys) {
    host::SessionOptions p;
    EXPECT_TRUE(Parse({"--press", k + "@1"}, p).run) << k;
    // In any case, as the README writes them (Y, Esc, F1, Ctrl+Break): the same key.
    std::string upper = k, capital = k;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    host::SessionOptions u;
    ASSERT_TRUE(Parse({"--press", upper + "@1", "--hold", capital + "@2+1"}, u).run) << upper;
    ASSERT_EQ(u.keys.size(), 2u);
    EXPECT_EQ(u.keys[0].key, k);
    EXPECT_EQ(u.keys[1].key, k);
  }
}

// The slips a newcomer makes, each refused with the word that was meant; the words next to them
// that are right stay right.
TEST(Cli, SlipsAreNamedWithWhatWasMeant) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the error's first line; "" for a good command line
  };
  const Case cases[] = {
      // One dash: read by the parser as -h -e -a ..., it showed the help and ended with 0.
      {{"-headless"}, "-headless: unknown option; did you mean --headless?"},
      {{"--press", "y@0", "-press", "y@1"}, "-press: unknown option; did you mean --press?"},
      {{"-x"}, "-x: unknown option"},
      // The nearest option, by spelling or by a part of its name.
      {{"--colour-filter", "lowpass"},
       "--colour-filter: unknown option; did you mean --sound-filter?"},
      {{"--colour-filter=lowpass"},
       "--colour-filter: unknown option; did you mean --sound-filter?"},
      {{"--fulscreen"}, "--fulscreen: unknown option; did you mean --fullscreen?"},
      {{"--HEADLESS"}, "--HEADLESS: unknown option; did you mean --headless?"},
      {{"--screenshots", "1=a.png"}, "--screenshots: unknown option; did you mean --screenshot?"},
      {{"--fps", "30"}, "--fps: unknown option; did you mean --video-fps?"},
      {{"--sound", "none"}, "--sound: unknown option; did you mean --sound-card?"},
      // Nothing near: no guess.
      {{"--bogus"}, "--bogus: unknown option"},
      {{"---"}, "---: unknown option"},
      // A screenshot is a PNG file, whatever its name says.
      {{"--screenshot", "90=x.jpg"},
       "--screenshot 90=x.jpg: a screenshot is a PNG file: end the name in .png, not .jpg"},
      {{"--screenshot", "90=x.png.tmp"},
       "--screenshot 90=x.png.tmp: a screenshot is a PNG file: end the name in .png, not .tmp"},
      {{"--screenshot", "1=a.PNG", "--screenshot", "2=shots/b", "--screenshot", "3=c.d/e.png"}, ""},
      // A word after an option that takes a value is that value, whatever it begins with.
      {{"--volume", "-5"}, "--volume -5: not a whole number from 0 to 100"},
      {{"--press", "-1@1"}, "--press -1@1: unknown key \"-1\""},
      {{"--press", "y@0", "--", "-x"}, "The following argument"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    host::SessionOptions o;
    auto cl = Parse(c.args, o);
    if (c.line.empty()) {
      EXPECT_TRUE(cl.run) << cl.err;
      continue;
    }
    EXPECT_FALSE(cl.run);
    EXPECT_EQ(cl.status, 2);
    EXPECT_TRUE(cl.out.empty()) << cl.out;
    ExpectErrorLines(cl.err, shown);
    EXPECT_EQ(cl.err.rfind("velmora: " + c.line, 0), 0u) << cl.err;
  }
  // -h stays the help.
  host::SessionOptions o;
  auto help = Parse({"-h"}, o);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
}

TEST(Cli, BadArgumentsNameThemselvesAndExitTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"stray"},
      {"--press"},
      {"--press", "y"},
      {"--press", "y@"},
      {"--press", "@1"},
      {"--press", "tab@1"},
      {"--press", "TAB@1"},
      {"-headless"},
      {"--colour-filter", "lowpass"},
      {"--screenshot", "90=x.jpg"},
      {"--press", "f13@1"},
      {"--press", "f0@1"},
      {"--press", "y@-1"},
      {"--press", "y@1e3"},
      {"--press", "y@1.0000000001"},
      {"--press", "y@inf"},
      {"--hold", "y@1"},
      {"--hold", "y@1+0"},
      {"--hold", "y@1+"},
      {"--hold", "q@1+x"},
      {"--hold", "shift+f6@1"},
      {"--press", "ctrl+@1"},
      {"--press", "x+ctrl@1"},
      {"--press", "ctrl+ctrl+x@1"},
      {"--sound-card", "220:nine"},
      {"--screenshot", "1"},
      {"--screenshot", "x=a.png"},
      {"--screenshot", "1="},
      {"--cpu", "80486"},
      {"--cpu", ""},
      {"--cpu", "8088", "--cpu", "8086"},
      {"--display", "svga"},
      {"--sound-card", "220"},
      {"--sound-card", "200:7"},
      {"--sound-card", "270:7"},
      {"--sound-card", "225:7"},
      {"--sound-card", "0x220:7"},
      {"--sound-card", "220:4"},
      {"--sound-card", "220:10"},
      {"--sound-card", "zz0:7"},
      {"--trace", ""},
      {"--wav"},
      {"--trace", "a", "--trace", "b"},
      {"--headless=maybe"},
      // A flag given twice, like a value option given twice.
      {"--headless", "--headless"},
      // An option's name where a file name belongs.
      {"--trace", "--headless"},
      {"--wav", "--headless"},
      {"--wav", "-"},
      // A stray word after a repeatable option is itself the bad argument.
      {"stray-after", "--press", "y@1", "stray-after"},
      // Times up to a day.
      {"--press", "y@86400.000000001"},
      {"--hold", "y@1+86401"},
      {"--screenshot", "90000=a.png"},
  };
  for (const auto& args : bad) {
    host::SessionOptions o;
    auto cl = Parse(args, o);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_FALSE(cl.run) << shown;
    EXPECT_EQ(cl.status, 2) << shown;
    EXPECT_TRUE(cl.out.empty()) << shown;
    // One line naming what was wrong, then one line pointing to --help, not the whole usage.
    ExpectErrorLines(cl.err, shown);
    std::string line = cl.err.substr(0, cl.err.find('\n'));
    std::string named =
        args[0].rfind("--", 0) == 0 ? args[0].substr(0, args[0].find('=')) : args[0];
    EXPECT_NE(line.find(named), std::string::npos) << line;
  }
}

TEST(Cli, FileOptionsNeedAFileName) {
  for (const char* option : {"--trace", "--wav"}) {
    // A value that begins with a dash counts as a missing file name, just like an empty one.
    for (const char* value : {"", "--headless", "-x"}) {
      host::SessionOptions o;
      auto cl = Parse({option, value}, o);
      EXPECT_EQ(cl.status, 2) << option << " " << value;
      EXPECT_EQ(cl.err.rfind(std::string("velmora: ") + option + " needs a file name", 0), 0u)
          << cl.err;
    }
    host::SessionOptions o;
    // A file whose name really starts with a dash can still be given through a path, because
    // "./-x" begins with a dot.
    EXPECT_TRUE(Parse({option, "./-x"}, o).run) << option;
  }
}

TEST(Cli, OptionsGivenTwiceAreNamed) {
  const std::vector<std::vector<std::string>> twice = {
      {"--headless", "--headless"}, {"--trace", "a", "--trace", "b"}, {"--cpu=8088", "--cpu=8086"}};
  for (const auto& args : twice) {
    host::SessionOptions o;
    auto cl = Parse(args, o);
    // Cuts "--cpu=8088" to "--cpu", so the attached and the separate spelling are held to the same
    // message.
    std::string name = args[0].substr(0, args[0].find('='));
    EXPECT_EQ(cl.status, 2) << name;
    // The line break in the expected text pins the end of the line: neither value may follow the
    // option's name.
    EXPECT_EQ(cl.err.rfind("velmora: " + name + " given more than once\n", 0), 0u) << cl.err;
  }
}

TEST(Cli, ErrorsNameTheArgumentAtFaultNotAGoodOneBeforeIt) {
  struct Case {
    std::vector<std::string> args;
    std::string named, good;  // in the error line; not in it
  };
  // Each row puts a valid argument ahead of the faulty one. "--cpu 486" also fixes how an option
  // and its value are shown, and in the last row "--trace" is at fault because the next option
  // stands where its file name belongs.
  const Case cases[] = {
      {{"--press", "y@1", "stray"}, "stray", "y@1"},
      {{"--press", "y@1", "--press", "zz@2"}, "zz@2", "y@1"},
      {{"--hold", "y@1+1", "--hold", "y@x+1"}, "y@x+1", "y@1+1"},
      {{"--screenshot", "1=a.png", "--screenshot", "x=b.png"}, "x=b.png", "a.png"},
      {{"--press", "y@1", "--cpu", "486"}, "--cpu 486", "y@1"},
      {{"--press", "y@1", "--trace", "--wav", "s.wav"}, "--trace", "y@1"},
  };
  for (const Case& c : cases) {
    host::SessionOptions o;
    auto cl = Parse(c.args, o);
    EXPECT_EQ(cl.status, 2) << c.named;
    std::string line = cl.err.substr(0, cl.err.find('\n'));
    EXPECT_NE(line.find(c.named), std::string::npos) << line;
    // Fails if the message quotes the good argument, for example by naming the first use of a
    // repeated option instead of the current one.
    EXPECT_EQ(line.find(c.good), std::string::npos) << line;
  }
}

TEST(Cli, LongArgumentsMakeShortErrorLines) {
  // A huge key name, and one with a line break in it: still one line of at most 200 characters.
  for (std::string key : {std::string(100000, 'k'), std::string("a\nb"),
                          std::string(300, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9"}) {
    host::SessionOptions o;
    auto cl = Parse({"--press", key + "@1"}, o);
    EXPECT_EQ(cl.status, 2);
    // The label is cut to 20 characters so that a failure does not print the 100000-character key.
    // For "a\nb" this check matters most: a raw line break in the message would leave more than
    // the --help pointer after the first line.
    ExpectErrorLines(cl.err, key.substr(0, 20));
    std::string line = cl.err.substr(0, cl.err.find('\n'));
    EXPECT_LE(line.size(), 200u);
    EXPECT_NE(line.find("--press"), std::string::npos) << line;
    // Never half a UTF-8 character before the ellipsis.
    if (line.size() >= 4) {
      // Looks at the byte just before a three-byte ellipsis. A two-byte character starts with 110
      // in its top bits, so 0xC3 & 0xE0 is 0xC0 and means its second byte was cut off; a whole one
      // ends in 0xA9, which gives 0xA0 and passes.
      EXPECT_NE(static_cast<unsigned char>(line[line.size() - 4]) & 0xE0, 0xC0u) << line;
    }
  }
}

TEST(Cli, AtMostAHundredThousandScriptedKeys) {
  std::vector<std::string> args;
  // The attached form makes one argument per key, so the list length equals the number of scripted
  // keys.
  for (std::size_t i = 0; i < host::kMaxScriptedKeys; ++i) args.push_back("--press=y@1");
  host::SessionOptions o;
  auto cl = Parse(args, o);
  ASSERT_TRUE(cl.run) << cl.err;
  EXPECT_EQ(o.keys.size(), host::kMaxScriptedKeys);
  // Holds and presses share one limit: this hold is key 100001 and is refused though it is the
  // first hold.
  args.push_back("--hold=y@2+1");
  host::SessionOptions over;
  cl = Parse(args, over);
  EXPECT_EQ(cl.status, 2);
  EXPECT_NE(cl.err.find("at most 100000 scripted keys"), std::string::npos) << cl.err;
}

TEST(Cli, HelpAndVersionPrintAndExitZero) {
  host::SessionOptions o;
  auto help = Parse({"--help"}, o);
  EXPECT_FALSE(help.run);
  // Not running with status 0 is how help and version differ from an error, which also does not
  // run but has status 2.
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--headless", "--press", "--hold", "--screenshot", "--trace", "--wav",
                             "--cpu", "--display", "--sound-card", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  auto version = Parse({"--version"}, o);
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("velmora ", 0), 0u) << version.out;
}

TEST(Cli, SecondsAreExactToTheNanosecond) {
  const std::pair<const char*, pc::Ns> good[] = {{"0", 0},
                                                 {"12", 12 * pc::kNsPerSecond},
                                                 {"0.5", 500 * kMs},
                                                 {".25", 250 * kMs},
                                                 {"3.", 3 * pc::kNsPerSecond},
                                                 {"1.000000001", pc::kNsPerSecond + 1},
                                                 {"599.999999999", 600 * pc::kNsPerSecond - 1},
                                                 {"86400", 86400 * pc::kNsPerSecond}};
  for (auto [text, ns] : good) {
    pc::Ns got = -1;
    EXPECT_TRUE(host::ParseSeconds(text, got)) << text;
    EXPECT_EQ(got, ns) << text;
  }
  for (const char* text : {"", ".", "-1", "+1", "1e3", "1,5", " 1", "1 ", "0x10", "1234567890",
                           "86400.000000001", "86401"}) {
    pc::Ns got = 0;
    EXPECT_FALSE(host::ParseSeconds(text, got)) << text;
  }
}

#ifdef VELMORA_EXE
// The program itself: a bad argument starts nothing, not even the trace file.
TEST(Cli, BadArgumentStartsNothing) {
  const RunDir dir("velmora_cli_test_");
  const std::string trace = dir / "t.jsonl";
  EXPECT_EQ(ExitStatus(std::string(VELMORA_EXE) + " --headless --trace " + trace + " --cpu 486 >" +
                       (dir / "out") + " 2>" + (dir / "err")),
            2);
  EXPECT_FALSE(std::filesystem::exists(trace));
  EXPECT_EQ(std::filesystem::file_size(dir / "out"), 0u);
}
#endif

#ifdef VELMORA_EXE
// Headless, the show's first question finds no scripted answer: one line saying what it waits
// for, and the status for it, instead of a hang.
TEST(Cli, HeadlessKeyWaitEndsWithOneLine) {
  const RunDir dir("velmora_cli_wait_test_");
  EXPECT_EQ(ExitStatus(std::string(VELMORA_EXE) + " --headless >" + (dir / "out") + " 2>" +
                       (dir / "err")),
            host::kStatusKeyStarved);
  const std::string all = FileText(dir / "err");
  EXPECT_EQ(all.rfind("velmora: the show waits for a key", 0), 0u) << all;
  EXPECT_EQ(all.find('\n'), all.size() - 1) << all;
}
#endif

#ifdef VELMORA_EXE
// A start of the window or of the video that the show never reaches with the keys given is
// refused before anything starts, naming where the show ends; the file a refused video would have
// replaced stays as it was. Window runs are refused without a display; one accepted gets as far
// as looking for a display (no display: status 69).
TEST(Cli, StartsPastTheShowsEndAreRefusedNamingItsLength) {
  struct Case {
    const char* args;
    int status;
    const char* message;  // in the error output
  };
  const Case cases[] = {
      {"--headless --press y@0 --press esc@40 --video-from 45", 2,
       "velmora: --video-from 45: the show does not get there: with the keys given it ends at "
       "40.025 s\n"},
      {"--headless --press Y@0 --press Esc@40 --video-from 40.03", 2, "it ends at 40.025 s"},
      {"--headless --press y@0 --press esc@40 --video-from 40.02", 0, ""},
      {"--headless --press y@0 --video-from 700", 2, "with the keys given it ends at 630.9"},
      // Headless, a key no script gives ends the run where the show waits for it.
      {"--headless --video-from 10", 2,
       "--video-from 10: the show does not get there: the show waits for a key"},
      {"--press y@0 --press esc@40 --start-at 45", 2,
       "velmora: --start-at 45: the show does not get there: with the keys given it ends at "
       "40.025 s\n"},
      {"--press y@0 --start-at 631.5", 2, "--start-at 631.5: the show does not get there"},
      {"--press y@0 --press esc@40 --start-at 39.5", host::kStatusNoWindow, "no window"},
      // In a window the viewer may answer the question the script leaves.
      {"--start-at 100", host::kStatusNoWindow, "no window"},
  };
  const RunDir dir("velmora_cli_show_end_");
  const std::string video = dir / "v.mkv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::ofstream(video) << "old";
    std::string args = c.args;
    if (args.find("--video-from") != std::string::npos) args += " --video " + video;
    EXPECT_EQ(ExitStatus("env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + dir.path.string() +
                         " " + VELMORA_EXE + " " + args + " >/dev/null 2>" + (dir / "err")),
              c.status);
    const std::string all = FileText(dir / "err");
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
    if (c.status == 2) {
      EXPECT_EQ(FileText(video), "old");
    }
  }
}
#endif

#ifdef VELMORA_EXE
// A stop while the show is played to a time asked for is a stop, with its status and no word of
// where the show ends (the search had not got there).
TEST(Cli, AStopWhileCheckingATimeIsAStop) {
  const RunDir dir("velmora_cli_stop_search_");
  // The whole show is played to find that it ends before 700 s: the signal comes well before.
  EXPECT_EQ(
      ExitStatus("sh -c '" + std::string(VELMORA_EXE) +
                 " --headless --press y@0 --video-from 700 --video " + (dir / "v.mkv") + " 2>" +
                 (dir / "err") + " & pid=$!; sleep 0.05; kill -TERM $pid; wait $pid'"),
      host::kStatusTerminated);
  const std::string all = FileText(dir / "err");
  EXPECT_EQ(all.find("does not get there"), std::string::npos) << all;
  EXPECT_FALSE(std::filesystem::exists(dir / "v.mkv"));
}
#endif

#ifdef VELMORA_EXE
// Key paths of the boot screen scripted from the command line: a card that never interrupts
// reaches the interrupt error line (and, accepted, a driver that does not start), and Ctrl-Break
// after the answer ends with 255, the driver terminated before its vector comes back.
TEST(Cli, BootScreenPathsFromTheCommandLine) {
  struct Case {
    const char* args;
    int status;
    std::vector<std::string> inOrder;  // trace lines that must appear, in this order
  };
  const Case cases[] = {
      {"--sound-card 220:none --press y@0 --press esc@5",
       0,
       {"\"Error on detecting interrupt number\"", "\"fn\":2,\"arg\":0", "\"fn\":3}"}},
      {"--press y@0 --press ctrl+break@1.5",
       255,
       {"\"fn\":5}", "\"ev\":\"halt\",\"code\":255", "\"fn\":9}", "\"vector\",\"n\":15"}},
  };
  const RunDir dir("velmora_cli_boot_paths_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string trace = dir / "run.jsonl";
    EXPECT_EQ(ExitStatus(std::string(VELMORA_EXE) + " --headless " + c.args + " --trace " + trace +
                         " >/dev/null 2>&1"),
              c.status);
    const std::string all = FileText(trace);
    std::size_t at = 0;
    for (const auto& want : c.inOrder) {
      at = all.find(want, at);
      ASSERT_NE(at, std::string::npos) << want;
    }
  }
}
#endif
