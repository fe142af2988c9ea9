// VGA adapter: 256 KB of video memory in four planes, sequencer, graphics controller, attribute
// controller, DAC, CRT controller cursor, and Input Status 1.
//
//   3C0h  write  attribute controller: index (bit 5 = display on) and data, by a flip-flop
//   3C1h  read   attribute controller data
//   3C4h  write  sequencer index        3C5h  sequencer data (02h map mask, 04h memory mode)
//   3C7h  write  DAC read index         3C8h  DAC write index     3C9h  DAC data, R G B, 6 bits
//   3CEh  write  graphics controller index      3CFh  data:
//                00h set/reset  01h enable set/reset  03h function select (rotate, 00h replace,
//                08h AND, 10h OR, 18h XOR)  04h read map select  05h mode (write mode 0-3,
//                read mode)  08h bit mask
//   3D4h  write  CRT controller index   3D5h  data (0Ah/0Bh cursor shape, 0Eh/0Fh cursor location)
//   3DAh  read   Input Status 1: bit 3 = vertical retrace, bit 0 = display disabled; the read
//                also puts the attribute flip-flop in its address state
//
// Memory: segment A000h in the graphics modes (planar for 0Dh, 0Eh, 10h; chain-4 for 13h),
// segment B800h in text mode 03h (character bytes in plane 0, attributes in plane 1).
//
// At the start of each vertical retrace the machine hands the host a whole picture; Render()
// makes it from the memory and palettes as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/clock.h"

namespace pc {

class Machine;

// One picture as the monitor shows it, at the mode's native size.
struct Picture {
  int width = 0;
  int height = 0;
  // Width of one pixel relative to its height when the picture fills a 4:3 screen
  // (320x200: 1/1.2, 640x200: 1/2.4, 640x350: 1/1.371, 720x400: 1/1.35).
  double pixelAspect = 1.0;
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row-major
};

class Vga {
 public:
  static constexpr std::size_t kPlaneBytes = 65536;

  explicit Vga(Machine& m);

  // --- BIOS side -------------------------------------------------------------------------------
  // Set mode (03h, 0Dh, 0Eh, 10h, 13h): default registers and palettes, memory cleared.
  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const { return mode_; }
  bool TextMode() const { return mode_ == 0x03; }

  // --- CPU access to video memory ----------------------------------------------------------------
  // Segment A000h, through the graphics controller's read and write logic.
  std::uint8_t ReadA000(std::uint16_t offset);
  void WriteA000(std::uint16_t offset, std::uint8_t value);
  // The same as n single writes (or reads), in increasing address order.
  void MoveToA000(std::uint16_t offset, const std::uint8_t* source, std::size_t n);
  void MoveFromA000(std::uint16_t offset, std::uint8_t* dest, std::size_t n);
  void FillA000(std::uint16_t offset, std::uint8_t value, std::size_t n);
  // Segment B800h, text mode memory: even offsets characters, odd offsets attributes.
  std::uint8_t ReadB800(std::uint16_t offset) const;
  void WriteB800(std::uint16_t offset, std::uint8_t value);

  // --- Inspection (tests, host) ------------------------------------------------------------------
  const std::uint8_t* Plane(int p) const { return planes_[p].data(); }
  std::uint8_t* MutablePlane(int p) { return planes_[p].data(); }
  std::uint8_t Latch(int p) const { return latch_[p]; }
  // A mode-13h pixel (x, y) as the CPU wrote it.
  std::uint8_t Pixel13(int x, int y) const;
  // A planar pixel's colour index (bits from the four planes), pitch in bytes.
  std::uint8_t PlanarPixel(int x, int y, int pitch) const;
  std::uint8_t Dac(int entry, int component) const { return dac_[entry][component]; }
  std::uint8_t AttributeRegister(int index) const { return attr_[index]; }
  std::uint8_t GraphicsRegister(int index) const { return gc_[index]; }
  std::uint8_t SequencerRegister(int index) const { return seq_[index]; }
  std::uint16_t CursorOffset() const;  // character cell index of the text cursor
  bool InRetrace(Ns t) const;
  bool AttributeFlipFlopAtData() const { return attrData_; }

  void Render(Picture& out) const;
  // Text mode 03h: 80x25 cells of 9x16 pixels (720x400), blinking and cursor by frame count.
  void RenderText(Picture& out, std::int64_t frame) const;

 private:
  static std::uint8_t ReadPort(void* ctx, std::uint16_t port);
  static void WritePort(void* ctx, std::uint16_t port, std::uint8_t value);
  std::uint8_t ReadStatus();
  std::uint8_t StatusAt(Ns t) const;
  Ns NextStatusChange(Ns t) const;
  std::uint8_t CombineWrite(int plane, std::uint8_t value) const;

  Machine& m_;
  std::uint8_t mode_ = 0x03;
  std::array<std::array<std::uint8_t, kPlaneBytes>, 4> planes_{};
  std::array<std::uint8_t, 4> latch_{};
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 9> gc_{};
  std::array<std::uint8_t, 21> attr_{};
  std::array<std::uint8_t, 25> crtc_{};
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0, attrIndex_ = 0;
  bool attrData_ = false;
  std::uint8_t dacWrite_ = 0, dacRead_ = 0;
  int dacWriteComponent_ = 0, dacReadComponent_ = 0;
  std::array<std::uint8_t, 3> dacPending_{};
  // Poll detection for the status port (see MachineConfig::fastStatusPolls).
  std::uint64_t lastStatusSerial_ = ~0ull;
  std::uint8_t lastStatus_ = 0;
};

}  // namespace pc
