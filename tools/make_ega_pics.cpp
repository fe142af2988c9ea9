// Draws the intro's two 16-colour pictures from their scripts and writes them as carried data:
//   make_ega_pics <out.cpp> <picture-a script> <picture-b script> [--preview <dir>]
//
// Picture A (mode 0Dh, 320x200) is stored as four planes of 8000 bytes; picture B (mode 0Eh,
// 640x200) as two bit planes of 16000 bytes, the first shown in planes 0 and 3 (colour 9), the
// second in planes 1 and 2 (plus 6), so B can only hold colours 0, 6, 9 and 15.
//
// A script is a list of drawing commands, one a line, painted in order ('#' starts a comment):
//   canvas W H ASPECT        picture size; ASPECT = height of a pixel over its width. Drawing
//                            coordinates are in square units: x as pixels, y as pixels * ASPECT.
//   colours C...             the colours the picture may use (checked when it is written)
//   place X,Y ANGLE SCALE    later shapes: scaled, turned by ANGLE degrees, moved to X,Y
//   pen W                    outline width of the o-shapes below (outline in colour 0)
//   pattern solid|checker    later shapes paint every pixel, or every other one (shading)
//   clear C
//   rect C X0,Y0 X1,Y1       filled rectangle (corners inclusive, in drawing units)
//   poly C P...              filled polygon; opoly: with an outline
//   blob C P...              filled closed smooth curve through the points; oblob: outlined
//   stroke C W P...          open polyline W wide; curve: the smooth curve through the points
//   capsule C R P1 P2        a segment R thick on each side with round ends; ocapsule: outlined
//   ellipse C CX,CY RX,RY    filled ellipse; oellipse: outlined
//   text C X,Y "..."         8x8 ROM font, X and Y in pixels of the picture (unplaced)
//   ptext C X,Y SIZE "..."   8x8 ROM font placed like the shapes, SIZE units a font pixel
//   hline C X0 X1 Y          one row of pixels, X0..X1 inclusive (pixels, unplaced)
//   vline C X Y0 Y1          one column of pixels (pixels, unplaced)
//   box C X0,Y0 X1,Y1        filled rectangle in pixels, unplaced
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/rom_fonts.h"
#include "tools/png_lite.h"

namespace {

struct Pt {
  double x = 0, y = 0;
};

struct Canvas {
  int w = 320, h = 200;
  double aspect = 1.0;
  std::vector<int> pix;
  std::set<int> allowed;
  // Current placement of shapes.
  double tx = 0, ty = 0, angle = 0, scale = 1;
  double pen = 1.5;
  bool checker = false;

  Pt Place(Pt p) const {
    double c = std::cos(angle), s = std::sin(angle);
    return {tx + scale * (c * p.x - s * p.y), ty + scale * (s * p.x + c * p.y)};
  }
  Pt Unplace(Pt q) const {
    double c = std::cos(angle), s = std::sin(angle);
    double x = (q.x - tx) / scale, y = (q.y - ty) / scale;
    return {c * x + s * y, -s * x + c * y};
  }
  void Set(int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < w && y < h) pix[y * w + x] = c;
  }
  // Paints every pixel whose centre, in local drawing units, is inside; the bounds (local
  // units) limit the search.
  void Paint(int c, Pt lo, Pt hi, const std::function<bool(Pt)>& inside) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (Pt corner : {lo, hi, Pt{lo.x, hi.y}, Pt{hi.x, lo.y}}) {
      Pt q = Place(corner);
      x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    int px0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int px1 = std::min(w - 1, static_cast<int>(std::ceil(x1)) + 1);
    int py0 = std::max(0, static_cast<int>(std::floor(y0 / aspect)) - 1);
    int py1 = std::min(h - 1, static_cast<int>(std::ceil(y1 / aspect)) + 1);
    for (int py = py0; py <= py1; ++py)
      for (int px = px0; px <= px1; ++px)
        if ((!checker || (px + py) % 2 == 0) && inside(Unplace({px + 0.5, (py + 0.5) * aspect})))
          pix[py * w + px] = c;
  }
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "make_ega_pics: %s: %s\n", where.c_str(), what.c_str());
  std::exit(1);
}

double SegmentDistance(Pt p, Pt a, Pt b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

bool InPolygon(Pt p, const std::vector<Pt>& poly) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt& a = poly[i];
    const Pt& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

double PolylineDistance(Pt p, const std::vector<Pt>& pts, bool closed) {
  double d = 1e9;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    d = std::min(d, SegmentDistance(p, pts[i], pts[i + 1]));
  if (closed && pts.size() > 2) d = std::min(d, SegmentDistance(p, pts.back(), pts.front()));
  return d;
}

// Catmull-Rom curve through the points, 12 steps a span.
std::vector<Pt> Smooth(const std::vector<Pt>& pts, bool closed) {
  std::vector<Pt> out;
  const int n = static_cast<int>(pts.size());
  auto at = [&](int i) {
    if (closed) return pts[((i % n) + n) % n];
    return pts[std::clamp(i, 0, n - 1)];
  };
  const int spans = closed ? n : n - 1;
  for (int i = 0; i < spans; ++i) {
    Pt p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    for (int k = 0; k < 12; ++k) {
      double t = k / 12.0, t2 = t * t, t3 = t2 * t;
      auto f = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                      (-a + 3 * b - 3 * c + d) * t3);
      };
      out.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)});
    }
  }
  if (!closed) out.push_back(pts.back());
  return out;
}

void Bounds(const std::vector<Pt>& pts, double grow, Pt& lo, Pt& hi) {
  lo = {1e9, 1e9};
  hi = {-1e9, -1e9};
  for (Pt p : pts) {
    lo.x = std::min(lo.x, p.x - grow), lo.y = std::min(lo.y, p.y - grow);
    hi.x = std::max(hi.x, p.x + grow), hi.y = std::max(hi.y, p.y + grow);
  }
}

void FillShape(Canvas& cv, int c, const std::vector<Pt>& poly, bool outlined) {
  Pt lo, hi;
  Bounds(poly, cv.pen + 1, lo, hi);
  cv.Paint(c, lo, hi, [&](Pt p) { return InPolygon(p, poly); });
  if (outlined) {
    double half = cv.pen / 2;
    cv.Paint(0, lo, hi, [&](Pt p) { return PolylineDistance(p, poly, true) <= half; });
  }
}

void Stroke(Canvas& cv, int c, double width, const std::vector<Pt>& pts) {
  Pt lo, hi;
  Bounds(pts, width + 1, lo, hi);
  cv.Paint(c, lo, hi, [&](Pt p) { return PolylineDistance(p, pts, false) <= width / 2; });
}

void Capsule(Canvas& cv, int c, double r, Pt a, Pt b) {
  Pt lo, hi;
  Bounds({a, b}, r + 1, lo, hi);
  cv.Paint(c, lo, hi, [&](Pt p) { return SegmentDistance(p, a, b) <= r; });
}

void Ellipse(Canvas& cv, int c, Pt m, Pt r) {
  cv.Paint(c, {m.x - r.x - 1, m.y - r.y - 1}, {m.x + r.x + 1, m.y + r.y + 1}, [&](Pt p) {
    double u = (p.x - m.x) / r.x, v = (p.y - m.y) / r.y;
    return u * u + v * v <= 1.0;
  });
}

void Text(Canvas& cv, int c, int x, int y, const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint8_t* glyph = &pc::kRomFont8x8[static_cast<unsigned char>(s[i]) * 8];
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (glyph[r] & (0x80 >> b)) cv.Set(x + static_cast<int>(i) * 8 + b, y + r, c);
  }
}

// --- The script -----------------------------------------------------------------------------

struct Line {
  std::string where;
  std::istringstream in;
};

int Colour(Line& l) {
  int c = -1;
  if (!(l.in >> c) || c < 0 || c > 15) Fail(l.where, "expected a colour 0..15");
  return c;
}

double Number(Line& l) {
  double v = 0;
  if (!(l.in >> v)) Fail(l.where, "expected a number");
  return v;
}

Pt Point(const std::string& where, const std::string& tok) {
  Pt p;
  char comma = 0;
  std::istringstream s(tok);
  if (!(s >> p.x >> comma >> p.y) || comma != ',') Fail(where, "expected X,Y, got '" + tok + "'");
  return p;
}

Pt OnePoint(Line& l) {
  std::string tok;
  if (!(l.in >> tok)) Fail(l.where, "expected X,Y");
  return Point(l.where, tok);
}

std::vector<Pt> Points(Line& l, std::size_t atLeast) {
  std::vector<Pt> pts;
  std::string tok;
  while (l.in >> tok) pts.push_back(Point(l.where, tok));
  if (pts.size() < atLeast) Fail(l.where, "too few points");
  return pts;
}

std::string Quoted(Line& l) {
  std::string rest;
  std::getline(l.in, rest);
  auto a = rest.find('"'), b = rest.rfind('"');
  if (a == std::string::npos || b == a) Fail(l.where, "expected a quoted text");
  return rest.substr(a + 1, b - a - 1);
}

Canvas Draw(const std::string& path) {
  std::ifstream file(path);
  if (!file) Fail(path, "cannot open");
  Canvas cv;
  cv.pix.assign(static_cast<std::size_t>(cv.w * cv.h), 0);
  std::string text;
  int number = 0;
  while (std::getline(file, text)) {
    ++number;
    if (auto hash = text.find('#'); hash != std::string::npos && text.find('"') > hash)
      text.erase(hash);
    Line l{path + ":" + std::to_string(number), std::istringstream(text)};
    std::string cmd;
    if (!(l.in >> cmd)) continue;
    if (cmd == "canvas") {
      cv.w = static_cast<int>(Number(l));
      cv.h = static_cast<int>(Number(l));
      cv.aspect = Number(l);
      cv.pix.assign(static_cast<std::size_t>(cv.w * cv.h), 0);
    } else if (cmd == "colours") {
      int c;
      while (l.in >> c) cv.allowed.insert(c);
    } else if (cmd == "place") {
      Pt p = OnePoint(l);
      cv.tx = p.x, cv.ty = p.y;
      cv.angle = Number(l) * 3.14159265358979 / 180.0;
      cv.scale = Number(l);
    } else if (cmd == "pen") {
      cv.pen = Number(l);
    } else if (cmd == "pattern") {
      std::string kind;
      l.in >> kind;
      if (kind != "solid" && kind != "checker") Fail(l.where, "pattern is solid or checker");
      cv.checker = kind == "checker";
    } else if (cmd == "clear") {
      int c = Colour(l);
      std::fill(cv.pix.begin(), cv.pix.end(), c);
    } else if (cmd == "rect") {
      int c = Colour(l);
      Pt a = OnePoint(l), b = OnePoint(l);
      cv.Paint(c, a, b, [&](Pt p) { return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y; });
    } else if (cmd == "poly" || cmd == "opoly") {
      int c = Colour(l);
      FillShape(cv, c, Points(l, 3), cmd[0] == 'o');
    } else if (cmd == "blob" || cmd == "oblob") {
      int c = Colour(l);
      FillShape(cv, c, Smooth(Points(l, 3), true), cmd[0] == 'o');
    } else if (cmd == "stroke" || cmd == "curve") {
      int c = Colour(l);
      double width = Number(l);
      auto pts = Points(l, 2);
      Stroke(cv, c, width, cmd == "curve" ? Smooth(pts, false) : pts);
    } else if (cmd == "capsule" || cmd == "ocapsule") {
      int c = Colour(l);
      double r = Number(l);
      Pt a = OnePoint(l), b = OnePoint(l);
      if (cmd[0] == 'o') Capsule(cv, 0, r + cv.pen, a, b);
      Capsule(cv, c, r, a, b);
    } else if (cmd == "ellipse" || cmd == "oellipse") {
      int c = Colour(l);
      Pt m = OnePoint(l), r = OnePoint(l);
      if (cmd[0] == 'o') Ellipse(cv, 0, m, {r.x + cv.pen, r.y + cv.pen});
      Ellipse(cv, c, m, r);
    } else if (cmd == "text") {
      int c = Colour(l);
      Pt p = OnePoint(l);
      Text(cv, c, static_cast<int>(p.x), static_cast<int>(p.y), Quoted(l));
    } else if (cmd == "ptext") {
      int c = Colour(l);
      Pt p = OnePoint(l);
      double size = Number(l);
      std::string str = Quoted(l);
      for (std::size_t i = 0; i < str.size(); ++i) {
        const std::uint8_t* glyph = &pc::kRomFont8x8[static_cast<unsigned char>(str[i]) * 8];
        for (int r = 0; r < 8; ++r)
          for (int b = 0; b < 8; ++b) {
            if (!(glyph[r] & (0x80 >> b))) continue;
            Pt a{p.x + (static_cast<double>(i) * 8 + b) * size, p.y + r * size};
            Pt z{a.x + size, a.y + size};
            cv.Paint(c, a, z,
                     [&](Pt q) { return q.x >= a.x && q.x < z.x && q.y >= a.y && q.y < z.y; });
          }
      }
    } else if (cmd == "hline") {
      int c = Colour(l);
      int x0 = static_cast<int>(Number(l)), x1 = static_cast<int>(Number(l));
      int y = static_cast<int>(Number(l));
      for (int x = x0; x <= x1; ++x) cv.Set(x, y, c);
    } else if (cmd == "vline") {
      int c = Colour(l);
      int x = static_cast<int>(Number(l));
      int y0 = static_cast<int>(Number(l)), y1 = static_cast<int>(Number(l));
      for (int y = y0; y <= y1; ++y) cv.Set(x, y, c);
    } else if (cmd == "box") {
      int c = Colour(l);
      Pt a = OnePoint(l), b = OnePoint(l);
      for (int y = static_cast<int>(a.y); y <= static_cast<int>(b.y); ++y)
        for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x); ++x) cv.Set(x, y, c);
    } else {
      Fail(l.where, "unknown command '" + cmd + "'");
    }
  }
  for (int c : cv.pix)
    if (!cv.allowed.empty() && !cv.allowed.count(c))
      Fail(path, "colour " + std::to_string(c) + " is not one the picture may use");
  return cv;
}

// --- Output -----------------------------------------------------------------------------------

// Planes of bit plane k: bit (c >> k) & 1, eight pixels a byte, bit 7 leftmost.
std::vector<std::uint8_t> BitPlane(const Canvas& cv, const std::function<bool(int)>& on) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(cv.w / 8 * cv.h), 0);
  for (int y = 0; y < cv.h; ++y)
    for (int x = 0; x < cv.w; ++x)
      if (on(cv.pix[y * cv.w + x]))
        out[y * (cv.w / 8) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return out;
}

void WriteArray(std::FILE* f, const char* name, const std::vector<std::uint8_t>& data) {
  std::fprintf(f, "const std::uint8_t %s[%zu] = {\n", name, data.size());
  for (std::size_t i = 0; i < data.size(); ++i)
    std::fprintf(f, "%s0x%02X,%s", i % 16 == 0 ? "    " : "", data[i], i % 16 == 15 ? "\n" : "");
  std::fprintf(f, "};\n");
}

// The modes' default 16-colour palettes (mode 0Dh and 0Eh show the same sixteen colours).
constexpr std::uint32_t kPreviewPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void Preview(const Canvas& cv, const std::string& path) {
  // 640x480, as a 4:3 monitor shows the picture.
  const int outW = 640, outH = 480;
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(outW * outH));
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x)
      rgb[y * outW + x] = kPreviewPalette[cv.pix[(y * cv.h / outH) * cv.w + x * cv.w / outW]];
  if (!pnglite::Write(path, outW, outH, rgb)) Fail(path, "cannot write the preview");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: make_ega_pics OUT.cpp PICTURE-A PICTURE-B [--preview DIR]\n");
    return 2;
  }
  Canvas a = Draw(argv[2]);
  Canvas b = Draw(argv[3]);
  if (a.w != 320 || a.h != 200) Fail(argv[2], "picture A must be 320x200");
  if (b.w != 640 || b.h != 200) Fail(argv[3], "picture B must be 640x200");
  for (int c : b.pix)
    if (c != 0 && c != 6 && c != 9 && c != 15) Fail(argv[3], "picture B holds only 0, 6, 9, 15");

  std::vector<std::uint8_t> picA;
  for (int k = 0; k < 4; ++k) {
    auto plane = BitPlane(a, [k](int c) { return ((c >> k) & 1) != 0; });
    picA.insert(picA.end(), plane.begin(), plane.end());
  }
  std::vector<std::uint8_t> picB = BitPlane(b, [](int c) { return c == 9 || c == 15; });
  auto second = BitPlane(b, [](int c) { return c == 6 || c == 15; });
  picB.insert(picB.end(), second.begin(), second.end());

  std::FILE* f = std::fopen(argv[1], "w");
  if (!f) Fail(argv[1], "cannot write");
  std::fprintf(f, "// Generated by tools/make_ega_pics.cpp from %s and %s; do not edit.\n", argv[2],
               argv[3]);
  std::fprintf(f, "#include \"assets/ega_pics.h\"\n\n");
  WriteArray(f, "kEgaPicA", picA);
  WriteArray(f, "kEgaPicB", picB);
  std::fclose(f);

  if (argc == 6) {
    Preview(a, std::string(argv[5]) + "/ega_pic_a_proof.png");
    Preview(b, std::string(argv[5]) + "/ega_pic_b_proof.png");
  }
  return 0;
}
