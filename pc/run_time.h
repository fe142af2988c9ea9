// The run time the show is linked with: program entry and exit chain, halt and run-time errors,
// the console (text output, cursor, colour, keys), Delay, Random and the Ctrl-Break check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/clock.h"

namespace pc {

class Machine;
using FarProc = void (*)();

// Thrown by Halt() and RunError() to unwind the show back to the program's entry.
struct HaltSignal {
  int code;
};

class RunTime {
 public:
  explicit RunTime(Machine& m);

  // Runs the program: initialises the run time and the console, calls program, then runs the
  // exit chain, and returns the exit code. Anything the host throws to stop at once passes
  // through untouched.
  int Run(void (*program)());

  [[noreturn]] void Halt(int code);
  [[noreturn]] void RunError(int code);
  FarProc& ExitChain() { return exitChain_; }

  // --- Console ----------------------------------------------------------------------------------
  void Write(std::string_view text);
  void WriteChar(char c);
  void WriteNumber(long value);
  void WriteLn(std::string_view text = {});
  void GotoXY(int x, int y);  // 1-based, as the console counts
  void TextColor(std::uint8_t colour);
  std::uint8_t TextAttr() const { return textAttr_; }
  void SetDirectVideo(bool on) { directVideo_ = on; }
  bool DirectVideo() const { return directVideo_; }
  bool KeyPressed();
  char ReadKey();
  void Delay(unsigned ms);
  void SetCheckBreak(bool on) { checkBreak_ = on; }
  bool CheckBreak() const { return checkBreak_; }
  // Uniform in 0 .. n-1 (0 when n is 0); the generator is never seeded.
  std::uint16_t Random(std::uint16_t n);
  // The BIOS moved the cursor: a console line it leaves is complete and goes to the trace.
  void CursorMoved(int row, int column);

 private:
  std::string CommandName() const;
  static void CtrlBreakHandler();
  void BreakCheck();
  void PutChar(char c);
  void TraceLine();

  Machine& m_;
  FarProc exitChain_ = nullptr;
  std::uint8_t textAttr_ = 0x07;
  bool directVideo_ = true;
  bool checkBreak_ = true;
  bool breakPending_ = false;
  std::uint8_t pendingScan_ = 0;
  bool haveScan_ = false;
  std::uint32_t randSeed_ = 0;
  std::string line_;
  int lineRow_ = 0, lineColumn_ = 0;  // where the console left the cursor
};

// The run time as the show's code calls it: the running machine's.
[[noreturn]] void Halt(int code);
[[noreturn]] void RunError(int code);
FarProc& ExitChain();
void Write(std::string_view text);
void WriteChar(char c);
void WriteNumber(long value);
void WriteLn(std::string_view text = {});
void GotoXY(int x, int y);
void TextColor(std::uint8_t colour);
void SetDirectVideo(bool on);
void SetCheckBreak(bool on);
bool KeyPressed();
char ReadKey();
char UpCase(char c);
void Delay(unsigned ms);
std::uint16_t Random(std::uint16_t n);
FarProc GetIntVec(int n);
void SetIntVec(int n, FarProc handler);
std::string ParamStr0();

// A file of fixed-size records, as the show reads its own executable.
struct RecordFile {
  int handle = -1;
  int recordSize = 512;
  bool failed = false;  // the last operation failed (what IOResult reports)
};
// Open read-only. failed is set when the file cannot be opened.
void ResetFile(RecordFile& f, const std::string& path, int recordSize);
// Read count records; a short read counts as a failure.
void BlockRead(RecordFile& f, void* buffer, int count);
void CloseFile(RecordFile& f);

}  // namespace pc
