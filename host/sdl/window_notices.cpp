#include "host/sdl/window_notices.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "pc/rom_fonts.h"

namespace host {

namespace {

constexpr int kGlyphW = 9, kGlyphH = 16;
constexpr std::uint32_t kInk = 0xFFF0F0F0, kBox = 0xA0000000;
constexpr const char* kEnded = "the show has ended - any key closes";

}  // namespace

void WindowNotices::Notice(std::string text, std::int64_t nowNs) {
  notice_ = std::move(text);
  until_ = nowNs + kShownNs;
}

void WindowNotices::Withdraw(const std::string& text) {
  if (notice_ == text) notice_.clear();
}

const std::string& WindowNotices::Standing(std::int64_t nowNs) {
  if (!notice_.empty() && nowNs >= until_) notice_.clear();
  return notice_;
}

std::string WindowNotices::Title(const ShowState& state, std::int64_t nowNs) {
  std::string title = "Velmora";
  if (state.ended) {
    title += std::string(" - ") + kEnded;
  } else {
    if (!state.stage.empty()) title += " - " + state.stage;
    if (state.paused) title += " - paused";
  }
  if (!state.noSound.empty()) title += " - " + state.noSound;
  if (state.recordingVideo)
    title += " - recording video";
  else if (state.recordingWav)
    title += " - recording sound";
  // A notice the title already says ("paused" while paused) is not said twice.
  if (const std::string& notice = Standing(nowNs);
      !notice.empty() && title.find(" - " + notice) == std::string::npos)
    title += " - " + notice;
  return title;
}

std::string WindowNotices::OverPicture(const ShowState& state, std::int64_t nowNs) {
  const std::string& notice = Standing(nowNs);
  if (state.ended) return kEnded;
  return notice;
}

std::string ShowClock(pc::Ns t) {
  const long tenths = static_cast<long>(std::max<pc::Ns>(0, t) / (100 * pc::kNsPerMs));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

NoticeImage DrawNotice(const std::string& text, int scale, int maxWidth) {
  NoticeImage image;
  scale = std::max(1, scale);
  const int pad = 4 * scale, cellW = kGlyphW * scale, cellH = kGlyphH * scale;
  const int fits = std::max(0, (maxWidth - 2 * pad) / cellW);
  const int n = std::min(static_cast<int>(text.size()), fits);
  if (text.empty() || n == 0) return image;
  image.width = 2 * pad + n * cellW;
  image.height = 2 * pad + cellH;
  image.argb.assign(static_cast<std::size_t>(image.width) * image.height, kBox);
  for (int c = 0; c < n; ++c) {
    auto ch = static_cast<unsigned char>(text[static_cast<std::size_t>(c)]);
    if (ch < 0x20 || ch > 0x7E) ch = '?';
    for (int row = 0; row < kGlyphH; ++row) {
      const std::uint16_t bits = pc::kRomFont9x16[ch * kGlyphH + row];
      for (int col = 0; col < kGlyphW; ++col) {
        if (!((bits >> (8 - col)) & 1)) continue;
        for (int dy = 0; dy < scale; ++dy) {
          std::uint32_t* line =
              &image.argb[static_cast<std::size_t>(pad + row * scale + dy) * image.width +
                          static_cast<std::size_t>(pad + c * cellW + col * scale)];
          std::fill(line, line + scale, kInk);
        }
      }
    }
  }
  return image;
}

void LayOver(const NoticeImage& image, std::uint32_t* pixels, int width, int height, int pitch,
             int x, int y) {
  for (int r = std::max(0, -y); r < image.height && y + r < height; ++r) {
    std::uint32_t* dst = pixels + static_cast<std::ptrdiff_t>(y + r) * pitch;
    const std::uint32_t* src = &image.argb[static_cast<std::size_t>(r) * image.width];
    for (int c = std::max(0, -x); c < image.width && x + c < width; ++c) {
      const std::uint32_t s = src[c], a = s >> 24, d = dst[x + c];
      std::uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a)) / 255) << shift;
      }
      dst[x + c] = out;
    }
  }
}

}  // namespace host
