// The BIOS of the stand-in PC: video services (interrupt 10h), keyboard services (16h), and the
// hardware handlers it installs at power-on: the timer (vector 08h), the keyboard (09h) and a
// default handler for the other interrupt lines.
//
// The keyboard handler keeps the shift states and the key buffer. Pause (E1 1D 45), or NumLock
// with Ctrl down, puts the PC in the keyboard hold: the handler stays in a loop, interrupts
// enabled, until the next key other than a shift key or NumLock, which it discards (Ctrl-Break
// also ends the hold, and breaks).
//
// Video service 10h, by AH:
//   00h set mode AL              02h set cursor DH row, DL column (page BH)
//   03h get cursor -> DH, DL     06h scroll window up AL lines (BH fill attribute, CX..DX window)
//   09h write AL with attribute BL, CX times, at the cursor (graphics modes: the 8x8 glyph in
//       colour BL, XORed when BL bit 7 is set)
//   0Eh teletype AL (colour BL in graphics modes)   0Fh get mode -> AL, AH columns
//   10h DAC (VGA and MCGA only): AL=10h set entry BX to DH red, CH green, CL blue; AL=15h read
//       entry BX -> DH, CH, CL; AL=1Bh sum entries BX .. BX+CX-1 to greys
//   12h BL=33h grey-scale summing of the palettes loaded: AL=00h on, 01h off -> AL=12h
//   1Ah AL=00h display combination -> AL=1Ah when supported, BL active display code
// Keyboard service 16h, by AH: 00h read key (waits) -> AH scan code, AL character;
//   01h key waiting? -> zero flag clear and AX the key when one is; 02h shift flags -> AL.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/registers.h"

namespace pc {

class Machine;

class Bios {
 public:
  explicit Bios(Machine& m);

  void Int10(Registers& r);
  void Int16(Registers& r);

  // Cursor of the text console (page 0), 0-based.
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }

  // Key buffer: 16 words of scan code (high byte) and character (low byte).
  bool KeyWaiting() const { return head_ != tail_; }
  std::uint16_t PeekKey() const { return buffer_[head_]; }
  std::uint16_t TakeKey();
  bool BreakFlag() const { return breakFlag_; }
  // Ticks of the time-of-day count (18.2 a second while the BIOS timer handler is installed).
  std::uint32_t TickCount() const { return tickCount_; }

  // What ReadKey-style waits say they wait for, when no key will come.
  void SetWaitContext(std::string what) { waitContext_ = std::move(what); }

  // Handlers installed in the vector table at power-on.
  static void TimerHandler();
  static void KeyboardHandler();
  static void DefaultIrqHandler();

 private:
  void SetMode(std::uint8_t mode);
  void SetCursor(int row, int column);
  void ScrollUp(int lines, std::uint8_t attribute, int top, int left, int bottom, int right);
  void WriteCharAttr(std::uint8_t ch, std::uint8_t attribute, int count);
  void Teletype(std::uint8_t ch, std::uint8_t colour);
  void DrawGlyph(int row, int column, std::uint8_t ch, std::uint8_t colour);
  // The video services of a VGA-class BIOS (VGA, MCGA) exist.
  bool VgaServices() const;
  void SumGreys(int first, int count);
  void SetDacEntry(int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void OnScanCode(std::uint8_t code);
  void Hold();
  bool PutKey(std::uint16_t key);

  Machine& m_;
  int cursorRow_ = 0, cursorColumn_ = 0;
  std::array<std::uint16_t, 16> buffer_{};
  int head_ = 0, tail_ = 0;
  std::uint8_t shiftFlags_ = 0;
  bool extended_ = false;
  int pauseBytes_ = 0;  // codes still to come of a Pause sequence (after its E1h)
  bool hold_ = false;   // the keyboard hold: Pause, or Ctrl and NumLock, until the next key
  bool breakFlag_ = false;
  std::uint32_t tickCount_ = 0;
  bool greySumming_ = false;  // on at power-on with a monochrome VGA monitor
  std::string waitContext_;
};

}  // namespace pc
