#pragma once

#include <cstdint>

#include "pc/machine.h"

// Sound Blaster detection: the card's port, its interrupt line, and the FM register waits sized
// against the timer.

extern std::uint16_t FmIndexWait;         // busy-wait passes after an FM index write (about 5 us)
extern std::uint16_t FmDataWait;          // after an FM data write (about 30 us)
extern volatile std::uint16_t TickValue;  // toggled by TickToggleHandler
extern volatile std::uint16_t IrqAnswer;  // the line an IrqAnswerHandler saw

// Scans 220h..260h, then 210h; returns the probe bits of the first port that answered (1 latch
// echo, 2 FM timers, 4 DSP), 0 when none did. SbPort is left at the port.
std::uint16_t DetectSoundBlaster();
// Makes the DSP raise its interrupt; true when one arrived on line 2, 3, 5 or 7. SbIrq gets the
// line, 0 when none came.
bool DetectSbIrq();

std::uint16_t ProbeSbPort();
bool ResetDsp();
void WriteDsp(std::uint8_t value);
// Waits at most budget reads of the write status; what is left of the budget stays in it.
bool WriteDspTimed(std::uint8_t value, std::uint16_t& budget);
bool ReadDspTimed(std::uint16_t budget, std::uint8_t& value);
void CalibrateFmWait();
void WriteFmRegister(std::uint8_t index, std::uint8_t value);
bool WaitFmStatus(std::uint8_t expected);
void SetTimerDivisor(std::uint16_t divisor);
pc::FarProc ReadVector(int n);
void WriteVector(int n, pc::FarProc handler);
void TickToggleHandler();
void IrqAnswerHandler2();
void IrqAnswerHandler3();
void IrqAnswerHandler5();
void IrqAnswerHandler7();
