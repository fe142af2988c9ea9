#include "startup/detection.h"

#include "demo/reset.h"
#include "demo/state.h"
#include "pc/pc.h"

using namespace pc;

std::uint16_t FmIndexWait = 0xFFFF;
std::uint16_t FmDataWait = 0xFFFF;
volatile std::uint16_t TickValue = 0;
volatile std::uint16_t IrqAnswer = 0;

namespace {

void ResetDetectionState() {
  FmIndexWait = 0xFFFF;
  FmDataWait = 0xFFFF;
  TickValue = 0;
  IrqAnswer = 0;
}
ShowStateReset gReset(&ResetDetectionState);

std::uint16_t Sb(std::uint16_t offset) {
  return static_cast<std::uint16_t>(SbPort + offset);
}

}  // namespace

// --- Vectors, timer, handlers -------------------------------------------------------------------

FarProc ReadVector(int n) {
  Cli();
  FarProc handler = ReadVectorDirect(n);
  Sti();
  return handler;
}

void WriteVector(int n, FarProc handler) {
  Cli();
  WriteVectorDirect(n, handler);
  Sti();
}

void SetTimerDivisor(std::uint16_t divisor) {
  Outp(0x43, 0x36);  // PIT control: channel 0, low then high byte, mode 3, binary
  Outp(0x40, static_cast<std::uint8_t>(divisor & 0xFF));  // channel 0 count, low byte
  Outp(0x40, static_cast<std::uint8_t>(divisor >> 8));    // high byte
}

void TickToggleHandler() {
  TickValue = static_cast<std::uint16_t>(~TickValue);
  Outp(0x20, 0x20);  // end of interrupt
}

static void AnswerIrq(std::uint16_t line) {
  Inp(Sb(0x0E));     // DSP read status: acknowledges the card
  Outp(0x20, 0x20);  // end of interrupt
  IrqAnswer = line;
}

void IrqAnswerHandler2() {
  AnswerIrq(2);
}
void IrqAnswerHandler3() {
  AnswerIrq(3);
}
void IrqAnswerHandler5() {
  AnswerIrq(5);
}
void IrqAnswerHandler7() {
  AnswerIrq(7);
}

// --- DSP ----------------------------------------------------------------------------------------

void WriteDsp(std::uint8_t value) {
  while (Inp(Sb(0x0C)) & 0x80) {  // DSP write status: busy
  }
  Outp(Sb(0x0C), value);  // DSP command / data
}

bool WriteDspTimed(std::uint8_t value, std::uint16_t& budget) {
  while (budget > 0) {
    --budget;
    if (!(Inp(Sb(0x0C)) & 0x80)) {  // DSP write status
      Outp(Sb(0x0C), value);
      return true;
    }
  }
  return false;
}

bool ReadDspTimed(std::uint16_t budget, std::uint8_t& value) {
  while (budget > 0) {
    --budget;
    if (Inp(Sb(0x0E)) & 0x80) {  // DSP read status: a byte waits
      value = Inp(Sb(0x0A));     // DSP read data
      return true;
    }
  }
  return false;
}

bool ResetDsp() {
  Outp(Sb(0x06), 0x01);  // DSP reset: hold
  std::uint8_t pulse = 0;
  do {
    Spin();
  } while (--pulse != 0);
  Outp(Sb(0x06), 0x00);  // release
  std::uint8_t answer = 0;
  return ReadDspTimed(0x4000, answer) && answer == 0xAA;
}

// --- FM chip ------------------------------------------------------------------------------------

void CalibrateFmWait() {
  FarProc savedTimer = ReadVector(0x08);
  Cli();
  std::uint8_t savedMask = Inp(0x21);  // interrupt mask register
  Outp(0x21, 0xFE);                    // only line 0, the timer
  SetTimerDivisor(0x0800);
  WriteVector(0x08, &TickToggleHandler);
  TickValue = 0;
  std::uint16_t count = 0;
  Sti();
  while (TickValue == 0) Spin();
  while (TickValue != 0) Spin();
  do {
    Spin();
    ++count;
  } while (TickValue == 0);
  Cli();
  Outp(0x21, savedMask);
  SetTimerDivisor(0);
  WriteVector(0x08, savedTimer);
  std::uint32_t sum = static_cast<std::uint32_t>(count) + count / 2;  // 17 bits
  FmIndexWait = static_cast<std::uint16_t>(sum / 512 + 1);
  FmDataWait = static_cast<std::uint16_t>(6 * FmIndexWait);
}

void WriteFmRegister(std::uint8_t index, std::uint8_t value) {
  Outp(Sb(0x08), index);  // FM register index
  for (std::uint16_t i = FmIndexWait; i > 0; --i) Spin();
  Outp(Sb(0x09), value);  // FM register data
  for (std::uint16_t i = FmDataWait; i > 0; --i) Spin();
}

bool WaitFmStatus(std::uint8_t expected) {
  for (int i = 0; i < 64; ++i)
    if ((Inp(Sb(0x08)) & 0xE0) == (expected & 0xE0)) return true;  // FM status
  return false;
}

// --- Probes -------------------------------------------------------------------------------------

std::uint16_t ProbeSbPort() {
  std::uint16_t bits = 0;
  bool echoes = false;
  // Latch echo: a port that reads back what was written to offset 6.
  Outp(Sb(0x06), 0xC6);
  Outp(Sb(0x0A), 0x00);
  if (Inp(Sb(0x0A)) == 0xC6) {
    Outp(Sb(0x06), 0x39);
    Outp(Sb(0x0A), 0x00);
    if (Inp(Sb(0x0A)) == 0x39) {
      bits |= 1;
      echoes = true;
    }
  }
  if (!echoes && ResetDsp()) {
    // Identification: E0h and a byte; the DSP answers the byte inverted.
    std::uint16_t budget = 512;
    std::uint8_t answer = 0;
    if (WriteDspTimed(0xE0, budget)) {
      budget = 512;
      if (WriteDspTimed(0xC6, budget) && ReadDspTimed(budget, answer) && answer == 0x39) bits |= 4;
    }
  }
  CalibrateFmWait();
  // FM timer test: timer 1 at count FFh overflows after 80 us and sets flags 7 and 6.
  WriteFmRegister(0x01, 0x00);
  WriteFmRegister(0x04, 0x60);  // mask both timers
  WriteFmRegister(0x04, 0x80);  // reset the flags
  if (!WaitFmStatus(0x00)) return bits;
  WriteFmRegister(0x02, 0xFF);  // timer 1 count
  WriteFmRegister(0x04, 0x21);  // start timer 1, mask timer 2
  if (!WaitFmStatus(0xC0)) return bits;
  WriteFmRegister(0x04, 0x60);
  WriteFmRegister(0x04, 0x80);
  return static_cast<std::uint16_t>(bits | 2);
}

std::uint16_t DetectSoundBlaster() {
  for (SbPort = 0x220; SbPort <= 0x260; SbPort = static_cast<std::uint16_t>(SbPort + 0x10)) {
    std::uint16_t bits = ProbeSbPort();
    if (bits != 0) return bits;
  }
  SbPort = 0x210;
  return ProbeSbPort();
}

bool DetectSbIrq() {
  bool result = true;
  FarProc saved2 = ReadVector(0x0A);
  WriteVector(0x0A, &IrqAnswerHandler2);
  FarProc saved3 = ReadVector(0x0B);
  WriteVector(0x0B, &IrqAnswerHandler3);
  FarProc saved5 = ReadVector(0x0D);
  WriteVector(0x0D, &IrqAnswerHandler5);
  FarProc saved7 = ReadVector(0x0F);
  WriteVector(0x0F, &IrqAnswerHandler7);
  std::uint8_t savedMask = Inp(0x21);  // interrupt mask register
  Outp(0x21, savedMask & 0x53);        // open lines 2, 3, 5 and 7
  // Raise the interrupt; a DSP that stays busy for 512 reads counts as no interrupt.
  std::uint16_t budget = 512;
  bool raised = WriteDspTimed(0xF2, budget);
  IrqAnswer = 0;
  if (raised) {
    for (std::uint32_t polls = 0; polls < 65536 && IrqAnswer == 0; ++polls) Spin();
  }
  if (IrqAnswer == 0) result = false;
  SbIrq = IrqAnswer;
  Outp(0x21, savedMask);
  WriteVector(0x0A, saved2);
  WriteVector(0x0B, saved3);
  WriteVector(0x0D, saved5);
  WriteVector(0x0F, saved7);
  return result;
}
