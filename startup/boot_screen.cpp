/*
 * Runs the start-up dialogue from top to bottom and leaves its findings in globals that the sound
 * and exit code read. A processor or display that fails its test ends in Halt before BootScreen
 * has hooked anything. A found sound card is confirmed or corrected by the user, then handed to
 * the voice driver; only a successful initialise sets SoundOn and hooks VoiceExitProc. Farewell is
 * hooked after that, in front of it.
 */
#include "startup/boot_screen.h"

#include <cstring>

#include "assets/ega_pics.h"
#include "assets/logo_pic.h"
#include "assets/sample_bank.h"
#include "assets/strip_pic.h"
#include "demo/reset.h"
#include "demo/state.h"
#include "pc/pc.h"
#include "sound/voice.h"
#include "startup/detection.h"
#include "startup/farewell.h"
#include "startup/identify_cpu.h"

using namespace pc;

std::uint8_t DisplayQueryOk = 0;
std::uint8_t DisplayCode = 0;
std::uint16_t SbProbeBits = 0;
char AnswerKey = 0;
FarProc FarewellExitNext = nullptr;
const char HexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                            '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

namespace {

void ResetBootScreenState() {
  DisplayQueryOk = 0;
  DisplayCode = 0;
  SbProbeBits = 0;
  AnswerKey = 0;
  FarewellExitNext = nullptr;
  VoiceSetUp = 0;
  VoiceExitNext = nullptr;
}
ShowStateReset gReset(&ResetBootScreenState);

// Reads keys without echo until one, upper-cased, is in accepted; writes it and ends the line.
void ReadAnswer(const char* accepted) {
  do {
    // The zero test in the loop condition is needed because strchr also finds the terminating zero
    // of accepted.
    AnswerKey = UpCase(ReadKey());
  } while (AnswerKey == 0 || std::strchr(accepted, AnswerKey) == nullptr);
  WriteChar(AnswerKey);
  WriteLn();
}

void Refuse() {
  WriteLn("Please try again on another computer");
}

}  // namespace

std::string HexWord(std::uint16_t value) {
  std::uint8_t high = static_cast<std::uint8_t>(value >> 8);
  std::uint8_t low = static_cast<std::uint8_t>(value & 0xFF);
  std::string s(4, '0');
  s[0] = HexDigits[high >> 4];
  s[1] = HexDigits[high & 15];
  s[2] = HexDigits[low >> 4];
  s[3] = HexDigits[low & 15];
  return s;
}

void BootScreen() {
  WriteLn();
  WriteLn("Kestrix V2.12 - Amiga 500 emulation layer");
  WriteLn("The Amiga emulator for the IBM PC");
  WriteLn("s/n 40719263, registered to Morvane");
  WriteLn();
  WriteLn();
  WriteLn("Please wait while initializing board...");
  Delay(750);
  WriteLn("Kestrix Coprocessor board not detected, using emulators");

  if (CpuType < 6) {
    WriteLn();
    WriteLn();
    WriteLn();
    WriteLn("Sorry, But to see this demo you need a 80286 (or better)");
    Write("and you only have an ");
    WriteLn(CpuName(CpuType));
    Refuse();
    WriteLn();
    Halt(0);
  }

  Registers r;
  r.ax = 0x1A00;  // video service 1Ah, 00h: read the display combination
  Intr(0x10, r);
  // A BIOS that knows the service returns its number in AL; otherwise DisplayQueryOk stays 0 and
  // the display is refused.
  if (r.al() == 0x1A) {
    DisplayQueryOk = 1;
    DisplayCode = r.bl();
  }
  if (!DisplayQueryOk || DisplayCode < 7) {
    WriteLn();
    WriteLn();
    WriteLn();
    WriteLn("Sorry, But to see this demo you need a true VGA (not MCGA)");
    Refuse();
    WriteLn("If you have Both VGA and Monochrome, make the VGA Active first.");
    WriteLn();
    Halt(0);
  }
  Delay(500);

  SbProbeBits = DetectSoundBlaster();
  if (SbProbeBits != 0) {
    WriteLn();
    Write("Soundblaster detected on Port : ");
    Write(HexWord(SbPort));
    WriteLn("h");
    // On failure SbIrq is 0. Accepting that makes the driver's initialise refuse the line, so
    // SoundOn is not set here.
    if (DetectSbIrq()) {
      Write("Soundblaster using IRQ : ");
      WriteNumber(SbIrq);
      WriteLn();
    } else {
      WriteLn("Error on detecting interrupt number");
    }
    Write("Use these Soundblaster Settings ? ");
    ReadAnswer("YN");
    if (AnswerKey == 'N') {
      Write("Port 2x0, Value for x please (1, 2, 3, 4, 5, 6) : ");
      ReadAnswer("123456");
      // The answer 2 gives 220h and 6 gives 260h.
      SbPort = static_cast<std::uint16_t>(0x200 + 16 * (AnswerKey - '0'));
      Write("IRQ 2, 3, 5, 7 ?");
      ReadAnswer("2357");
      SbIrq = static_cast<std::uint16_t>(AnswerKey - '0');
      WriteLn();
    }
    // Port and line go in first, because function 3 resets the card at that port and tests that
    // line.
    CtVoice(1, SbPort);     // set base port
    CtVoice(2, SbIrq);      // set interrupt line
    if (CtVoice(3) == 0) {  // initialise
      SoundOn = 1;
      CtVoice(5, 0, &VoiceStatus);  // set status word
      // From here on every end of the program terminates the driver first.
      VoiceSetUp = 1;
      // The old head is saved before VoiceExitProc replaces it, so that the procedure can put it
      // back when it runs.
      VoiceExitNext = ExitChain();
      ExitChain() = &VoiceExitProc;
    }
  }

  WriteLn();
  WriteLn("FAT Agnus emulator installed");
  Delay(300);
  WriteLn("Gary emulator installed");
  Delay(300);
  WriteLn("Paula emulator installed");
  Delay(500);

  LogoPic = kLogoPic;
  EgaPicA = kEgaPicA;
  EgaPicB = kEgaPicB;
  StripPic = kStripPic;
  // Slots count from 1 and point at the file starts here. SkipSampleHeaders adds the header size
  // to them, so it must run after this loop.
  for (int k = 1; k <= 10; ++k) Samples[k] = kSampleImage + kSampleFileOffset[k];

  FarewellExitNext = ExitChain();
  ExitChain() = &Farewell;
  WriteLn();
  SetCheckBreak(false);
  Delay(1000);
}
