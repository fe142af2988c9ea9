#include "pc/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga_tables.h"

namespace pc {

namespace {

// Vertical timing relative to the start of retrace (line 412 of a 449-line frame): the retrace
// pulse lasts two lines; the picture starts 37 lines later and lasts 400 (350 in mode 10h, whose
// blanking is spread above and below).
constexpr int kRetraceLines = 2;
constexpr int kFirstVisibleLine = 37;
constexpr int kVisibleLines = 400;

constexpr std::uint32_t Rgb6(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto c8 = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
  return (c8(r) << 16) | (c8(g) << 8) | c8(b);
}

}  // namespace

Vga::Vga(Machine& m) : m_(m) {
  m.MapPorts(0x3C0, 0x3CF, {&Vga::ReadPort, &Vga::WritePort, this});
  m.MapPorts(0x3D4, 0x3D5, {&Vga::ReadPort, &Vga::WritePort, this});
  m.MapPorts(0x3DA, 0x3DA, {&Vga::ReadPort, &Vga::WritePort, this});
  SetMode(0x03);
}

void Vga::SetMode(std::uint8_t mode) {
  mode_ = mode;
  for (auto& p : planes_) p.fill(0);
  latch_.fill(0);
  seq_.fill(0);
  gc_.fill(0);
  crtc_.fill(0);
  seq_[2] = 0x0F;
  gc_[8] = 0xFF;
  const VgaModeDefaults& d = ModeDefaults(mode);
  seq_[4] = d.sequencerMemoryMode;
  gc_[5] = d.graphicsMode;
  gc_[6] = d.graphicsMisc;
  gc_[7] = 0x0F;
  std::copy(d.attribute.begin(), d.attribute.end(), attr_.begin());
  crtc_[0x0A] = 0x0D;  // cursor start line
  crtc_[0x0B] = 0x0E;  // cursor end line
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) dac_[i][c] = d.dac[i][c];
  attrIndex_ = 0x20;  // display on
  attrData_ = false;
  dacWrite_ = dacRead_ = 0;
  dacWriteComponent_ = dacReadComponent_ = 0;
  if (mode == 0x03) {
    // Blank screen: spaces in light grey on black.
    for (std::size_t i = 0; i < 80 * 25; ++i) {
      planes_[0][i] = 0x20;
      planes_[1][i] = 0x07;
    }
  }
  if (m_.trace().On()) m_.trace().Event("mode").Num("mode", mode).Done();
}

// --- Video memory -------------------------------------------------------------------------------

std::uint8_t Vga::CombineWrite(int plane, std::uint8_t value) const {
  const int writeMode = gc_[5] & 3;
  const std::uint8_t latch = latch_[plane];
  std::uint8_t data;
  std::uint8_t mask = gc_[8];
  auto rotate = [this](std::uint8_t v) {
    int r = gc_[3] & 7;
    return static_cast<std::uint8_t>((v >> r) | (v << (8 - r)));
  };
  auto setReset = [this, plane]() -> std::uint8_t { return (gc_[0] >> plane) & 1 ? 0xFF : 0x00; };
  switch (writeMode) {
    case 1: return latch;  // latch copy
    case 2: data = (value >> plane) & 1 ? 0xFF : 0x00; break;
    case 3:
      mask &= rotate(value);
      data = setReset();
      break;
    default: data = (gc_[1] >> plane) & 1 ? setReset() : rotate(value); break;
  }
  switch ((gc_[3] >> 3) & 3) {
    case 1: data &= latch; break;
    case 2: data |= latch; break;
    case 3: data ^= latch; break;
    default: break;
  }
  return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

std::uint8_t Vga::ReadA000(std::uint16_t offset) {
  if (seq_[4] & 0x08) {  // chain-4: the low two address bits pick the plane
    return planes_[offset & 3][offset >> 2];
  }
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
  if (gc_[5] & 0x08) {  // read mode 1: colour compare
    std::uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!((gc_[7] >> p) & 1)) continue;
      std::uint8_t want = (gc_[2] >> p) & 1 ? 0xFF : 0x00;
      result &= static_cast<std::uint8_t>(~(latch_[p] ^ want));
    }
    return result;
  }
  return latch_[gc_[4] & 3];
}

void Vga::WriteA000(std::uint16_t offset, std::uint8_t value) {
  if (seq_[4] & 0x08) {
    int p = offset & 3;
    if ((seq_[2] >> p) & 1) planes_[p][offset >> 2] = value;
    return;
  }
  const std::uint8_t mapMask = seq_[2];
  for (int p = 0; p < 4; ++p)
    if ((mapMask >> p) & 1) planes_[p][offset] = CombineWrite(p, value);
}

void Vga::MoveToA000(std::uint16_t offset, const std::uint8_t* source, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) WriteA000(static_cast<std::uint16_t>(offset + i), source[i]);
}

void Vga::MoveFromA000(std::uint16_t offset, std::uint8_t* dest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dest[i] = ReadA000(static_cast<std::uint16_t>(offset + i));
}

void Vga::FillA000(std::uint16_t offset, std::uint8_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) WriteA000(static_cast<std::uint16_t>(offset + i), value);
}

std::uint8_t Vga::ReadB800(std::uint16_t offset) const {
  return planes_[offset & 1][(offset >> 1) & 0x3FFF];
}

void Vga::WriteB800(std::uint16_t offset, std::uint8_t value) {
  planes_[offset & 1][(offset >> 1) & 0x3FFF] = value;
}

std::uint8_t Vga::Pixel13(int x, int y) const {
  int offset = y * 320 + x;
  return planes_[offset & 3][offset >> 2];
}

std::uint8_t Vga::PlanarPixel(int x, int y, int pitch) const {
  int offset = y * pitch + x / 8;
  int bit = 7 - (x & 7);
  std::uint8_t c = 0;
  for (int p = 0; p < 4; ++p) c |= static_cast<std::uint8_t>(((planes_[p][offset] >> bit) & 1) << p);
  return c;
}

std::uint16_t Vga::CursorOffset() const {
  return static_cast<std::uint16_t>((crtc_[0x0E] << 8) | crtc_[0x0F]);
}

// --- Input Status 1 -------------------------------------------------------------------------------

std::uint8_t Vga::StatusAt(Ns t) const {
  Ns intoFrame = t - FrameStart(FramesAt(t));
  std::int64_t line = intoFrame * kLineNsDen / kLineNsNum;
  std::uint8_t s = 0;
  if (line < kRetraceLines) s |= 0x08;
  // Bit 0 shows vertical blanking only; horizontal blanking is not modelled, so the bit changes
  // four times a frame and polls of it can be skipped like polls of bit 3.
  if (line < kFirstVisibleLine || line >= kFirstVisibleLine + kVisibleLines) s |= 0x01;
  return s;
}

bool Vga::InRetrace(Ns t) const { return (StatusAt(t) & 0x08) != 0; }

Ns Vga::NextStatusChange(Ns t) const {
  std::int64_t n = FramesAt(t);
  Ns frameStart = FrameStart(n);
  for (int line : {kRetraceLines, kFirstVisibleLine, kFirstVisibleLine + kVisibleLines}) {
    Ns at = frameStart + (line * kLineNsNum + kLineNsDen - 1) / kLineNsDen;
    if (at > t) return at;
  }
  return FrameStart(n + 1);
}

std::uint8_t Vga::ReadStatus() {
  attrData_ = false;
  Ns t = m_.Now();
  std::uint8_t s = StatusAt(t);
  // A busy loop that did nothing but poll this port since its last poll, and went on polling
  // after reading this same value, would go on reading it at every poll until the next change or
  // the next event: skip those polls whole. The loop ends at the same time with the same value.
  if (m_.Config().fastStatusPolls && m_.OpSerial() == lastStatusSerial_ && s == lastStatus_) {
    constexpr Ns c = kPortAccessNs;
    std::int64_t k = (NextStatusChange(t) - t + c - 1) / c;
    Ns next = m_.NextEventTime();
    if (next != kNever) k = std::min<std::int64_t>(k, (next - t - 1) / c);
    if (k > 0) {
      m_.AdvanceTo(t + k * c);
      s = StatusAt(m_.Now());
    }
  }
  lastStatus_ = s;
  lastStatusSerial_ = m_.OpSerial();
  return s;
}

// --- Ports ---------------------------------------------------------------------------------------

std::uint8_t Vga::ReadPort(void* ctx, std::uint16_t port) {
  auto* self = static_cast<Vga*>(ctx);
  switch (port) {
    case 0x3DA: return self->ReadStatus();
    case 0x3C0: return self->attrIndex_;
    case 0x3C1: return self->attr_[self->attrIndex_ & 0x1F];
    case 0x3C4: return self->seqIndex_;
    case 0x3C5: return self->seq_[self->seqIndex_ & 7];
    case 0x3C7: return self->dacReadComponent_ ? 0x00 : 0x03;
    case 0x3C8: return self->dacWrite_;
    case 0x3C9: {
      std::uint8_t v = self->dac_[self->dacRead_][self->dacReadComponent_];
      if (++self->dacReadComponent_ == 3) {
        self->dacReadComponent_ = 0;
        ++self->dacRead_;
      }
      return v;
    }
    case 0x3CE: return self->gcIndex_;
    case 0x3CF: return self->gcIndex_ < 9 ? self->gc_[self->gcIndex_] : 0xFF;
    case 0x3D4: return self->crtcIndex_;
    case 0x3D5: return self->crtcIndex_ < 25 ? self->crtc_[self->crtcIndex_] : 0xFF;
    default: return 0xFF;
  }
}

void Vga::WritePort(void* ctx, std::uint16_t port, std::uint8_t value) {
  auto* self = static_cast<Vga*>(ctx);
  switch (port) {
    case 0x3C0:
      if (!self->attrData_) {
        self->attrIndex_ = value & 0x3F;
      } else {
        int index = self->attrIndex_ & 0x1F;
        // Palette registers 0-15 can only be written while palette access is on (bit 5 clear).
        bool paletteLocked = index < 16 && (self->attrIndex_ & 0x20);
        if (index < 21 && !paletteLocked) self->attr_[index] = index < 16 ? (value & 0x3F) : value;
      }
      self->attrData_ = !self->attrData_;
      break;
    case 0x3C4: self->seqIndex_ = value; break;
    case 0x3C5: if (self->seqIndex_ < 8) self->seq_[self->seqIndex_] = value; break;
    case 0x3C7:
      self->dacRead_ = value;
      self->dacReadComponent_ = 0;
      break;
    case 0x3C8:
      self->dacWrite_ = value;
      self->dacWriteComponent_ = 0;
      break;
    case 0x3C9:
      self->dacPending_[self->dacWriteComponent_] = value & 0x3F;
      if (++self->dacWriteComponent_ == 3) {
        self->dacWriteComponent_ = 0;
        std::memcpy(self->dac_[self->dacWrite_].data(), self->dacPending_.data(), 3);
        ++self->dacWrite_;
      }
      break;
    case 0x3CE: self->gcIndex_ = value; break;
    case 0x3CF: if (self->gcIndex_ < 9) self->gc_[self->gcIndex_] = value; break;
    case 0x3D4: self->crtcIndex_ = value; break;
    case 0x3D5: if (self->crtcIndex_ < 25) self->crtc_[self->crtcIndex_] = value; break;
    default: break;
  }
}

// --- Picture ---------------------------------------------------------------------------------------

void Vga::Render(Picture& out) const {
  auto dacRgb = [this](int entry) { return Rgb6(dac_[entry][0], dac_[entry][1], dac_[entry][2]); };
  const bool displayOn = (attrIndex_ & 0x20) != 0;
  switch (mode_) {
    case 0x13: {
      out.width = 320, out.height = 200, out.pixelAspect = 1.0 / 1.2;
      out.rgb.resize(320 * 200);
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          out.rgb[y * 320 + x] = displayOn ? dacRgb(Pixel13(x, y)) : 0;
      return;
    }
    case 0x0D:
    case 0x0E:
    case 0x10: {
      int w = mode_ == 0x0D ? 320 : 640;
      int h = mode_ == 0x10 ? 350 : 200;
      out.width = w, out.height = h;
      out.pixelAspect = mode_ == 0x0D ? 1.0 / 1.2 : mode_ == 0x0E ? 1.0 / 2.4 : 1.0 / 1.371;
      out.rgb.resize(static_cast<std::size_t>(w) * h);
      std::uint8_t colourSelect = static_cast<std::uint8_t>((attr_[0x14] & 0x0C) << 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int entry = colourSelect | attr_[PlanarPixel(x, y, w / 8)];
          out.rgb[static_cast<std::size_t>(y) * w + x] = displayOn ? dacRgb(entry) : 0;
        }
      return;
    }
    default:
      RenderText(out, m_.Frame());
      return;
  }
}

}  // namespace pc
