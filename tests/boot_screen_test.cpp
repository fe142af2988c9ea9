// The boot screen as the user sees it: the whole log line by line for each way through it, the
// refusals, the dialogue's keys, the driver set-up, Ctrl-Break, and the pointers it sets.
#include "startup/boot_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/ega_pics.h"
#include "assets/logo_pic.h"
#include "assets/sample_bank.h"
#include "assets/strip_pic.h"
#include "demo/state.h"
#include "demo/velmora.h"
#include "host/run/session.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/voice_driver.h"
#include "startup/farewell.h"
#include "startup_helpers.h"

using startup_test::kFarewell;
using startup_test::Lines;
using startup_test::QueueKey;
using startup_test::StartupRun;

namespace {

using Text = std::vector<std::string>;

const Text kHead = {
    "",
    "Kestrix V2.12 - Amiga 500 emulation layer",
    "The Amiga emulator for the IBM PC",
    "s/n 40719263, registered to Morvane",
    "",
    "",
    "Please wait while initializing board...",
    "Kestrix Coprocessor board not detected, using emulators",
};
const Text kTail = {"", "FAT Agnus emulator installed", "Gary emulator installed",
                    "Paula emulator installed", ""};

Text Join(std::initializer_list<Text> parts) {
  Text out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs the start-up units on a fresh machine with keys typed at the given times.
void RunStartup(StartupRun& run, const pc::MachineConfig& config, const std::string& keys = "",
                pc::Machine** keep = nullptr, void (*program)() = &startup_test::StartupOnly) {
  static std::unique_ptr<pc::Machine> last;
  last = std::make_unique<pc::Machine>(config);
  pc::Machine& m = *last;
  pc::MachineScope scope(m);
  m.trace().SetSink(&run.trace);
  m.LoadImage(VelmoraImage());
  for (std::size_t i = 0; i < keys.size(); ++i)
    QueueKey(m, static_cast<pc::Ns>(i) * 100 * pc::kNsPerMs, keys[i]);
  ResetShowState();
  run.code = m.runTime().Run(program);
  if (keep) *keep = &m;
}

pc::MachineConfig Card(std::uint16_t port = 0x220, std::uint8_t irq = 7) {
  pc::MachineConfig config;
  config.sound.port = port;
  config.sound.irq = irq;
  return config;
}

}  // namespace

TEST(BootScreen, YesKeepsTheDetectedSettingsAndInitialisesTheDriver) {
  StartupRun run;
  pc::Machine* m = nullptr;
  RunStartup(run, Card(), "y", &m);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.trace.Texts(),
            Join({kHead,
                  {"", "Soundblaster detected on Port : 0220h", "Soundblaster using IRQ : 7",
                   "Use these Soundblaster Settings ? Y"},
                  kTail,
                  kFarewell}));
  EXPECT_EQ(SoundOn, 1);
  std::vector<std::string> voice = run.trace.Matching("\"ev\":\"voice\"");
  EXPECT_EQ(voice, (std::vector<std::string>{
                       "\"ev\":\"voice\",\"fn\":1,\"arg\":544}",
                       "\"ev\":\"voice\",\"fn\":2,\"arg\":7}", "\"ev\":\"voice\",\"fn\":3}",
                       "\"ev\":\"voice\",\"fn\":5}", "\"ev\":\"voice\",\"fn\":9}"}));
}

TEST(BootScreen, NoTakesTheTypedPortAndLineAndIgnoresOtherKeys) {
  // Wrong keys (x, 7 for the port, 1 for the line) and lower case are ignored or upper-cased.
  StartupRun run;
  RunStartup(run, Card(0x240, 5), "xn73x5", nullptr);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.trace.Texts(),
            Join({kHead,
                  {"", "Soundblaster detected on Port : 0240h", "Soundblaster using IRQ : 5",
                   "Use these Soundblaster Settings ? N",
                   "Port 2x0, Value for x please (1, 2, 3, 4, 5, 6) : 3", "IRQ 2, 3, 5, 7 ?5", ""},
                  kTail,
                  kFarewell}));
  EXPECT_EQ(SbPort, 0x230);
  EXPECT_EQ(SbIrq, 5);
  // No card at 230h: initialise fails, nothing more goes to the driver, and no farewell call.
  EXPECT_EQ(SoundOn, 0);
  EXPECT_EQ(run.trace.Matching("\"ev\":\"voice\"").back(), "\"ev\":\"voice\",\"fn\":3}");
}

TEST(BootScreen, EveryPortAndLineIsReportedAndTheDriverComesUp) {
  for (std::uint16_t port = 0x210; port <= 0x260; port += 0x10)
    for (int irq : {2, 3, 5, 7}) {
      SCOPED_TRACE(testing::Message() << std::hex << port << " " << irq);
      StartupRun run;
      RunStartup(run, Card(port, static_cast<std::uint8_t>(irq)), "y");
      Text t = run.trace.Texts();
      ASSERT_GT(t.size(), 11u);
      EXPECT_EQ(t[9], "Soundblaster detected on Port : 0" + std::to_string(port / 256) +
                          std::to_string(port / 16 % 16) + "0h");
      EXPECT_EQ(t[10], "Soundblaster using IRQ : " + std::to_string(irq));
      EXPECT_EQ(SoundOn, 1);
    }
}

TEST(BootScreen, TypedSettingsReplaceTheDetectedOnes) {
  struct Case {
    const char* keys;
    std::uint16_t port;
    std::uint16_t irq;
    bool sound;
  };
  // The card sits at 250h on line 3.
  for (Case c : {Case{"n53", 0x250, 3, true}, Case{"n57", 0x250, 7, false},
                 Case{"n13", 0x210, 3, false}, Case{"n62", 0x260, 2, false}}) {
    SCOPED_TRACE(c.keys);
    StartupRun run;
    RunStartup(run, Card(0x250, 3), c.keys);
    EXPECT_EQ(SbPort, c.port);
    EXPECT_EQ(SbIrq, c.irq);
    EXPECT_EQ(SoundOn, c.sound ? 1 : 0);
    EXPECT_EQ(run.trace.Matching("\"fn\":5").size(), c.sound ? 1u : 0u);
  }
}

TEST(BootScreen, NoCardAsksNothingAndStaysSilent) {
  pc::MachineConfig config;
  config.sound.present = false;
  StartupRun run;
  RunStartup(run, config);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.trace.Texts(), Join({kHead, kTail, kFarewell}));
  EXPECT_EQ(SoundOn, 0);
  EXPECT_TRUE(run.trace.Matching("\"ev\":\"voice\"").empty());
}

namespace {
struct EchoLatch {
  std::uint8_t latch = 0;
  static std::uint8_t Read(void* ctx, std::uint16_t port) {
    if (port == 0x22A) return static_cast<EchoLatch*>(ctx)->latch;
    return port == 0x22C ? 0x7F : 0xFF;
  }
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value) {
    if (port == 0x226) static_cast<EchoLatch*>(ctx)->latch = value;
  }
};
EchoLatch gLatch;
void StartupWithLatchAt220() {
  pc::M().MapPorts(0x220, 0x22F, {&EchoLatch::Read, &EchoLatch::Write, &gLatch});
  startup_test::StartupOnly();
}
}  // namespace

TEST(BootScreen, InterruptNotFoundHandsLineZeroToTheDriverOnYes) {
  pc::MachineConfig config;
  config.sound.present = false;
  StartupRun run;
  RunStartup(run, config, "y", nullptr, &StartupWithLatchAt220);
  EXPECT_EQ(run.trace.Texts(),
            Join({kHead,
                  {"", "Soundblaster detected on Port : 0220h",
                   "Error on detecting interrupt number", "Use these Soundblaster Settings ? Y"},
                  kTail,
                  kFarewell}));
  EXPECT_EQ(SbIrq, 0);
  EXPECT_EQ(run.trace.Matching("\"fn\":2"),
            (std::vector<std::string>{"\"ev\":\"voice\",\"fn\":2,\"arg\":0}"}));
  EXPECT_EQ(SoundOn, 0);
}

TEST(BootScreen, ProcessorsBelowThe80286AreRefusedByName) {
  const char* names[] = {"INTEL 8088", "NEC V20",     "INTEL 8086",
                         "NEC V30",    "INTEL 80188", "INTEL 80186"};
  const pc::CpuClass classes[] = {pc::CpuClass::k8088, pc::CpuClass::kV20,   pc::CpuClass::k8086,
                                  pc::CpuClass::kV30,  pc::CpuClass::k80188, pc::CpuClass::k80186};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    pc::MachineConfig config;
    config.cpu = classes[i];
    StartupRun run;
    RunStartup(run, config);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.trace.Texts(),
              Join({kHead,
                    {"", "", "", "Sorry, But to see this demo you need a 80286 (or better)",
                     std::string("and you only have an ") + names[i],
                     "Please try again on another computer", ""}}));
    EXPECT_TRUE(run.trace.Matching("\"ev\":\"voice\"").empty());
  }
  for (pc::CpuClass c : {pc::CpuClass::k80286, pc::CpuClass::k80386}) {
    pc::MachineConfig config;
    config.cpu = c;
    config.sound.present = false;
    StartupRun run;
    RunStartup(run, config);
    EXPECT_EQ(run.trace.Texts(), Join({kHead, kTail, kFarewell}));
  }
}

TEST(BootScreen, DisplaysOtherThanVgaAreRefused) {
  struct Case {
    pc::DisplayKind kind;
    bool passes;
  };
  for (Case c : {Case{pc::DisplayKind::kVgaColour, true}, Case{pc::DisplayKind::kVgaMono, true},
                 Case{pc::DisplayKind::kMcga, true}, Case{pc::DisplayKind::kEga, false},
                 Case{pc::DisplayKind::kCga, false}, Case{pc::DisplayKind::kMda, false}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    pc::MachineConfig config;
    config.display = c.kind;
    config.sound.present = false;
    StartupRun run;
    RunStartup(run, config);
    EXPECT_EQ(run.code, 0);
    if (c.passes) {
      EXPECT_EQ(run.trace.Texts(), Join({kHead, kTail, kFarewell}));
    } else {
      EXPECT_EQ(run.trace.Texts(),
                Join({kHead,
                      {"", "", "", "Sorry, But to see this demo you need a true VGA (not MCGA)",
                       "Please try again on another computer",
                       "If you have Both VGA and Monochrome, make the VGA Active first.", ""}}));
    }
  }
}

TEST(BootScreen, CtrlBreakEndsTheBootScreenUntilItsLastSteps) {
  pc::MachineConfig config;
  config.sound.present = false;
  // A first run tells when the last line is written; the check is off from then on.
  StartupRun plain;
  RunStartup(plain, config);
  double last = plain.trace.TimeOf("\"line\":\"Paula emulator installed\"");
  ASSERT_GT(last, 1.0);
  struct Case {
    double at;
    bool card;
    int code;
    std::size_t lines;
  };
  for (Case c : {Case{0.3, false, 255, 7}, Case{2.0, true, 255, kHead.size() + 3},
                 Case{last + 0.8, false, 0, kHead.size() + kTail.size() + kFarewell.size()}}) {
    SCOPED_TRACE(c.at);
    config.sound.present = c.card;
    pc::Machine m(config);
    pc::MachineScope scope(m);
    StartupRun run;
    m.trace().SetSink(&run.trace);
    m.LoadImage(VelmoraImage());
    for (int b : {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D})
      m.keyboard().Queue(static_cast<pc::Ns>(c.at * 1e9), static_cast<std::uint8_t>(b));
    ResetShowState();
    EXPECT_EQ(m.runTime().Run(&startup_test::StartupOnly), c.code);
    EXPECT_EQ(run.trace.Texts().size(), c.lines);
    EXPECT_EQ(run.trace.Matching("\"ev\":\"voice\"").size(), 0u);
  }
}

TEST(BootScreen, SetsTheAssetPointersAndHooksTheFarewell) {
  pc::MachineConfig config;
  config.sound.present = false;
  pc::Machine m(config);
  pc::MachineScope scope(m);
  m.LoadImage(VelmoraImage());
  ResetShowState();
  pc::FarProc before = pc::ExitChain();
  CpuType = 7;
  BootScreen();
  EXPECT_EQ(LogoPic, kLogoPic);
  EXPECT_EQ(EgaPicA, kEgaPicA);
  EXPECT_EQ(EgaPicB, kEgaPicB);
  EXPECT_EQ(StripPic, kStripPic);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(Samples[k], kSampleImage + kSampleFileOffset[k]) << k;
  EXPECT_EQ(pc::ExitChain(), &Farewell);
  EXPECT_EQ(FarewellExitNext, before);
  EXPECT_FALSE(m.runTime().CheckBreak());
}

TEST(HexWord, FourDigitsAlways) {
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xFFFF), "FFFF");
  EXPECT_EQ(HexWord(0x220), "0220");
  EXPECT_EQ(HexWord(0x210), "0210");
  EXPECT_EQ(HexWord(0xA5C3), "A5C3");
}

namespace {

// A whole headless run as the command line makes it; the console lines from its trace.
int Headless(host::SessionOptions options, Text& texts, Lines* keep = nullptr) {
  options.headless = true;
  options.printLastScreen = false;
  options.tracePath = testing::TempDir() + "velmora_boot_screen_" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
  std::string error;
  int status = host::RunHeadless(options, &error);
  EXPECT_TRUE(error.empty()) << error;
  Lines trace;
  std::ifstream in(options.tracePath);
  for (std::string l; std::getline(in, l);) trace.Line(l);
  std::remove(options.tracePath.c_str());
  texts = trace.Texts();
  if (keep) *keep = trace;
  return status;
}

}  // namespace

TEST(BootScreenHeadless, EachProcessorClassIsRefusedByNameOrGoesOn) {
  struct Case {
    pc::CpuClass cpu;
    const char* refusedAs;  // null: the show goes on to its end
  };
  for (Case c :
       {Case{pc::CpuClass::k8088, "INTEL 8088"}, Case{pc::CpuClass::k8086, "INTEL 8086"},
        Case{pc::CpuClass::kV20, "NEC V20"}, Case{pc::CpuClass::kV30, "NEC V30"},
        Case{pc::CpuClass::k80188, "INTEL 80188"}, Case{pc::CpuClass::k80186, "INTEL 80186"},
        Case{pc::CpuClass::k80286, nullptr}, Case{pc::CpuClass::k80386, nullptr}}) {
    SCOPED_TRACE(static_cast<int>(c.cpu));
    host::SessionOptions options;
    options.machine.cpu = c.cpu;
    options.machine.sound.present = false;
    Text texts;
    EXPECT_EQ(Headless(options, texts), 0);
    ASSERT_FALSE(texts.empty());
    if (c.refusedAs) {
      Text want = {"Sorry, But to see this demo you need a 80286 (or better)",
                   std::string("and you only have an ") + c.refusedAs,
                   "Please try again on another computer", ""};
      EXPECT_EQ(Text(texts.end() - 4, texts.end()), want);
    } else {
      EXPECT_EQ(Text(texts.end() - static_cast<std::ptrdiff_t>(kFarewell.size()), texts.end()),
                kFarewell);
    }
  }
}

TEST(BootScreenHeadless, AFailedInitialiseLeavesTheWholeShowSilent) {
  // The card is at 220h on line 7; the user names 230h.
  host::SessionOptions options;
  options.keys = {
      {"n", pc::kNsPerSecond / 10}, {"3", pc::kNsPerSecond / 5}, {"7", pc::kNsPerSecond / 2}};
  options.wavPath = testing::TempDir() + "velmora_silent.wav";
  Text texts;
  Lines trace;
  EXPECT_EQ(Headless(options, texts, &trace), 0);
  EXPECT_EQ(trace.Matching("\"ev\":\"voice\"").size(), 3u) << "1, 2 and 3, then nothing";
  // The sound file holds nothing but silence.
  std::ifstream wav(options.wavPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  std::remove(options.wavPath.c_str());
  ASSERT_GT(bytes.size(), 44u);
  bool silent = true;
  for (std::size_t i = 44; i < bytes.size(); ++i) silent = silent && bytes[i] == 0;
  EXPECT_TRUE(silent);
}
