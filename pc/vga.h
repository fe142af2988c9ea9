// VGA adapter: 256 KB of video memory in four planes, sequencer, graphics controller, attribute
// controller, DAC, CRT controller, and Input Status 1.
//
//   3C0h  write  attribute controller: index (bit 5 = palette address source: set, the display
//                shows and palette registers 0-15 are locked) and data, by a flip-flop
//                read   attribute controller index
//   3C1h  read   attribute controller data
//                00h-0Fh palette, 10h mode control (bit 2 line graphics, bit 3 blink, bit 6
//                8-bit colour, bit 7 colour select of bits 4-5), 11h overscan, 12h colour plane
//                enable, 13h horizontal panning, 14h colour select
//   3C4h  write  sequencer index        3C5h  sequencer data: 01h clocking mode (bit 5 screen
//                off), 02h map mask, 04h memory mode (bit 3 chain-4)
//   3C6h  r/w    DAC pixel mask (FFh)
//   3C7h  write  DAC read index; read: DAC state (00h after a write index, 03h after a read index)
//   3C8h  r/w    DAC write index        3C9h  DAC data, R G B, 6 bits each; the index advances
//                after each triple
//   3C2h  write  miscellaneous output    3CCh  read it back
//   3CEh  write  graphics controller index      3CFh  data:
//                00h set/reset  01h enable set/reset  02h colour compare  03h function select
//                (bits 0-2 rotate; 00h replace, 08h AND, 10h OR, 18h XOR)  04h read map select
//                05h mode (bits 0-1 write mode 0-3, bit 3 read mode)  06h miscellaneous (bits
//                2-3 memory map: 0/1 A000h, 3 B800h)  07h colour don't care  08h bit mask
//   3D4h  write  CRT controller index   3D5h  data (0Ah/0Bh cursor start and end line, bit 5 of
//                0Ah cursor off; 0Eh/0Fh cursor location)
//   3DAh  read   Input Status 1: bit 3 = vertical retrace, bit 0 = display disabled (vertical
//                blanking); the read also puts the attribute flip-flop in its address state
//
// Memory: segment A000h in the graphics modes (planar for 0Dh, 0Eh, 10h; chain-4 for 13h, where
// byte o lies in plane o mod 4 at o / 4), segment B800h in text mode 03h (odd/even: character
// bytes in plane 0, attributes in plane 1, cell i at i). A segment the memory map does not decode
// reads FFh and ignores writes.
//
// Timing: every mode here runs 449 lines of 800 dots at 25.175 MHz, 70.086 frames a second.
// A frame starts with the vertical retrace pulse (2 lines); the picture begins 37 lines later in
// the 400-line modes (62 in the 350-line mode 10h) and lasts 400 (350) lines.
//
// The picture is composed as the beam scans it (vga_beam.cpp): a change in the middle of a
// frame shows from the pixel being scanned at that moment on. At the start of each vertical
// retrace the VGA completes the picture of the frame just scanned and hands it over (CompletePicture());
// Render() makes a picture from the memory and palettes as they stand now.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"

namespace pc {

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
  // Set mode (03h, 0Dh, 0Eh, 10h, 13h; any other number sets 03h): default registers and
  // palettes, and unless told otherwise the memory cleared (text mode: blanks in light grey).
  void SetMode(std::uint8_t mode, bool clearMemory = true);
  std::uint8_t Mode() const { return mode_; }
  bool TextMode() const { return mode_ == 0x03; }
  // A DAC entry as the BIOS loads it (6 bits a component), shown from the beam's place on.
  void SetDac(int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // --- CPU access to video memory ----------------------------------------------------------------
  // Segment A000h, through the graphics controller's read and write logic.
  std::uint8_t ReadA000(std::uint16_t offset);
  void WriteA000(std::uint16_t offset, std::uint8_t value);
  // The same as n single writes (or reads), in increasing address order, wrapping at 64 KB.
  void MoveToA000(std::uint16_t offset, const std::uint8_t* source, std::size_t n);
  void MoveFromA000(std::uint16_t offset, std::uint8_t* dest, std::size_t n);
  void FillA000(std::uint16_t offset, std::uint8_t value, std::size_t n);
  // Segment B800h, text mode memory: even offsets characters, odd offsets attributes.
  std::uint8_t ReadB800(std::uint16_t offset) const;
  void WriteB800(std::uint16_t offset, std::uint8_t value);

  // --- Inspection (tests, host, BIOS) ------------------------------------------------------------
  const std::uint8_t* Plane(int p) const { return planes_[p].data(); }
  // For the BIOS and tests: direct access to a plane (the beam catches up first).
  std::uint8_t* MutablePlane(int p) {
    CatchUp();
    return planes_[p].data();
  }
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
  bool AttributeFlipFlopAtData() const { return attrData_; }
  // The picture is shown: attribute address bit 5 set and the sequencer's screen-off bit clear.
  bool DisplayOn() const { return (attrIndex_ & 0x20) && !(seq_[1] & 0x20); }
  // Input Status 1 as a read at virtual time t would find it (without the flip-flop reset).
  std::uint8_t StatusAt(Ns t) const;
  // The first time after t at which Input Status 1 reads differently.
  Ns NextStatusChange(Ns t) const;
  // The colour a DAC entry shows (after the pixel mask), and the one palette register c leads to.
  std::uint32_t DacRgb(int entry) const;
  std::uint32_t PaletteRgb(int colour) const;

  // The picture at the mode's native size: 320x200, 640x200, 640x350, 720x400 (text), from the
  // registers and memory as they stand now.
  void Render(Picture& out) const;
  // The last complete frame, handed over at the start of the latest vertical retrace: what the
  // screen showed from one retrace to the next. Empty (0x0) until the first one is complete. The
  // reference stays valid; what it holds changes at the next retrace, so a host that keeps a
  // frame longer copies it.
  const Picture& CompletePicture() const { return frame_; }
  // Whether frames are composed at all (on at power-on). A host that looks at no frame for a
  // while turns it off and saves the work; CompletePicture() then keeps the last complete one.
  void ComposeFrames(bool on);
  bool ComposingFrames() const { return composing_; }
  // Called by the machine at the start of every vertical retrace, before the host's OnFrame.
  void OnRetraceStart();
  // Composes what the beam has scanned of this frame, from the state as it stands: called before
  // every change that the picture shows.
  void CatchUp() {
    if (BeamAhead()) ComposeToBeam();
  }
  // Text mode 03h: 80x25 cells of 9x16 pixels (720x400), blinking and cursor by frame count.
  void RenderText(Picture& out, std::int64_t frame) const;

 private:
  // Times in one frame at which Input Status 1 changes, for the status reads.
  struct FrameTimes {
    Ns start = 0, end = 0;  // this retrace's start and the next one's
    Ns retraceEnd = 0, displayStart = 0, displayEnd = 0;
    std::uint8_t StatusAt(Ns t) const {
      return static_cast<std::uint8_t>((t < retraceEnd ? 0x08 : 0) |
                                       (t < displayStart || t >= displayEnd ? 0x01 : 0));
    }
    Ns NextChange(Ns t) const {
      return t < retraceEnd     ? retraceEnd
             : t < displayStart ? displayStart
             : t < displayEnd   ? displayEnd
                                : end;
    }
  };
  FrameTimes TimesOfFrame(std::int64_t frame) const;

  static std::uint8_t ReadPort(void* ctx, std::uint16_t port);
  static void WritePort(void* ctx, std::uint16_t port, std::uint8_t value);
  void WriteAttribute(std::uint8_t value);
  std::uint8_t ReadStatus();
  std::uint8_t CombineWrite(int plane, std::uint8_t value) const;
  void LoadLatches(std::uint16_t address);
  bool A000Decoded() const { return ((gc_[6] >> 2) & 3) < 2; }
  bool Chain4() const { return (seq_[4] & 0x08) != 0; }
  // Write mode 0, no rotation, replace, set/reset off and bit mask FFh: a write stores the CPU
  // byte unchanged in each enabled plane.
  bool PlainWrites() const {
    return (gc_[5] & 3) == 0 && gc_[3] == 0 && (gc_[1] & 0x0F) == 0 && gc_[8] == 0xFF;
  }
  // n writes from offset on, from source (kStep 1) or of source[0] (kStep 0).
  template <int kStep>
  void StoreRun(std::uint16_t offset, const std::uint8_t* source, std::size_t n);
  // The picture's size and aspect in the current mode.
  void SizePicture(Picture& out) const;
  // Pixels from..to - 1 (row-major) of out, from the state as it stands; text blinks by frame.
  void ComposeSpan(Picture& out, int from, int to, std::int64_t frame) const;
  void ComposeText(Picture& out, int from, int to, std::int64_t frame) const;
  // The beam in the frame being scanned: pixels it has passed by time t, the time at which it
  // reaches a pixel (just after that pixel's first dot starts).
  struct BeamAt {
    int line, dot;  // visible scan line (-1 before the first, visibleLines_ after the last)
  };
  BeamAt BeamAtTime(Ns t) const;
  int BeamPixel(Ns t) const;
  // A display-off interval from..to that fell on a later scan of a double-scanned row.
  void DrawRepeatedScanBlank(Ns from, Ns to);
  Ns PixelTime(int pixel) const;
  // The beam has passed pixels not yet composed: a change now needs ComposeToBeam() first.
  bool BeamAhead() const { return m_.Now() >= nextPixelAt_; }
  void ComposeToBeam();
  void ComposeTo(int pixel);
  void StartScan(std::int64_t frame);
  void RestartScanAfterModeSet();

  Machine& m_;
  std::uint8_t mode_ = 0x03;
  std::array<std::array<std::uint8_t, kPlaneBytes>, 4> planes_{};
  std::array<std::uint8_t, 4> latch_{};
  std::array<std::uint8_t, 5> seq_{};
  std::array<std::uint8_t, 9> gc_{};
  std::array<std::uint8_t, 21> attr_{};
  std::array<std::uint8_t, 25> crtc_{};
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::uint8_t misc_ = 0x67, pelMask_ = 0xFF;
  std::uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0, attrIndex_ = 0;
  bool attrData_ = false;
  std::uint8_t dacWrite_ = 0, dacRead_ = 0, dacState_ = 0;
  int dacWriteComponent_ = 0, dacReadComponent_ = 0;
  std::array<std::uint8_t, 3> dacPending_{};
  // Vertical timing of the mode: lines from the retrace start to the first visible line, and the
  // number of visible lines.
  int firstVisibleLine_ = 37, visibleLines_ = 400;
  // Input Status 1 polls (see MachineConfig::fastStatusPolls).
  bool fastPolls_ = true;
  FrameTimes statusFrame_;  // of the frame the last status read fell in; end 0 before the first
  std::uint64_t lastStatusSerial_ = ~0ull;
  std::uint8_t lastStatus_ = 0;
  int samePolls_ = 0;  // polls in a row that read lastStatus_ with nothing else done between
  // Only the green signal reaches a monochrome monitor.
  bool mono_ = false;
  // Frames as the beam scans them.
  bool composing_ = true;
  Picture frame_;               // the last complete frame
  Picture scan_;                // the frame being scanned
  std::int64_t scanFrame_ = 0;  // its number: it started at FrameStart(scanFrame_)
  int scanned_ = 0;             // its pixels composed so far, row-major
  Ns nextPixelAt_ = kNever;     // when the beam passes the next pixel: no work before that
  Ns displayOffAt_ = 0;         // when the attribute index last turned the display off
};

}  // namespace pc
