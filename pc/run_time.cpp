#include "pc/run_time.h"

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/registers.h"
#include "pc/vga.h"

namespace pc {

RunTime::RunTime(Machine& m) : m_(m) {}

int RunTime::Run(void (*program)()) {
  // What DOS left on the screen: the command line that started the program. It is not the
  // program's output, so it goes straight to the text memory and into no trace.
  Vga& vga = m_.vga();
  if (vga.TextMode() && m_.bios().CursorRow() == 0 && m_.bios().CursorColumn() == 0) {
    std::string prompt = "C:\\>" + CommandName();
    for (std::size_t i = 0; i < prompt.size() && i < 80; ++i) {
      vga.WriteB800(static_cast<std::uint16_t>(2 * i), static_cast<std::uint8_t>(prompt[i]));
      vga.WriteB800(static_cast<std::uint16_t>(2 * i + 1), 0x07);
    }
    GotoXY(1, 2);
  }
  // The console's Ctrl-Break handler: remember the break for the next console operation.
  const FarProc biosBreak = m_.ReadVector(0x1B);
  m_.dos().SetVector(0x1B, &RunTime::CtrlBreakHandler);
  int code = 0;
  try {
    program();
    if (m_.trace().On()) m_.trace().Event("halt").Num("code", 0).Done();
  } catch (const HaltSignal& h) {
    code = h.code;
  }
  // The exit chain: each procedure unhooks itself, and may hook the one it found.
  while (FarProc proc = exitChain_) {
    exitChain_ = nullptr;
    try {
      proc();
    } catch (const HaltSignal& h) {
      code = h.code;
    }
  }
  // Once the exit procedures have run, the run time gives back the vector it took over.
  m_.WriteVector(0x1B, biosBreak);
  return code;
}

std::string RunTime::CommandName() const {
  // The file name of the program's path, without its extension, as the user typed it.
  const std::string& path = m_.dos().ProgramPath();
  std::size_t slash = path.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return name;
}

void RunTime::Halt(int code) {
  if (m_.trace().On()) m_.trace().Event("halt").Num("code", code).Done();
  throw HaltSignal{code};
}

void RunTime::RunError(int code) {
  if (m_.trace().On()) m_.trace().Event("halt").Num("code", code).Num("error", 1).Done();
  throw HaltSignal{code};
}

void RunTime::CtrlBreakHandler() {
  RunTime& rt = M().runTime();
  if (rt.checkBreak_) rt.breakPending_ = true;
}

void RunTime::BreakCheck() {
  if (!breakPending_) return;
  breakPending_ = false;
  if (!checkBreak_) return;
  // Whatever the break left in the key buffer goes with it.
  Bios& bios = m_.bios();
  while (bios.KeyWaiting()) bios.TakeKey();
  haveScan_ = false;
  Halt(255);
}

// --- Console output -----------------------------------------------------------------------------

void RunTime::PutChar(char c) {
  Bios& bios = m_.bios();
  Vga& vga = m_.vga();
  Registers r;
  int row = bios.CursorRow(), column = bios.CursorColumn();
  const int columns = vga.Mode() == 0x0D || vga.Mode() == 0x13 ? 40 : 80;
  const int rows = vga.Mode() == 0x10 ? 43 : 25;
  switch (c) {
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      TraceLine();
      break;
    case '\b':
      if (column > 0) --column;
      break;
    case 0x07:
      break;
    default:
      line_ += c;
      if (directVideo_ && vga.TextMode()) {
        std::uint16_t cell = static_cast<std::uint16_t>((row * 80 + column) * 2);
        vga.WriteB800(cell, static_cast<std::uint8_t>(c));
        vga.WriteB800(static_cast<std::uint16_t>(cell + 1), textAttr_);
      } else {
        r.ax = static_cast<std::uint16_t>(0x0900 | static_cast<std::uint8_t>(c));
        r.bx = textAttr_;
        r.cx = 1;
        bios.Int10(r);
      }
      if (++column >= columns) {
        column = 0;
        ++row;
      }
  }
  if (row >= rows) {
    r.ax = 0x0601;  // scroll up one line, the new line in the text colour
    r.bx = static_cast<std::uint16_t>(textAttr_ << 8);
    r.cx = 0x0000;
    r.dx = static_cast<std::uint16_t>(((rows - 1) << 8) | (columns - 1));
    bios.Int10(r);
    row = rows - 1;
  }
  // The line goes on where the cursor now stands.
  lineRow_ = row;
  lineColumn_ = column;
  r.ax = 0x0200;
  r.bx = 0;
  r.dx = static_cast<std::uint16_t>((row << 8) | column);
  bios.Int10(r);
}

// A console line is recorded when it is complete on screen: at its line end, or when the cursor
// moves away from where the line left it (GotoXY, a mode set, the BIOS's cursor service).
void RunTime::TraceLine() {
  if (m_.trace().On()) m_.trace().Event("text").Str("line", line_).Done();
  m_.host().OnConsoleLine(m_, line_);
  line_.clear();
}

void RunTime::CursorMoved(int row, int column) {
  if (!line_.empty() && (row != lineRow_ || column != lineColumn_)) TraceLine();
}

void RunTime::Write(std::string_view text) {
  BreakCheck();
  for (char c : text) PutChar(c);
}

void RunTime::WriteChar(char c) {
  BreakCheck();
  PutChar(c);
}

void RunTime::WriteNumber(long value) {
  Write(std::to_string(value));
}

void RunTime::WriteLn(std::string_view text) {
  Write(text);
  PutChar('\r');
  PutChar('\n');
}

void RunTime::GotoXY(int x, int y) {
  Registers r;
  r.ax = 0x0200;
  r.dx = static_cast<std::uint16_t>(((y - 1) << 8) | (x - 1));
  m_.bios().Int10(r);
}

void RunTime::TextColor(std::uint8_t colour) {
  // Colours 16 and up are the blinking versions of 0-15.
  textAttr_ =
      static_cast<std::uint8_t>((textAttr_ & 0x70) | (colour & 0x0F) | ((colour & 0x10) << 3));
}

// --- Keys ---------------------------------------------------------------------------------------

bool RunTime::KeyPressed() {
  BreakCheck();
  if (haveScan_) return true;
  Registers r;
  r.ax = 0x0100;
  m_.bios().Int16(r);
  return (r.flags & Registers::kZero) == 0;
}

char RunTime::ReadKey() {
  BreakCheck();
  if (haveScan_) {
    haveScan_ = false;
    return static_cast<char>(pendingScan_);
  }
  Registers r;
  r.ax = 0x0000;
  m_.bios().SetWaitContext(line_.empty() ? "a key" : "a key after \"" + line_ + "\"");
  m_.bios().Int16(r);
  BreakCheck();
  if (r.al() == 0) {  // an extended key: 0 now, its scan code at the next read
    pendingScan_ = r.ah();
    haveScan_ = true;
  }
  return static_cast<char>(r.al());
}

void RunTime::Delay(unsigned ms) {
  m_.Spend(static_cast<Ns>(ms) * kNsPerMs);
}

std::uint16_t RunTime::Random(std::uint16_t n) {
  randSeed_ = randSeed_ * 1664525u + 1013904223u;
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(randSeed_) * n) >> 32);
}

// --- The show's view ----------------------------------------------------------------------------

void Halt(int code) {
  M().runTime().Halt(code);
}
void RunError(int code) {
  M().runTime().RunError(code);
}
FarProc& ExitChain() {
  return M().runTime().ExitChain();
}
void Write(std::string_view text) {
  M().runTime().Write(text);
}
void WriteChar(char c) {
  M().runTime().WriteChar(c);
}
void WriteNumber(long value) {
  M().runTime().WriteNumber(value);
}
void WriteLn(std::string_view text) {
  M().runTime().WriteLn(text);
}
void GotoXY(int x, int y) {
  M().runTime().GotoXY(x, y);
}
void TextColor(std::uint8_t colour) {
  M().runTime().TextColor(colour);
}
void SetDirectVideo(bool on) {
  M().runTime().SetDirectVideo(on);
}
void SetCheckBreak(bool on) {
  M().runTime().SetCheckBreak(on);
}
bool KeyPressed() {
  return M().runTime().KeyPressed();
}
char ReadKey() {
  return M().runTime().ReadKey();
}
char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
void Delay(unsigned ms) {
  M().runTime().Delay(ms);
}
std::uint16_t Random(std::uint16_t n) {
  return M().runTime().Random(n);
}
FarProc GetIntVec(int n) {
  return M().dos().GetVector(n);
}
void SetIntVec(int n, FarProc handler) {
  M().dos().SetVector(n, handler);
}
std::string ParamStr0() {
  return M().dos().ProgramPath();
}

void ResetFile(RecordFile& f, const std::string& path, int recordSize) {
  f.recordSize = recordSize;
  f.handle = M().dos().OpenRead(path);
  f.failed = f.handle < 0;
}

void BlockRead(RecordFile& f, void* buffer, int count) {
  if (f.handle < 0) {
    f.failed = true;
    return;
  }
  long want = static_cast<long>(count) * f.recordSize;
  long got = M().dos().Read(f.handle, buffer, want);
  f.failed = got != want;
}

void CloseFile(RecordFile& f) {
  if (f.handle >= 0) M().dos().Close(f.handle);
  f.handle = -1;
}

}  // namespace pc
