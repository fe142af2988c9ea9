// make_column_font <out.cpp> <column_font.txt>
//
// Turns the ASCII-art column font into the carried ColumnFont block and checks it on the way.
//
// Source: one block per glyph, codes 32 to 122 in order. A block is a header line
// "glyph <code> <char>" and 16 rows, top row first, each exactly as wide as the glyph, "#" for
// ink and "." for none. Lines starting with ";" and empty lines between blocks are ignored.
//
// Block: 91 little-endian words of GlyphIndex (byte offset of each record within the block),
// then the records in code order: width W, then W column masks, bit 15 = top row.
//
// Checks, each failing the build with the glyph named: the fixed width of every code; blank
// glyphs (the blank, "@", codes 91-96) wholly empty; every other glyph inked in its first and
// last column; capitals, digits and ascender letters from row 0, the other small letters from
// row 4; bottom at the baseline row 13, except the descenders g j p q y J Q (row 15) and the
// digits 3, 9 (row 14) and 5 (row 15).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assets/column_font_widths.h"
#include "tools/carried_source.h"

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 122;
constexpr int kGlyphs = kLast - kFirst + 1;
constexpr int kRows = 16;
constexpr int kBlockBytes = 1784;

// The fixed width of every glyph, codes 32 to 122.
constexpr const int* kWidth = column_font::kWidths;
static_assert(std::size(column_font::kWidths) == kGlyphs);

struct Glyph {
  int Line = 0;  // source line of the header
  std::vector<std::string> Rows;
};

std::string Name(int code) {
  std::string s = "glyph " + std::to_string(code);
  if (code == ' ') return s + " (blank)";
  return s + " '" + static_cast<char>(code) + "'";
}

bool IsBlankGlyph(int code) {
  return code == ' ' || code == '@' || (code >= 91 && code <= 96);
}

bool StrChr(const char* set, int c) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// Expected top and bottom ink rows, or -1 where the glyph's rows are free.
void ExpectedRows(int code, int& top, int& bottom, bool& topBelow4) {
  top = -1;
  bottom = -1;
  topBelow4 = false;
  if (code >= 'A' && code <= 'Z') {
    top = 0;
    bottom = (code == 'J' || code == 'Q') ? 15 : 13;
  } else if (code >= '0' && code <= '9') {
    top = 0;
    bottom = (code == '3' || code == '9') ? 14 : code == '5' ? 15 : 13;
  } else if (code >= 'a' && code <= 'z') {
    bottom = StrChr("gjpqy", code) ? 15 : 13;
    if (StrChr("bdfhkl", code))
      top = 0;
    else if (StrChr("ijt", code))
      topBelow4 = true;  // a dot or a short ascender above the small letters
    else
      top = 4;
  }
}

int Fail(const std::string& file, int line, int code, const std::string& what) {
  std::cerr << file << ":" << line << ": error: " << Name(code) << ": " << what << "\n";
  return 1;
}

int Check(const std::string& file, int code, const Glyph& g) {
  const int w = kWidth[code - kFirst];
  for (int r = 0; r < kRows; ++r) {
    const std::string& row = g.Rows[r];
    if (static_cast<int>(row.size()) != w)
      return Fail(file, g.Line + 1 + r, code,
                  "row " + std::to_string(r) + " is " + std::to_string(row.size()) +
                      " wide, the glyph must be " + std::to_string(w) + " wide");
    for (char c : row)
      if (c != '#' && c != '.')
        return Fail(
            file, g.Line + 1 + r, code,
            "row " + std::to_string(r) + " holds '" + c + "', only '#' and '.' are allowed");
  }
  int top = -1, bottom = -1;
  bool left = false, right = false;
  for (int r = 0; r < kRows; ++r) {
    if (g.Rows[r].find('#') == std::string::npos) continue;
    if (top < 0) top = r;
    bottom = r;
    left = left || g.Rows[r].front() == '#';
    right = right || g.Rows[r].back() == '#';
  }
  if (IsBlankGlyph(code)) {
    if (top >= 0) return Fail(file, g.Line, code, "a blank glyph must have no ink");
    return 0;
  }
  if (top < 0) return Fail(file, g.Line, code, "has no ink");
  if (!left) return Fail(file, g.Line, code, "its left column is empty");
  if (!right) return Fail(file, g.Line, code, "its right column is empty");
  int wantTop, wantBottom;
  bool topBelow4;
  ExpectedRows(code, wantTop, wantBottom, topBelow4);
  if (wantTop >= 0 && top != wantTop)
    return Fail(
        file, g.Line, code,
        "starts at row " + std::to_string(top) + ", must start at row " + std::to_string(wantTop));
  if (topBelow4 && top >= 4)
    return Fail(file, g.Line, code,
                "starts at row " + std::to_string(top) + ", must reach above row 4");
  if (wantBottom >= 0 && bottom != wantBottom)
    return Fail(file, g.Line, code,
                "ends at row " + std::to_string(bottom) + ", must end at row " +
                    std::to_string(wantBottom));
  return 0;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_column_font <out.cpp> <column_font.txt>\n";
    return 2;
  }
  const std::string file = argv[2];
  std::ifstream in;
  if (!carried::OpenSource(file, in)) return 1;
  std::vector<Glyph> glyphs;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool inBlock = !glyphs.empty() && static_cast<int>(glyphs.back().Rows.size()) < kRows;
    if (inBlock) {
      glyphs.back().Rows.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    std::istringstream h(line);
    std::string word, ch;
    int code = -1;
    h >> word >> code >> ch;
    const int expected = kFirst + static_cast<int>(glyphs.size());
    if (word != "glyph" || code < 0) {
      std::cerr << file << ":" << lineNo << ": error: expected \"glyph <code> <char>\"\n";
      return 1;
    }
    if (code != expected)
      return Fail(
          file, lineNo, expected,
          "missing here (found code " + std::to_string(code) + "; glyphs must come in code order)");
    if (ch.size() == 1 && ch[0] != code)
      return Fail(file, lineNo, code, "header names '" + ch + "', which is another code");
    glyphs.push_back(Glyph{lineNo, {}});
    if (code > kLast) break;
  }
  if (glyphs.size() != kGlyphs || glyphs.back().Rows.size() != kRows) {
    const int code = kFirst + static_cast<int>(glyphs.size()) - (glyphs.empty() ? 0 : 1);
    return Fail(file, lineNo, code, "the file ends before all 91 glyphs have their 16 rows");
  }
  for (int i = 0; i < kGlyphs; ++i)
    if (Check(file, kFirst + i, glyphs[i])) return 1;

  std::vector<std::uint8_t> block;
  std::vector<std::uint8_t> records;
  for (int i = 0; i < kGlyphs; ++i) {
    Put16(block, static_cast<unsigned>(2 * kGlyphs + records.size()));
    const int w = kWidth[i];
    Put16(records, static_cast<unsigned>(w));
    for (int x = 0; x < w; ++x) {
      unsigned mask = 0;
      for (int r = 0; r < kRows; ++r)
        if (glyphs[i].Rows[r][x] == '#') mask |= 0x8000u >> r;
      Put16(records, mask);
    }
  }
  block.insert(block.end(), records.begin(), records.end());
  if (block.size() != kBlockBytes) {
    std::cerr << file << ": error: the font block is " << block.size() << " bytes, must be "
              << kBlockBytes << "\n";
    return 1;
  }
  return carried::WriteByteArrayStatus(argv[1],
                                       "Generated by make_column_font from assets/column_font.txt.",
                                       "warp/column_font.h", "ColumnFont", block);
}
