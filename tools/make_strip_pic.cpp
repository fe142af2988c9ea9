// Draws the animated strip from its text source and writes it as carried data.
//
//   make_strip_pic <out.cpp> <source.txt> [--preview file.png]
//
// The source (assets/strip_pic.txt) gives the picture's size, the shapes of its characters as
// ASCII art and where lines of them stand. Every pixel starts as the logo's cell face, entry
// 60 + (x mod 20); the lettering is bevelled within its own shape: 120 (light) along its upper
// and left edges, 122 (shadow) along its lower and right edges, 121 (face) between. Nothing is
// drawn outside the shapes, so the lettering also reads as a plain silhouette while the logo's
// emblem entries are black. The picture repeats every `period` rows; the preview shows it
// through greys like those of the logo.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/png_lite.h"

namespace {

constexpr int kGlyphRows = 9;
constexpr int kFaceGap = 2;  // pixels between two characters

struct Source {
  int width = 60, period = 90, rows = 200;
  std::map<char, std::vector<std::string>> glyphs;
  struct Place {
    int row;
    std::string text;
  };
  std::vector<Place> places;
};

bool Fail(const std::string& what) {
  std::fprintf(stderr, "make_strip_pic: %s\n", what.c_str());
  return false;
}

bool Parse(const std::string& path, Source& src) {
  std::ifstream in(path);
  if (!in) return Fail("cannot read " + path);
  std::string line;
  int lineNo = 0;
  auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "width") {
      words >> src.width;
    } else if (key == "period") {
      words >> src.period;
    } else if (key == "rows") {
      words >> src.rows;
    } else if (key == "place") {
      Source::Place p{};
      words >> p.row;
      std::getline(words >> std::ws, p.text);
      src.places.push_back(p);
    } else if (key == "glyph") {
      std::string c;
      words >> c;
      if (c.size() != 1) return Fail(where() + "glyph takes one character");
      std::vector<std::string> art;
      for (int r = 0; r < kGlyphRows; ++r) {
        ++lineNo;
        if (!std::getline(in, line)) return Fail(where() + "glyph " + c + " ends early");
        if (!art.empty() && line.size() != art[0].size())
          return Fail(where() + "glyph " + c + " rows differ in width");
        if (line.find_first_not_of("#.") != std::string::npos)
          return Fail(where() + "glyph rows use only '#' and '.'");
        art.push_back(line);
      }
      src.glyphs[c[0]] = art;
    } else {
      return Fail(where() + "unknown line '" + key + "'");
    }
  }
  return true;
}

// The faces of one period of the picture.
bool DrawFaces(const Source& src, std::vector<std::vector<bool>>& face) {
  face.assign(static_cast<std::size_t>(src.period), std::vector<bool>(src.width, false));
  for (const auto& p : src.places) {
    int width = -kFaceGap;
    for (char c : p.text) {
      auto g = src.glyphs.find(c);
      if (g == src.glyphs.end()) return Fail(std::string("no glyph for '") + c + "'");
      width += static_cast<int>(g->second[0].size()) + kFaceGap;
    }
    int x0 = (src.width - width) / 2;
    if (x0 < 0) return Fail("line '" + p.text + "' is too wide by " + std::to_string(-x0));
    for (char c : p.text) {
      const auto& art = src.glyphs.at(c);
      for (int r = 0; r < kGlyphRows; ++r)
        for (std::size_t i = 0; i < art[r].size(); ++i)
          if (art[r][i] == '#')
            face[static_cast<std::size_t>((p.row + r) % src.period)][x0 + i] = true;
      x0 += static_cast<int>(art[0].size()) + kFaceGap;
    }
  }
  return true;
}

std::vector<std::uint8_t> Render(const Source& src, const std::vector<std::vector<bool>>& face) {
  std::vector<std::uint8_t> pic(static_cast<std::size_t>(src.width * src.rows));
  auto at = [&](int x, int y) {
    if (x < 0 || x >= src.width) return false;
    return static_cast<bool>(
        face[static_cast<std::size_t>(((y % src.period) + src.period) % src.period)][x]);
  };
  for (int y = 0; y < src.rows; ++y)
    for (int x = 0; x < src.width; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(60 + x % 20);
      if (at(x, y)) {
        if (!at(x, y - 1) || !at(x - 1, y))
          v = 120;  // an upper or left edge of the lettering: lit
        else if (!at(x, y + 1) || !at(x + 1, y))
          v = 122;  // a lower or right edge: in shadow
        else
          v = 121;  // the face between
      }
      pic[static_cast<std::size_t>(y * src.width + x)] = v;
    }
  return pic;
}

// Greys like those the logo fades in to: the cell face dark at its left edge, light at its right.
std::uint32_t PreviewGrey(std::uint8_t entry) {
  int level = 44;
  if (entry == 60 || entry == 61 || entry == 122) level = 32;
  if (entry == 78 || entry == 79 || entry == 120) level = 56;
  auto c = static_cast<std::uint32_t>(level * 255 / 63);
  return c << 16 | c << 8 | c;
}

bool WritePreview(const std::string& path, const Source& src,
                  const std::vector<std::uint8_t>& pic) {
  constexpr int kScale = 4;
  int w = src.width * kScale, h = src.rows * kScale;
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgb[static_cast<std::size_t>(y * w + x)] =
          PreviewGrey(pic[static_cast<std::size_t>((y / kScale) * src.width + x / kScale)]);
  return pnglite::Write(path, w, h, rgb) || Fail("cannot write " + path);
}

bool WriteCpp(const std::string& path, const std::vector<std::uint8_t>& pic, std::size_t width) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return Fail("cannot write " + path);
  std::fprintf(f, "// Generated by make_strip_pic from assets/strip_pic.txt. Do not edit.\n");
  std::fprintf(f, "#include \"assets/strip_pic.h\"\n\nconst std::uint8_t kStripPic[%zu] = {\n",
               pic.size());
  for (std::size_t i = 0; i < pic.size(); ++i)
    std::fprintf(f, "%s%u,%s", i % width == 0 ? "    " : "", pic[i],
                 i % width == width - 1 ? "\n" : "");
  std::fprintf(f, "};\n");
  return std::fclose(f) == 0 || Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_strip_pic <out.cpp> <source.txt> [--preview file.png]\n");
    return 2;
  }
  Source src;
  std::vector<std::vector<bool>> face;
  if (!Parse(argv[2], src) || !DrawFaces(src, face)) return 1;
  if (src.width * src.rows != 12000) return Fail("the strip must be 12000 bytes"), 1;
  std::vector<std::uint8_t> pic = Render(src, face);
  for (int i = 3; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--preview" && !WritePreview(argv[i + 1], src, pic)) return 1;
  return WriteCpp(argv[1], pic, static_cast<std::size_t>(src.width)) ? 0 : 1;
}
