#include "warp/column_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/outputs/png_file.h"
#include "pc/vga.h"
#include "assets/column_font_widths.h"
#include "warp/scroll_texts.h"

namespace {

constexpr const int* kWidths = column_font::kWidths;

bool Ink(const std::uint8_t* record, int column, int row) {
  return (GlyphMask(record, column) >> (15 - row)) & 1;
}

struct InkBox {
  int Top = -1, Bottom = -1;
  bool LeftInked = false, RightInked = false;
};

InkBox Measure(int code) {
  const std::uint8_t* rec = GlyphRecord(ColumnFont, code);
  const int w = GlyphWidth(rec);
  InkBox box;
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < w; ++x) {
      if (!Ink(rec, x, row)) continue;
      if (box.Top < 0) box.Top = row;
      box.Bottom = row;
      box.LeftInked = box.LeftInked || x == 0;
      box.RightInked = box.RightInked || x == w - 1;
    }
  return box;
}

std::string Label(int code) {
  return "code " + std::to_string(code) + " '" + char(code) + "'";
}

TEST(ColumnFont, BlockIsIndexThenRecordsBackToBackInCodeOrder) {
  ASSERT_EQ(sizeof ColumnFont, 1784u);
  std::size_t expected = 182;
  for (int code = 32; code <= 122; ++code) {
    SCOPED_TRACE(Label(code));
    const std::uint16_t offset = FontWord(ColumnFont + 2 * (code - 32));
    EXPECT_EQ(offset, expected);
    const std::uint8_t* rec = ColumnFont + offset;
    EXPECT_EQ(GlyphRecord(ColumnFont, code), rec);
    EXPECT_EQ(rec[1], 0) << "high byte of the width";
    EXPECT_EQ(GlyphWidth(rec), kWidths[code - 32]);
    expected += 2 + 2 * static_cast<std::size_t>(kWidths[code - 32]);
  }
  EXPECT_EQ(expected, 1784u) << "the last record ends the block";
}

TEST(ColumnFont, WidestAndNarrowestGlyphs) {
  int widest = 0, widestCode = 0, ones = 0;
  for (int code = 32; code <= 122; ++code) {
    const int w = GlyphWidth(GlyphRecord(ColumnFont, code));
    if (w > widest) widest = w, widestCode = code;
    if (w == 1) ++ones;
  }
  EXPECT_EQ(widestCode, 'W');
  EXPECT_EQ(widest, 17);
  EXPECT_EQ(ones, 8) << "the apostrophe and the seven one-column blanks";
}

// Top and bottom ink rows of the letters and digits; -1 = free.
struct MetricCase {
  const char* Codes;
  int Top;  // -2: above row 4 (a dot or a short ascender)
  int Bottom;
};

const MetricCase kMetrics[] = {
    {"ABCDEFGHIKLMNOPRSTUVWXYZ", 0, 13},
    {"JQ", 0, 15},
    {"0124678", 0, 13},
    {"39", 0, 14},
    {"5", 0, 15},
    {"bdfhkl", 0, 13},
    {"it", -2, 13},
    {"j", -2, 15},
    {"acemnorsuvwxz", 4, 13},
    {"gpqy", 4, 15},
    {"!\"#$%&'()*+,-./:;<=>?", -1, -1},
};

TEST(ColumnFont, GlyphsSitOnTheirRows) {
  int covered = 0;
  for (const MetricCase& c : kMetrics)
    for (const char* p = c.Codes; *p; ++p) {
      ++covered;
      SCOPED_TRACE(Label(*p));
      const InkBox box = Measure(*p);
      ASSERT_GE(box.Top, 0) << "has no ink";
      EXPECT_TRUE(box.LeftInked) << "blank left column";
      EXPECT_TRUE(box.RightInked) << "blank right column";
      if (c.Top >= 0) {
        EXPECT_EQ(box.Top, c.Top);
      }
      if (c.Top == -2) {
        EXPECT_LT(box.Top, 4);
      }
      if (c.Bottom >= 0) {
        EXPECT_EQ(box.Bottom, c.Bottom);
      }
    }
  EXPECT_EQ(covered, 91 - 8) << "every inked glyph is in one of the cases";
}

TEST(ColumnFont, BlankGlyphsHaveNoInk) {
  for (int code : {32, 64, 91, 92, 93, 94, 95, 96}) {
    SCOPED_TRACE(Label(code));
    const std::uint8_t* rec = GlyphRecord(ColumnFont, code);
    EXPECT_EQ(GlyphWidth(rec), code == 32 ? 8 : 1);
    for (int x = 0; x < GlyphWidth(rec); ++x) EXPECT_EQ(GlyphMask(rec, x), 0);
  }
}

TEST(ColumnFont, TopRowIsBit15) {
  // "T": its bar fills rows 0 and 1 of its first column, nothing else there.
  EXPECT_EQ(GlyphMask(GlyphRecord(ColumnFont, 'T'), 0), 0xC000);
  // ".": ink only on the two rows above the baseline's end, rows 12 and 13.
  EXPECT_EQ(GlyphMask(GlyphRecord(ColumnFont, '.'), 0), 0x000C);
}

// A font block of our own with the index in front, a gap, and the records in reverse code
// order: the lookup must find each record where its index entry says.
TEST(ColumnFont, LookupFollowsTheIndex) {
  std::vector<std::uint8_t> block(182 + 40, 0xEE);
  std::size_t at = block.size();
  std::vector<std::size_t> where(91);
  for (int k = 90; k >= 0; --k) {
    const int w = 1 + k % 3;
    where[k] = at;
    block.resize(at + 2 + 2 * static_cast<std::size_t>(w));
    block[at] = static_cast<std::uint8_t>(w);
    block[at + 1] = 0;
    for (int x = 0; x < w; ++x) {
      const unsigned mask = (static_cast<unsigned>(k) << 8) | static_cast<unsigned>(x);
      block[at + 2 + 2 * x] = static_cast<std::uint8_t>(mask & 0xFF);
      block[at + 3 + 2 * x] = static_cast<std::uint8_t>(mask >> 8);
    }
    at = block.size();
  }
  for (int k = 0; k < 91; ++k) {
    block[2 * k] = static_cast<std::uint8_t>(where[k] & 0xFF);
    block[2 * k + 1] = static_cast<std::uint8_t>(where[k] >> 8);
  }
  const std::uint8_t* font = block.data();
  for (int code = 32; code <= 122; ++code) {
    SCOPED_TRACE(code);
    const int k = code - 32;
    const std::uint8_t* rec = GlyphRecord(font, code);
    ASSERT_EQ(rec, font + where[k]);
    ASSERT_EQ(GlyphWidth(rec), 1 + k % 3);
    for (int x = 0; x < GlyphWidth(rec); ++x) EXPECT_EQ(GlyphMask(rec, x), (k << 8) | x);
  }
  // Codes outside the set take the record of "@", also found through the index.
  for (int code : {0, 13, 31, 123, 127, 200, 255})
    EXPECT_EQ(GlyphRecord(font, code), font + where['@' - 32]) << code;
}

// The title screen's four lines, where each begins and where its last glyph column lands.
struct TitleLine {
  const char* Text;
  int X, Y, Last;
};

const TitleLine kTitleLines[] = {
    {"Aren't you happy this isn't an Amiga !!!", 127, 125, 511},
    {"These are the voyages of the starship Anti-Amiga.", 72, 150, 567},
    {"It's continuing mission to seek out new ways to blow your brain...", 1, 175, 639},
    {"To boldly go where no PC has gone before.", 112, 200, 527},
};

// The title screen advances W + 2 pixels a glyph; its four lines are centred by these widths.
TEST(ColumnFont, TitleLinesSpanTheirColumns) {
  for (const TitleLine& line : kTitleLines) {
    int x = line.X, last = -1;
    for (const char* p = line.Text; *p; ++p) {
      const int w = GlyphWidth(GlyphRecord(ColumnFont, *p));
      last = x + w - 1;
      x += w + 2;
    }
    EXPECT_EQ(last, line.Last) << line.Text;
  }
}

// With VELMORA_PROOF_DIR set, writes column_font_proof.png (every glyph at 4x on a grid with
// the x-height and baseline rows marked) and column_font_title.png (the title lines in white
// on a 640x350 screen), to look at after changing the font.
TEST(ColumnFont, ProofSheet) {
  const char* dir = std::getenv("VELMORA_PROOF_DIR");
  if (!dir) GTEST_SKIP() << "set VELMORA_PROOF_DIR to write the proof sheet";
  constexpr int kScale = 4, kCellW = 20, kCellH = 20, kPerRow = 12;
  pc::Picture pic;
  pic.width = kPerRow * kCellW * kScale;
  pic.height = 8 * kCellH * kScale;
  pic.rgb.assign(static_cast<std::size_t>(pic.width) * pic.height, 0x000028);
  auto put = [&](int x, int y, std::uint32_t c) {
    for (int dy = 0; dy < kScale; ++dy)
      for (int dx = 0; dx < kScale; ++dx)
        pic.rgb[static_cast<std::size_t>(y * kScale + dy) * pic.width + x * kScale + dx] = c;
  };
  for (int code = 32; code <= 122; ++code) {
    const int i = code - 32, ox = (i % kPerRow) * kCellW + 1, oy = (i / kPerRow) * kCellH + 2;
    const std::uint8_t* rec = GlyphRecord(ColumnFont, code);
    for (int x = 0; x < GlyphWidth(rec); ++x)
      for (int row = 0; row < 16; ++row)
        put(ox + x, oy + row,
            Ink(rec, x, row)          ? 0xFFFFFF
            : (row == 4 || row == 13) ? 0x204060
                                      : 0x202048);
  }
  std::string error;
  ASSERT_TRUE(host::WritePng(std::string(dir) + "/column_font_proof.png", pic, &error)) << error;

  pc::Picture title;
  title.width = 640;
  title.height = 350;
  title.rgb.assign(640u * 350u, 0);
  for (const TitleLine& line : kTitleLines) {
    int x = line.X;
    for (const char* p = line.Text; *p; ++p) {
      const std::uint8_t* rec = GlyphRecord(ColumnFont, *p);
      for (int k = 0; k < GlyphWidth(rec); ++k)
        for (int row = 0; row < 16; ++row)
          if (Ink(rec, k, row) && x + k < 640)
            title.rgb[static_cast<std::size_t>(line.Y + row) * 640 + x + k] = 0xFFFFFF;
      x += GlyphWidth(rec) + 2;
    }
  }
  ASSERT_TRUE(host::WritePng(std::string(dir) + "/column_font_title.png", title, &error)) << error;
}

}  // namespace
