// The PNG encoder: what libpng reads back is the picture written, pixel for pixel, whether it
// went out indexed (few colours) or as RGB (many), from rows with a gap between them.
#include "host/outputs/png_encode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Decoded {
  bool ok = false;
  bool indexed = false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
};

Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return d;
  d.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return d;
  d.width = static_cast<int>(image.width), d.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < px.size(); i += 3)
    d.rgb.push_back(std::uint32_t{px[i]} << 16 | std::uint32_t{px[i + 1]} << 8 | px[i + 2]);
  d.ok = true;
  return d;
}

TEST(PngEncode, ReadsBackThePictureWritten) {
  struct Case {
    const char* name;
    int width, height, colours;
    bool indexed;
  } cases[] = {
      {"one colour", 7, 3, 1, true},
      {"sixteen colours", 320, 200, 16, true},
      {"exactly 256 colours", 64, 64, 256, true},
      {"257 colours", 64, 64, 257, false},
      {"many colours", 333, 21, 1 << 24, false},
  };
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    const int pitch = c.width + 3;  // a gap after each row that must not be read
    std::vector<std::uint32_t> palette(static_cast<std::size_t>(std::min(c.colours, 4096)));
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = c.colours > 4096 ? 0 : static_cast<std::uint32_t>(i * 0x010203u) & 0xFFFFFFu;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(pitch) * c.height, 0xFF123456u);
    std::vector<std::uint32_t> want;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        std::size_t i = want.size();
        std::uint32_t v = c.colours > 4096
                              ? rng() & 0xFFFFFFu
                              : palette[i < palette.size() ? i : rng() % palette.size()];
        // The unused top byte is ignored.
        rows[static_cast<std::size_t>(y) * pitch + x] = v | (rng() & 0xFF000000u);
        want.push_back(v);
      }
    std::vector<std::uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(host::EncodePng(rows.data(), c.width, c.height, pitch, bytes, &why))
        << c.name << ": " << why;
    Decoded d = Decode(bytes);
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
    EXPECT_EQ(d.indexed, c.indexed) << c.name;
    EXPECT_TRUE(d.rgb == want) << c.name;
  }
}

TEST(PngEncode, FewColoursMakeASmallFile) {
  // A 640x320 picture of four greys in 2x2 blocks, like the logo's proof sheet.
  std::vector<std::uint32_t> rgb(640 * 320);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 640; ++x) rgb[y * 640 + x] = ((x / 2 + y / 2) % 4) * 0x202020u;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(host::EncodePng(rgb.data(), 640, 320, 640, bytes));
  EXPECT_LT(bytes.size(), 20000u);  // stored uncompressed it would be 614 KB
}

}  // namespace
