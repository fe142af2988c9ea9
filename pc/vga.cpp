// VGA registers, mode set and Input Status 1. Video memory is in vga_memory.cpp, the picture in
// vga_beam.cpp and vga_text.cpp.
#include "pc/vga.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/vga_tables.h"

namespace pc {

namespace {

constexpr int kRetraceLines = 2;

// Start of line `line` of a frame that starts at frameStart: the first nanosecond at which that
// many whole lines have passed.
constexpr Ns LineStart(Ns frameStart, int line) {
  return frameStart + (line * kLineNsNum + kLineNsDen - 1) / kLineNsDen;
}

}  // namespace

Vga::Vga(Machine& m)
    : m_(m),
      fastPolls_(m.Config().fastStatusPolls),
      mono_(m.Config().display == DisplayKind::kVgaMono) {
  m.MapPorts(0x3C0, 0x3CF, {&Vga::ReadPort, &Vga::WritePort, this});
  m.MapPorts(0x3D4, 0x3D5, {&Vga::ReadPort, &Vga::WritePort, this});
  m.MapPorts(0x3DA, 0x3DA, {&Vga::ReadPort, &Vga::WritePort, this});
  SetMode(0x03);
  StartScan(0);
}

void Vga::SetMode(std::uint8_t mode, bool clearMemory) {
  CatchUp();
  const VgaModeDefaults& d = ModeDefaults(mode);
  switch (mode) {
    case 0x0D:
    case 0x0E:
    case 0x10:
    case 0x13:
      mode_ = mode;
      break;
    default:
      mode_ = 0x03;
      break;
  }
  misc_ = d.miscOutput;
  seq_ = d.sequencer;
  crtc_ = d.crtc;
  attr_ = d.attribute;
  gc_ = d.graphics;
  dac_ = d.dac;
  pelMask_ = 0xFF;
  latch_.fill(0);
  seqIndex_ = gcIndex_ = crtcIndex_ = 0;
  attrIndex_ = 0x20;  // palette address source: the display is on
  attrData_ = false;
  dacWrite_ = dacRead_ = dacState_ = 0;
  dacWriteComponent_ = dacReadComponent_ = 0;
  firstVisibleLine_ = mode_ == 0x10 ? 62 : 37;
  visibleLines_ = mode_ == 0x10 ? 350 : 400;
  statusFrame_ = FrameTimes{};  // the visible window moved: recompute at the next status read
  if (clearMemory) {
    for (auto& p : planes_) p.fill(0);
    if (TextMode()) {  // blanks in light grey on black
      std::fill_n(planes_[0].begin(), 80 * 25, 0x20);
      std::fill_n(planes_[1].begin(), 80 * 25, 0x07);
    }
  }
  RestartScanAfterModeSet();
  if (m_.trace().On()) m_.trace().Event("mode").Num("mode", mode_).Done();
}

void Vga::SetDac(int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::array<std::uint8_t, 3> c = {static_cast<std::uint8_t>(r & 0x3F),
                                         static_cast<std::uint8_t>(g & 0x3F),
                                         static_cast<std::uint8_t>(b & 0x3F)};
  if (dac_[entry & 0xFF] == c) return;
  CatchUp();
  dac_[entry & 0xFF] = c;
}

std::uint16_t Vga::CursorOffset() const {
  return static_cast<std::uint16_t>((crtc_[0x0E] << 8) | crtc_[0x0F]);
}

// --- Input Status 1
// -------------------------------------------------------------------------------

Vga::FrameTimes Vga::TimesOfFrame(std::int64_t frame) const {
  FrameTimes f;
  f.start = FrameStart(frame);
  f.end = FrameStart(frame + 1);
  f.retraceEnd = LineStart(f.start, kRetraceLines);
  f.displayStart = LineStart(f.start, firstVisibleLine_);
  f.displayEnd = LineStart(f.start, firstVisibleLine_ + visibleLines_);
  return f;
}

std::uint8_t Vga::StatusAt(Ns t) const {
  const Ns intoFrame = t - FrameStart(FramesAt(t));
  const std::int64_t line = intoFrame * kLineNsDen / kLineNsNum;
  std::uint8_t s = 0;
  if (line < kRetraceLines) s |= 0x08;
  // Bit 0 shows vertical blanking only; horizontal blanking is not modelled, so the bit changes
  // four times a frame and polls of it can be skipped like polls of bit 3.
  if (line < firstVisibleLine_ || line >= firstVisibleLine_ + visibleLines_) s |= 0x01;
  return s;
}

Ns Vga::NextStatusChange(Ns t) const {
  return TimesOfFrame(FramesAt(t)).NextChange(t);
}

std::uint8_t Vga::ReadStatus() {
  attrData_ = false;
  Ns t = m_.Now();
  if (t >= statusFrame_.end) statusFrame_ = TimesOfFrame(FramesAt(t));
  std::uint8_t s = statusFrame_.StatusAt(t);
  // Three polls in a row that read the same value with nothing else done between them are a busy
  // loop that does nothing but poll and goes on while it reads that value (two could be the last
  // poll of one loop and the first of the next, whose body may do more). Such a loop would read
  // the value at every poll until the next change or the next event: skip those polls whole. The
  // loop ends at the same time with the same value.
  if (m_.OpSerial() == lastStatusSerial_ && s == lastStatus_) {
    ++samePolls_;
  } else {
    samePolls_ = 0;
  }
  if (fastPolls_ && samePolls_ >= 2) {
    constexpr Ns c = kPortAccessNs;
    // Polls at t, t + c, ... read s until the change; the first at or after it reads anew.
    std::int64_t k = (statusFrame_.NextChange(t) - t + c - 1) / c;
    // No poll may pass an event: it would run, and perhaps an interrupt, between two polls.
    const Ns next = m_.NextEventTime();
    if (next != kNever) k = std::min<std::int64_t>(k, (next - t - 1) / c);
    if (k > 0) {
      t += k * c;
      m_.AdvanceTo(t);
      if (t >= statusFrame_.end) statusFrame_ = TimesOfFrame(FramesAt(t));
      s = statusFrame_.StatusAt(t);
      if (s != lastStatus_) samePolls_ = 0;  // a new value: the loop may end on it
    }
  }
  lastStatus_ = s;
  lastStatusSerial_ = m_.OpSerial();
  return s;
}

// --- Registers -----------------------------------------------------------------------------------

void Vga::WriteAttribute(std::uint8_t value) {
  if (!attrData_) {
    // Bit 5 clear hands the palette to the CPU and blanks the display until it is set again.
    if ((value ^ attrIndex_) & 0x20) {
      if (BeamAhead()) ComposeToBeam();
      if (!(value & 0x20)) {
        displayOffAt_ = m_.Now();
      } else if (composing_) {
        DrawRepeatedScanBlank(displayOffAt_, m_.Now());
      }
    }
    attrIndex_ = value & 0x3F;
  } else {
    const int index = attrIndex_ & 0x1F;
    // Palette registers 0-15 are locked while the display reads them (bit 5 of the index set).
    const bool paletteLocked = index < 16 && (attrIndex_ & 0x20);
    if (index < 21 && !paletteLocked) {
      const std::uint8_t v = index < 16 ? static_cast<std::uint8_t>(value & 0x3F) : value;
      if (BeamAhead() && v != attr_[index]) ComposeToBeam();
      attr_[index] = v;
    }
  }
  attrData_ = !attrData_;
}

std::uint8_t Vga::ReadPort(void* ctx, std::uint16_t port) {
  auto* self = static_cast<Vga*>(ctx);
  switch (port) {
    case 0x3DA:
      return self->ReadStatus();
    case 0x3C0:
      return self->attrIndex_;
    case 0x3C1: {
      const int index = self->attrIndex_ & 0x1F;
      return index < 21 ? self->attr_[index] : 0x00;
    }
    case 0x3C4:
      return self->seqIndex_;
    case 0x3C5:
      return self->seqIndex_ < 5 ? self->seq_[self->seqIndex_] : 0x00;
    case 0x3C6:
      return self->pelMask_;
    case 0x3C7:
      return self->dacState_;
    case 0x3C8:
      return self->dacWrite_;
    case 0x3C9: {
      const std::uint8_t v = self->dac_[self->dacRead_][self->dacReadComponent_];
      if (++self->dacReadComponent_ == 3) {
        self->dacReadComponent_ = 0;
        ++self->dacRead_;
      }
      return v;
    }
    case 0x3CC:
      return self->misc_;
    case 0x3CE:
      return self->gcIndex_;
    case 0x3CF:
      return self->gcIndex_ < 9 ? self->gc_[self->gcIndex_] : 0x00;
    case 0x3D4:
      return self->crtcIndex_;
    case 0x3D5:
      return self->crtcIndex_ < 25 ? self->crtc_[self->crtcIndex_] : 0x00;
    default:
      return 0xFF;
  }
}

void Vga::WritePort(void* ctx, std::uint16_t port, std::uint8_t value) {
  auto* self = static_cast<Vga*>(ctx);
  // Bits a register does not have read back as 0.
  static constexpr std::uint8_t kSeqBits[5] = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
  static constexpr std::uint8_t kGcBits[9] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
  switch (port) {
    case 0x3C0:
      self->WriteAttribute(value);
      break;
    case 0x3C2:
      self->misc_ = value;
      break;
    case 0x3C4:
      self->seqIndex_ = value & 0x07;
      break;
    case 0x3C5:
      if (self->seqIndex_ < 5) {
        const auto v = static_cast<std::uint8_t>(value & kSeqBits[self->seqIndex_]);
        if (self->BeamAhead() && self->seqIndex_ == 1 && v != self->seq_[1])
          self->ComposeToBeam();  // screen off bit
        self->seq_[self->seqIndex_] = v;
      }
      break;
    case 0x3C6:
      if (self->BeamAhead() && value != self->pelMask_) self->ComposeToBeam();
      self->pelMask_ = value;
      break;
    case 0x3C7:
      self->dacRead_ = value;
      self->dacReadComponent_ = 0;
      self->dacState_ = 0x03;
      break;
    case 0x3C8:
      self->dacWrite_ = value;
      self->dacWriteComponent_ = 0;
      self->dacState_ = 0x00;
      break;
    case 0x3C9:
      self->dacPending_[self->dacWriteComponent_] = value & 0x3F;
      if (++self->dacWriteComponent_ == 3) {
        self->dacWriteComponent_ = 0;
        if (self->BeamAhead() && self->dac_[self->dacWrite_] != self->dacPending_)
          self->ComposeToBeam();
        self->dac_[self->dacWrite_] = self->dacPending_;
        ++self->dacWrite_;
      }
      break;
    case 0x3CE:
      self->gcIndex_ = value & 0x0F;
      break;
    case 0x3CF:
      if (self->gcIndex_ < 9)
        self->gc_[self->gcIndex_] = static_cast<std::uint8_t>(value & kGcBits[self->gcIndex_]);
      break;
    case 0x3D4:
      self->crtcIndex_ = value & 0x1F;
      break;
    case 0x3D5:
      if (self->crtcIndex_ < 25) {
        // Cursor shape and place show in text mode.
        if (self->BeamAhead() && value != self->crtc_[self->crtcIndex_]) self->ComposeToBeam();
        self->crtc_[self->crtcIndex_] = value;
      }
      break;
    default:
      break;
  }
}

}  // namespace pc
