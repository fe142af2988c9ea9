#include "warp/scroll_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "warp/credits_text.h"

namespace {

struct TextLayout {
  int N;
  std::size_t Start;
  std::size_t Length;  // characters before the end mark
  std::size_t EndMark;
  std::vector<std::uint8_t> After;
};

const std::vector<TextLayout> kTexts = {
    {1, 0, 229, 229, {' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x1A}},
    {2, 238, 3155, 3393, {' ', ' ', ' ', ' ', ' ', ' ', 0x0D, 0x0A, 0x1A}},
    {3, 3403, 302, 3705, {' ',  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          0x1A, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0}},
};

TEST(ScrollTexts, BlockLayout) {
  ASSERT_EQ(sizeof ScrollTexts, 3728u);
  std::size_t next = 0;
  for (const TextLayout& t : kTexts) {
    SCOPED_TRACE("text " + std::to_string(t.N));
    EXPECT_EQ(t.Start, next) << "texts follow each other without gaps";
    EXPECT_EQ(ScrollText(t.N), ScrollTexts + t.Start);
    std::size_t length = 0;
    while (ScrollTexts[t.Start + length] != '@') ++length;
    EXPECT_EQ(length, t.Length);
    EXPECT_EQ(t.Start + length, t.EndMark);
    for (std::size_t i = 0; i < t.After.size(); ++i)
      EXPECT_EQ(ScrollTexts[t.EndMark + 1 + i], t.After[i]) << "byte " << t.EndMark + 1 + i;
    next = t.EndMark + 1 + t.After.size();
  }
  EXPECT_EQ(next, 3728u);
}

TEST(ScrollTexts, TextsHoldOnlyFontCodes) {
  for (const TextLayout& t : kTexts)
    for (std::size_t i = t.Start; i < t.EndMark; ++i) {
      const int c = ScrollTexts[i];
      EXPECT_TRUE(c >= 32 && c <= 122 && c != '@') << "text " << t.N << " byte " << i << ": " << c;
    }
}

TEST(ScrollTexts, EveryEndMarkIsFollowedByTwoBlanks) {
  // The scroller may fetch two characters past the end mark before it stops.
  for (const TextLayout& t : kTexts) {
    EXPECT_EQ(ScrollTexts[t.EndMark + 1], ' ') << t.N;
    EXPECT_EQ(ScrollTexts[t.EndMark + 2], ' ') << t.N;
  }
}

std::string CreditsLine(int n) {
  return std::string(reinterpret_cast<const char*>(CreditsText) + 32 * n, 32);
}

TEST(CreditsText, FortyCentredLinesAndTheEndingZero) {
  ASSERT_EQ(sizeof CreditsText, 1281u);
  int empty = 0;
  for (int n = 0; n < 40; ++n) {
    const std::string line = CreditsLine(n);
    SCOPED_TRACE("line " + std::to_string(n) + " \"" + line + "\"");
    for (char ch : line) {
      const int c = static_cast<unsigned char>(ch);
      EXPECT_TRUE(c >= 32 && c <= 122) << c;
    }
    EXPECT_EQ(line[31], ' ') << "position 31 is never shown and carried as a blank";
    const std::string shown = line.substr(0, 31);
    const std::size_t first = shown.find_first_not_of(' ');
    if (first == std::string::npos) {
      ++empty;
      continue;
    }
    const std::size_t right = 30 - shown.find_last_not_of(' ');
    EXPECT_LE(first > right ? first - right : right - first, 1u) << "centred within 31";
  }
  EXPECT_EQ(empty, 5);
  EXPECT_EQ(CreditsText[1280], 0) << "the text ends with a 0 where line 41 would begin";
}

}  // namespace
