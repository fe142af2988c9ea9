// The picture as the beam draws it: 256 colours through the DAC (13h), 16 colours through the
// attribute palette and the DAC (0Dh, 0Eh, 10h); text mode is in vga_text.cpp.
//
// Every line of a frame lasts 800 dots of the 25.175 MHz clock: 640 dots of picture, then
// horizontal blanking and retrace. The frame starts with the vertical retrace; its visible lines
// begin firstVisibleLine_ lines later. A picture row is drawn on its first scan line (the 200-line
// modes scan each row twice; a change during the second scan shows from the next row on), pixel
// x of a row w pixels wide at dot x * 640 / w of that line.
//
// The frame being scanned is composed lazily: scanned_ pixels of it are done. Before anything the
// picture shows changes (a DAC or attribute write, the display-off bit, the PEL mask, a write to
// video memory), CatchUp() composes the pixels the beam has passed from the state as it was, so
// they keep what they showed. At the start of the vertical retrace the rest is composed and the
// whole picture handed over. A frame without changes while its lines are scanned is therefore
// composed in one pass at its end.
#include <algorithm>
#include <array>

#include "pc/machine.h"
#include "pc/vga.h"

namespace pc {

namespace {

// One dot of the 25.175 MHz clock is 40000 / 1007 ns.
constexpr std::int64_t kDotNsNum = 40000;
constexpr std::int64_t kDotNsDen = 1007;
constexpr int kDotsPerLine = 800;
constexpr int kPictureDots = 640;

// For a plane byte, one byte per pixel (leftmost pixel in the lowest byte) holding that pixel's
// bit: four of these, shifted by plane, add up to eight 4-bit colour indices at once.
constexpr std::array<std::uint64_t, 256> MakeSpread() {
  std::array<std::uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if ((b >> (7 - i)) & 1) t[b] |= std::uint64_t{1} << (8 * i);
  return t;
}
constexpr std::array<std::uint64_t, 256> kSpread = MakeSpread();

}  // namespace

std::uint32_t Vga::DacRgb(int entry) const {
  const auto& c = dac_[entry & pelMask_ & 0xFF];
  auto c8 = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
  // A monochrome monitor takes only the green signal, and shows it as grey.
  if (mono_) return c8(c[1]) * 0x010101u;
  return (c8(c[0]) << 16) | (c8(c[1]) << 8) | c8(c[2]);
}

std::uint32_t Vga::PaletteRgb(int colour) const {
  const std::uint8_t p = attr_[colour & 15];
  // Bits 4-5 of the DAC index from the palette register or, with mode control bit 7, from the
  // colour select register; bits 6-7 always from the colour select register.
  int index = attr_[0x10] & 0x80 ? (p & 0x0F) | ((attr_[0x14] & 0x03) << 4) : p & 0x3F;
  index |= (attr_[0x14] & 0x0C) << 4;
  return DacRgb(index);
}

void Vga::SizePicture(Picture& out) const {
  switch (mode_) {
    case 0x13:
    case 0x0D:
      out.width = 320, out.height = 200, out.pixelAspect = 1.0 / 1.2;
      break;
    case 0x0E:
      out.width = 640, out.height = 200, out.pixelAspect = 1.0 / 2.4;
      break;
    case 0x10:
      out.width = 640, out.height = 350, out.pixelAspect = 1.0 / 1.371;
      break;
    default:
      out.width = 720, out.height = 400, out.pixelAspect = 1.0 / 1.35;
      break;
  }
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height);
}

void Vga::Render(Picture& out) const {
  SizePicture(out);
  ComposeSpan(out, 0, out.width * out.height, m_.Frame());
}

void Vga::ComposeSpan(Picture& out, int from, int to, std::int64_t frame) const {
  if (from >= to) return;
  std::uint32_t* dst = out.rgb.data();
  if (!DisplayOn()) {  // the overscan colour, black while the sequencer blanks the screen
    std::fill(dst + from, dst + to, seq_[1] & 0x20 ? 0 : DacRgb(attr_[0x11]));
    return;
  }
  if (TextMode()) {
    ComposeText(out, from, to, frame);
    return;
  }
  if (mode_ == 0x13) {  // the pixel byte is the DAC index
    std::array<std::uint32_t, 256> rgb;
    for (int i = 0; i < 256; ++i) rgb[i] = DacRgb(i);
    // Byte o of the frame lies in plane o mod 4 at o / 4: whole groups of four at once.
    int o = from;
    for (; o < to && (o & 3); ++o) dst[o] = rgb[planes_[o & 3][o >> 2]];
    const std::uint8_t *p0 = planes_[0].data(), *p1 = planes_[1].data(), *p2 = planes_[2].data(),
                       *p3 = planes_[3].data();
    for (; o + 4 <= to; o += 4) {
      const int a = o >> 2;
      dst[o] = rgb[p0[a]];
      dst[o + 1] = rgb[p1[a]];
      dst[o + 2] = rgb[p2[a]];
      dst[o + 3] = rgb[p3[a]];
    }
    for (; o < to; ++o) dst[o] = rgb[planes_[o & 3][o >> 2]];
    return;
  }
  std::array<std::uint32_t, 16> rgb;
  for (int c = 0; c < 16; ++c) rgb[c] = PaletteRgb(c & attr_[0x12]);  // colour plane enable
  // Rows are whole bytes wide, so pixel o lies in byte o / 8 of each plane, at bit 7 - o mod 8.
  for (int o = from; o < to;) {
    const int a = o >> 3;
    const std::uint64_t indices = kSpread[planes_[0][a]] | kSpread[planes_[1][a]] << 1 |
                                  kSpread[planes_[2][a]] << 2 | kSpread[planes_[3][a]] << 3;
    const int last = std::min(to, (a + 1) * 8);
    for (; o < last; ++o) dst[o] = rgb[(indices >> (8 * (o & 7))) & 0x0F];
  }
}

// --- The beam ------------------------------------------------------------------------------------

Vga::BeamAt Vga::BeamAtTime(Ns t) const {
  if (FramesAt(t) > scanFrame_) return {visibleLines_, 0};
  const Ns into = t - FrameStart(scanFrame_);
  if (into <= 0) return {-1, 0};
  // Dots the beam has passed: those that start before t.
  const std::int64_t dots = (into * kDotNsDen + kDotNsNum - 1) / kDotNsNum;
  const int v = static_cast<int>(dots / kDotsPerLine) - firstVisibleLine_;
  if (v < 0) return {-1, 0};
  if (v >= visibleLines_) return {visibleLines_, 0};
  return {v, static_cast<int>(dots % kDotsPerLine)};
}

int Vga::BeamPixel(Ns t) const {
  const int w = scan_.width, h = scan_.height;
  const BeamAt b = BeamAtTime(t);
  if (b.line < 0) return 0;
  if (b.line >= visibleLines_) return w * h;
  const int row = b.line * h / visibleLines_;
  if (row * visibleLines_ / h < b.line) return (row + 1) * w;  // a later scan of the same row
  return row * w + std::min(w, (b.dot * w + kPictureDots - 1) / kPictureDots);
}

void Vga::DrawRepeatedScanBlank(Ns from, Ns to) {
  // The dash of a display-off interval on the first scan of a row is composed as the beam goes;
  // on a later scan of a double-scanned row it would vanish, as the row was composed from its
  // first scan. Draw it on that row, as that scan line shows it.
  const BeamAt a = BeamAtTime(from), b = BeamAtTime(to);
  const int w = scan_.width, h = scan_.height;
  if (a.line < 0 || a.line >= visibleLines_ || b.line != a.line || a.dot >= kPictureDots) return;
  const int row = a.line * h / visibleLines_;
  if (row * visibleLines_ / h == a.line) return;  // a first scan: done already
  const int x0 = (a.dot * w + kPictureDots - 1) / kPictureDots;
  const int x1 = (std::min(b.dot, kPictureDots) * w + kPictureDots - 1) / kPictureDots;
  const std::uint32_t overscan = seq_[1] & 0x20 ? 0 : DacRgb(attr_[0x11]);
  std::fill(scan_.rgb.begin() + row * w + x0, scan_.rgb.begin() + row * w + x1, overscan);
}

Ns Vga::PixelTime(int pixel) const {
  const int w = scan_.width, h = scan_.height;
  if (pixel >= w * h) return kNever;
  const int line = firstVisibleLine_ + pixel / w * visibleLines_ / h;
  const std::int64_t dot = std::int64_t{line} * kDotsPerLine + pixel % w * kPictureDots / w;
  return FrameStart(scanFrame_) + dot * kDotNsNum / kDotNsDen + 1;
}

void Vga::ComposeToBeam() {
  ComposeTo(BeamPixel(m_.Now()));
}

void Vga::ComposeTo(int pixel) {
  if (pixel > scanned_) {
    ComposeSpan(scan_, scanned_, pixel, scanFrame_);
    scanned_ = pixel;
  }
  nextPixelAt_ = PixelTime(scanned_);
}

void Vga::StartScan(std::int64_t frame) {
  scanFrame_ = frame;
  SizePicture(scan_);
  scanned_ = 0;
  nextPixelAt_ = composing_ ? PixelTime(0) : kNever;
}

void Vga::ComposeFrames(bool on) {
  if (on == composing_) return;
  composing_ = on;
  // Turned on in the middle of a frame, the lines already scanned are composed from the state
  // as it is now, at the next change or at the retrace.
  nextPixelAt_ = on ? PixelTime(scanned_) : kNever;
}

void Vga::OnRetraceStart() {
  if (composing_) {
    ComposeTo(scan_.width * scan_.height);
    std::swap(frame_, scan_);
  }
  StartScan(m_.Frame() + 1);
}

void Vga::RestartScanAfterModeSet() {
  // The monitor shows nothing while it takes up the new timing: what the beam passes in this
  // frame before the mode set stays black, the rest shows the new mode.
  SizePicture(scan_);
  std::fill(scan_.rgb.begin(), scan_.rgb.end(), 0);
  scanned_ = composing_ ? BeamPixel(m_.Now()) : 0;
  nextPixelAt_ = composing_ ? PixelTime(scanned_) : kNever;
}

}  // namespace pc
