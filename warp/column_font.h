#pragma once

#include <cstdint>

// ColumnFont: the 16-pixel proportional font, stored column by column.
//
// Layout of the carried block (1784 bytes, every word little-endian):
//   GlyphIndex  91 words, entry k = byte offset within the block of the record of code 32 + k
//   records     one per code 32..122: width W, then W column masks, leftmost column first;
//               bit 15 of a mask is row 0 (the top), bit 0 row 15; a set bit is ink.
// Offsets are always followed through GlyphIndex, never computed from the widths.
extern const std::uint8_t ColumnFont[1784];

constexpr int kColumnFontFirstCode = 32;  // the blank
constexpr int kColumnFontLastCode = 122;  // "z"
constexpr int kColumnFontGlyphs = 91;
constexpr int kColumnFontHeight = 16;

// A little-endian word of the font block.
inline std::uint16_t FontWord(const std::uint8_t* At) {
  return static_cast<std::uint16_t>(At[0] | (At[1] << 8));
}

// The glyph record of Code in the font block that starts with its GlyphIndex at Font. A code
// outside 32..122 gets the record of "@", the one-column blank.
const std::uint8_t* GlyphRecord(const std::uint8_t* Font, int Code);

// Width W of a glyph record, in columns.
inline int GlyphWidth(const std::uint8_t* Record) {
  return FontWord(Record);
}

// The first column mask of a record; the masks follow each other every 2 bytes.
inline const std::uint8_t* GlyphColumns(const std::uint8_t* Record) {
  return Record + 2;
}

// Column mask K (0 = leftmost) of a glyph record.
inline std::uint16_t GlyphMask(const std::uint8_t* Record, int K) {
  return FontWord(GlyphColumns(Record) + 2 * K);
}
