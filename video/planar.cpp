#include "video/planar.h"

#include "pc/pc.h"

using namespace pc;

// Graphics controller (3CEh index, 3CFh data), written as one 16-bit OUT, index in the low byte:
//   00h set/reset   01h enable set/reset   03h function select   05h mode   08h bit mask

namespace {

constexpr int kRowBytes = 80;

void GraphicsReg(std::uint8_t Index, std::uint8_t Value) {
  OutpW(0x3CE, static_cast<std::uint16_t>((Value << 8) | Index));  // graphics controller
}

// One read-modify-write of a byte: the read loads the latches; with set/reset enabled on all
// planes the data byte of the write is ignored.
void Touch(int Offset) {
  const auto At = static_cast<std::uint16_t>(Offset);
  PeekA000(At);
  PokeA000(At, 0xFF);
}

// Bit mask := Mask, then one read-modify-write.
void TouchMasked(int Offset, std::uint8_t Mask) {
  GraphicsReg(0x08, Mask);  // bit mask
  Touch(Offset);
}

std::uint8_t RotateRight(std::uint8_t Bit) {
  return Bit == 0x01 ? std::uint8_t{0x80} : static_cast<std::uint8_t>(Bit >> 1);
}

void VerticalLine(int X, int Y1, int Y2) {
  int Top = Y1 < Y2 ? Y1 : Y2;
  int Count = (Y1 < Y2 ? Y2 - Y1 : Y1 - Y2) + 1;
  int Offset = Top * kRowBytes + X / 8;
  GraphicsReg(0x08, static_cast<std::uint8_t>(0x80 >> (X % 8)));  // bit mask, once
  for (; Count > 0; --Count, Offset += kRowBytes) Touch(Offset);
}

// X1 < X2 on row Y: whole bytes with bit mask FFh, partial bytes at the ends.
void HorizontalLine(int X1, int X2, int Y) {
  const auto LeftMask = static_cast<std::uint8_t>(0xFF >> (X1 % 8));
  const auto RightMask = static_cast<std::uint8_t>(0xFF << (7 - X2 % 8));
  int N = X2 / 8 - X1 / 8;
  int Offset = Y * kRowBytes + X1 / 8;
  if (LeftMask == 0xFF) {
    GraphicsReg(0x08, 0xFF);  // bit mask: whole bytes
    for (; N > 0; --N) Touch(Offset++);
    TouchMasked(Offset, RightMask);
  } else if (N == 0) {
    TouchMasked(Offset, static_cast<std::uint8_t>(LeftMask & RightMask));
  } else {
    TouchMasked(Offset++, LeftMask);
    GraphicsReg(0x08, 0xFF);  // bit mask: whole bytes
    for (--N; N > 0; --N) Touch(Offset++);
    TouchMasked(Offset, RightMask);
  }
}

// The body shared by DrawLine and XorLine; set/reset and the function are already programmed.
void LineBody(int X1, int Y1, int X2, int Y2) {
  int Dx = X2 - X1;
  if (Dx == 0) {
    VerticalLine(X1, Y1, Y2);
    return;
  }
  if (Dx < 0) {  // always run from left to right
    Dx = -Dx;
    int T = X1;
    X1 = X2;
    X2 = T;
    T = Y1;
    Y1 = Y2;
    Y2 = T;
  }
  int Dy = Y2 - Y1;
  if (Dy == 0) {
    HorizontalLine(X1, X2, Y1);
    return;
  }
  int RowStep = kRowBytes;
  if (Dy < 0) {
    Dy = -Dy;
    RowStep = -kRowBytes;
  }
  const bool YMajor = Dy > Dx;
  const int Major = YMajor ? Dy : Dx;
  const int Minor = YMajor ? Dx : Dy;
  const int StayInc = 2 * Minor;
  const int StepInc = 2 * Minor - 2 * Major;
  int Error = 2 * Minor - Major;
  int Offset = Y1 * kRowBytes + X1 / 8;
  auto Bit = static_cast<std::uint8_t>(0x80 >> (X1 % 8));

  if (YMajor) {
    for (int Count = Major + 1; Count > 0; --Count) {
      TouchMasked(Offset, Bit);
      Offset += RowStep;
      if (Error < 0) {
        Error += StayInc;
      } else {
        Error += StepInc;
        Bit = RotateRight(Bit);
        if (Bit == 0x80) ++Offset;  // wrapped: the next pixel lies in the next byte
      }
    }
    return;
  }

  // X-major: the pixels that share a byte and a row are gathered into one mask and written
  // with one read-modify-write.
  std::uint8_t Gathered = Bit;
  for (int Count = Major + 1; Count > 0; --Count) {
    Gathered |= Bit;
    Bit = RotateRight(Bit);
    if (Bit == 0x80) {  // the byte is full: write it and go on in the next one
      TouchMasked(Offset, Gathered);
      ++Offset;
      if (Error < 0) {
        Error += StayInc;
      } else {
        Error += StepInc;
        Offset += RowStep;
      }
      Gathered = Bit;
    } else if (Error < 0) {  // the next pixel stays on this row, in this byte
      Error += StayInc;
      if (Count == 1) TouchMasked(Offset, Gathered);
    } else {  // the next pixel steps to the next row
      Error += StepInc;
      TouchMasked(Offset, Gathered);
      Offset += RowStep;
      Gathered = Bit;
    }
  }
}

void RestoreDefaults() {
  OutpW(0x3CE, 0x0000);  // set/reset := 00h
  OutpW(0x3CE, 0x0001);  // enable set/reset := 00h
  OutpW(0x3CE, 0x0003);  // function select := replace
  OutpW(0x3CE, 0xFF08);  // bit mask := FFh
}

}  // namespace

void PutPixel(std::int16_t X, std::int16_t Y, std::uint8_t Colour) {
  const auto Offset = static_cast<std::uint16_t>(Y * kRowBytes + X / 8);
  GraphicsReg(0x08, static_cast<std::uint8_t>(0x80 >> (X % 8)));  // bit mask: the pixel
  OutpW(0x3CE, 0x0205);  // mode: write mode 2, plane k takes bit k of the CPU byte
  OutpW(0x3CE, 0x0003);  // function select: replace, no rotation
  PeekA000(Offset);      // load the latches
  PokeA000(Offset, Colour);
  OutpW(0x3CE, 0xFF08);  // bit mask := FFh
  OutpW(0x3CE, 0x0005);  // mode: write mode 0
  OutpW(0x3CE, 0x0003);  // function select: replace
}

void DrawLine(std::int16_t X1, std::int16_t Y1, std::int16_t X2, std::int16_t Y2,
              std::uint8_t Colour) {
  GraphicsReg(0x00, Colour);  // set/reset: the colour
  OutpW(0x3CE, 0x0F01);       // enable set/reset on all four planes
  OutpW(0x3CE, 0x0003);       // function select: replace
  LineBody(X1, Y1, X2, Y2);
  RestoreDefaults();
}

void XorLine(std::int16_t X1, std::int16_t Y1, std::int16_t X2, std::int16_t Y2,
             std::uint8_t Colour) {
  GraphicsReg(0x00, Colour);  // set/reset: the colour
  OutpW(0x3CE, 0x0F01);       // enable set/reset on all four planes
  OutpW(0x3CE, 0x1803);       // function select: exclusive or with the latches
  LineBody(X1, Y1, X2, Y2);
  RestoreDefaults();
}
