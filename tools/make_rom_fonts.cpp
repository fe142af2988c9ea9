// Converts the PC ROM font outlines of Debian's fonts-pc into the adapter's bitmap character sets.
//
//   make_rom_fonts <out.cpp> <9x16 font.ttf> <8x8 font.ttf> [--show CODE...]
//
// The outlines are drawn on a grid of exact pixel squares (the 9x16 face has 16 pixels to the em,
// the 8x8 face 8), so rendering them at that size with monochrome hinting gives back the ROM's
// bitmaps bit for bit. Each code 00h-FFh of code page 437 is looked up by its Unicode code point.
//
// Text mode cells are 9 pixels wide. The ninth column is blank, except for the line-drawing
// characters C0h-DFh, which repeat their eighth column there so that horizontal lines join up.
// The tool checks that the 9x16 face follows that rule and stops if it does not.
//
// --show prints the named glyphs (hex codes) of both sets as text, for a look by eye.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Unicode code points of code page 437, as the PC shows each code (graphics for 01h-1Fh and 7Fh).
// Code 00h and FFh show blank; 00h has no glyph of its own and renders as a space.
const std::uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20-27
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28-2F
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30-37
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38-3F
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40-47
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48-4F
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50-57
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58-5F
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60-67
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68-6F
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70-77
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78-7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_rom_fonts: %s\n", what.c_str());
  std::exit(1);
}

// One character set: width x height cells, row r of glyph c as bits, bit (width - 1) leftmost.
struct CharSet {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rows;  // 256 * height
};

CharSet Render(FT_Library lib, const char* path, int cellWidth, int cellHeight) {
  FT_Face face;
  if (FT_New_Face(lib, path, 0, &face)) Fail(std::string("cannot open ") + path);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(cellHeight)))
    Fail(std::string("cannot size ") + path);
  const long ascender = face->size->metrics.ascender >> 6;
  const long descender = face->size->metrics.descender >> 6;
  if (ascender - descender != cellHeight)
    Fail(std::string(path) + " does not render " + std::to_string(cellHeight) + "-pixel cells");
  CharSet set;
  set.width = cellWidth;
  set.height = cellHeight;
  set.rows.assign(256 * static_cast<std::size_t>(cellHeight), 0);
  for (int code = 0; code < 256; ++code) {
    FT_UInt index = FT_Get_Char_Index(face, kCp437[code]);
    if (index == 0) Fail(std::string(path) + " has no glyph for code " + std::to_string(code));
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
      Fail(std::string(path) + ": cannot render code " + std::to_string(code));
    const FT_GlyphSlot g = face->glyph;
    if ((g->advance.x >> 6) != cellWidth)
      Fail(std::string(path) + ": code " + std::to_string(code) + " is not a " +
           std::to_string(cellWidth) + "-pixel cell");
    const FT_Bitmap& b = g->bitmap;
    for (unsigned r = 0; r < b.rows; ++r) {
      const long y = ascender - g->bitmap_top + static_cast<long>(r);
      for (unsigned c = 0; c < b.width; ++c) {
        if (!((b.buffer[r * static_cast<unsigned>(b.pitch) + c / 8] >> (7 - c % 8)) & 1)) continue;
        const long x = g->bitmap_left + static_cast<long>(c);
        if (x < 0 || x >= cellWidth || y < 0 || y >= cellHeight)
          Fail(std::string(path) + ": code " + std::to_string(code) + " spills out of its cell");
        set.rows[static_cast<std::size_t>(code * cellHeight + y)] |= 1u << (cellWidth - 1 - x);
      }
    }
  }
  FT_Done_Face(face);
  return set;
}

// The ninth column of a text cell: a copy of the eighth for C0h-DFh, blank for the others.
void CheckNinthColumn(const CharSet& set) {
  for (int code = 0; code < 256; ++code)
    for (int r = 0; r < set.height; ++r) {
      const std::uint32_t row = set.rows[static_cast<std::size_t>(code * set.height + r)];
      const bool eighth = (row >> 1) & 1, ninth = row & 1;
      const bool want = code >= 0xC0 && code <= 0xDF ? eighth : false;
      if (ninth != want)
        Fail("the 9x16 face breaks the ninth-column rule at code " + std::to_string(code) +
             ", row " + std::to_string(r));
    }
}

void Show(const CharSet& set, int code) {
  std::printf("%02Xh in %dx%d:\n", code, set.width, set.height);
  for (int r = 0; r < set.height; ++r) {
    const std::uint32_t row = set.rows[static_cast<std::size_t>(code * set.height + r)];
    for (int x = set.width - 1; x >= 0; --x) std::putchar((row >> x) & 1 ? '#' : '.');
    std::putchar('\n');
  }
}

void WriteTable(std::FILE* out, const char* decl, const CharSet& set, const char* format) {
  std::fprintf(out, "%s = {\n", decl);
  for (int code = 0; code < 256; ++code) {
    std::fprintf(out, "    ");
    for (int r = 0; r < set.height; ++r)
      std::fprintf(out, format, set.rows[static_cast<std::size_t>(code * set.height + r)]);
    std::fprintf(out, " // %02Xh\n", code);
  }
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    Fail("usage: make_rom_fonts <out.cpp> <9x16 font.ttf> <8x8 font.ttf> [--show CODE...]");
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) Fail("cannot start FreeType");
  const CharSet text = Render(lib, argv[2], 9, 16);
  const CharSet graphics = Render(lib, argv[3], 8, 8);
  CheckNinthColumn(text);
  FT_Done_FreeType(lib);

  if (argc > 4 && std::string(argv[4]) == "--show") {
    for (int i = 5; i < argc; ++i) {
      const int code = static_cast<int>(std::strtol(argv[i], nullptr, 16)) & 0xFF;
      Show(text, code);
      Show(graphics, code);
    }
  }

  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) Fail(std::string("cannot write ") + argv[1]);
  std::fprintf(out,
               "// Generated by tools/make_rom_fonts.cpp from Debian's fonts-pc (CC BY-SA 4.0,\n"
               "// VileR); do not edit.\n"
               "#include \"pc/rom_fonts.h\"\n\nnamespace pc {\n\n");
  WriteTable(out, "const std::uint8_t kRomFont8x8[256 * 8]", graphics, "0x%02X,");
  std::fprintf(out, "\n");
  WriteTable(out, "const std::uint16_t kRomFont9x16[256 * 16]", text, "0x%03X,");
  std::fprintf(out, "\n}  // namespace pc\n");
  if (std::fclose(out) != 0) Fail(std::string("cannot write ") + argv[1]);
  return 0;
}
