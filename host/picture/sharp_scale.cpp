#include "host/picture/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {
namespace {

// Width over height of the picture as the monitor shows it.
double DisplayAspect(const pc::Picture& src) {
  return src.width * src.pixelAspect / src.height;
}

Box FittedBox(double aspect, int dstW, int dstH) {
  int w = dstW, h = static_cast<int>(std::lround(dstW / aspect));
  if (h > dstH) {
    h = dstH;
    w = static_cast<int>(std::lround(dstH * aspect));
  }
  w = std::clamp(w, 1, dstW);
  h = std::clamp(h, 1, dstH);
  return Box{(dstW - w) / 2, (dstH - h) / 2, w, h};
}

// a and b weighted by wa and wb out of 256, all three channels at once: red and blue sit 16 bits
// apart, so their products cannot run into each other.
inline std::uint32_t Blend2(std::uint32_t a, std::uint32_t wa, std::uint32_t b, std::uint32_t wb) {
  std::uint32_t rb = ((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8;
  std::uint32_t g = ((a & 0x00FF00u) * wa + (b & 0x00FF00u) * wb + 0x008000u) >> 8;
  return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

#if defined(__SSE2__)
// Four pixels of a and b mixed per channel byte, a weighted by wLow (pixels 0 and 1: one 16-bit
// weight out of 256 per byte) and wHigh (pixels 2 and 3), b by the rest, rounded as Blend2 does:
// a * w + b * (256 - w) + 128 stays below 2^16.
inline __m128i Mix4(__m128i a, __m128i b, __m128i wLow, __m128i wHigh) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wLow),
                             _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_sub_epi16(one, wLow)));
  __m128i hi =
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wHigh),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_sub_epi16(one, wHigh)));
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, half), 8),
                          _mm_srli_epi16(_mm_add_epi16(hi, half), 8));
}

inline __m128i Load4(const std::uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// out = a and b mixed, a weighted wa out of 256, n pixels.
void MixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t wa, std::uint32_t* out,
             int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi16(static_cast<short>(wa));
  for (; x + 4 <= n; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Mix4(Load4(a + x), Load4(b + x), w, w));
#endif
  for (; x < n; ++x) out[x] = Blend2(a[x], wa, b[x], 256 - wa);
}

}  // namespace

Box ShownBox(const pc::Picture& src, int dstW, int dstH, bool integerOnly) {
  if (src.width <= 0 || src.height <= 0 || dstW <= 0 || dstH <= 0) return Box{};
  double aspect = DisplayAspect(src);
  if (integerOnly) {
    for (int ky = dstH / src.height; ky >= 1; --ky) {
      // The whole horizontal multiples either side of the one that keeps the shape.
      double ideal = ky * src.height * aspect / src.width;
      int best = 0;
      double bestError = 0;
      for (int kx : {static_cast<int>(std::floor(ideal)), static_cast<int>(std::ceil(ideal))}) {
        if (kx < 1 || kx * src.width > dstW) continue;
        double error =
            std::abs(std::log(kx * src.width / (static_cast<double>(ky) * src.height) / aspect));
        if (best == 0 || error < bestError) best = kx, bestError = error;
      }
      if (best > 0) {
        int w = best * src.width, h = ky * src.height;
        return Box{(dstW - w) / 2, (dstH - h) / 2, w, h};
      }
    }
  }
  return FittedBox(aspect, dstW, dstH);
}

SharpScaler::Axis SharpScaler::MakeAxis(int sourceLength, int boxLength, bool integerOnly) {
  Axis axis;
  axis.first.resize(boxLength);
  axis.count.resize(boxLength);
  if (integerOnly) {
    int k = boxLength / sourceLength;
    for (int o = 0; o < boxLength; ++o) {
      axis.first[o] = o, axis.count[o] = 1;
      axis.source.push_back(std::min(o / k, sourceLength - 1));
      axis.weight.push_back(kOne);
    }
    return axis;
  }
  // Repeat each source pixel k times, k the smallest whole number that reaches the box, then
  // average the repeated line down to the box. Lengths are counted in 1/boxLength of a repeated
  // pixel, so that every bound is a whole number: output o covers [o * wide, (o + 1) * wide)
  // and source i covers [i * k * boxLength, (i + 1) * k * boxLength).
  const std::int64_t k = std::max<std::int64_t>(1, (boxLength + sourceLength - 1) / sourceLength);
  const std::int64_t wide = k * sourceLength;
  const std::int64_t cell = k * boxLength;
  for (int o = 0; o < boxLength; ++o) {
    const std::int64_t start = o * wide, end = start + wide;
    axis.first[o] = static_cast<int>(axis.source.size());
    // Weights from the rounded running total, so that they add up to kOne exactly.
    auto Share = [&](std::int64_t at) {
      return static_cast<std::uint32_t>(((at - start) * kOne + wide / 2) / wide);
    };
    for (std::int64_t i = start / cell; i * cell < end; ++i) {
      std::int64_t from = std::max(start, i * cell), to = std::min(end, (i + 1) * cell);
      std::uint32_t w = Share(to) - Share(from);
      if (w == 0) continue;
      axis.source.push_back(static_cast<int>(std::min<std::int64_t>(i, sourceLength - 1)));
      axis.weight.push_back(w);
    }
    axis.count[o] = static_cast<int>(axis.source.size()) - axis.first[o];
  }
  return axis;
}

void SharpScaler::Prepare(const pc::Picture& src, int dstW, int dstH, bool integerOnly) {
  double aspect = DisplayAspect(src);
  if (src.width == srcW_ && src.height == srcH_ && dstW == dstW_ && dstH == dstH_ &&
      aspect == aspect_ && integerOnly == integerOnly_)
    return;
  srcW_ = src.width, srcH_ = src.height, dstW_ = dstW, dstH_ = dstH;
  aspect_ = aspect, integerOnly_ = integerOnly;
  box_ = ShownBox(src, dstW, dstH, integerOnly);
  // A box that is not a whole multiple (integerOnly fell back) is averaged as usual.
  bool whole = integerOnly && box_.w % src.width == 0 && box_.h % src.height == 0;
  columns_ = MakeAxis(src.width, box_.w, whole);
  rows_ = MakeAxis(src.height, box_.h, whole);
  up_ = box_.w >= src.width && box_.h >= src.height && AtMostTwoNeighbours(rows_) &&
        MakeRuns(columns_, src.width, columnRuns_);
  wide_.assign(up_ ? 2 * (static_cast<std::size_t>(box_.w) + 4)
                   : static_cast<std::size_t>(src.height) * box_.w,
               0);
}

bool SharpScaler::MakeRuns(const Axis& axis, int sourceLength, Runs& runs) {
  runs.start.assign(sourceLength, -1);
  runs.last.assign(sourceLength, -1);
  runs.weight.assign(4 * static_cast<std::size_t>(sourceLength), kOne);
  bool mixed = false;  // the last output mixed its source pixel with the next one
  for (std::size_t o = 0; o < axis.first.size(); ++o) {
    const int t = axis.first[o], i = axis.source[t];
    const int previous = o == 0 ? -1 : axis.source[axis.first[o - 1]];
    // Each source pixel starts at least one output, in order, and mixes only into its last one.
    if (i != previous && i != previous + 1) return false;
    if (i == previous && mixed) return false;
    if (axis.count[o] == 2 && axis.source[t + 1] != i + 1) return false;
    if (runs.start[i] < 0) runs.start[i] = static_cast<std::int32_t>(o);
    runs.last[i] = static_cast<std::int32_t>(o);
    mixed = axis.count[o] == 2;
    std::fill_n(runs.weight.begin() + 4 * i, 4, static_cast<std::uint16_t>(axis.weight[t]));
  }
  return !mixed && std::none_of(runs.start.begin(), runs.start.end(), [](int s) { return s < 0; });
}

bool SharpScaler::SameTaps(const Axis& axis, int a, int b) {
  const int ta = axis.first[a], tb = axis.first[b], n = axis.count[a];
  return axis.count[b] == n &&
         std::equal(axis.source.begin() + ta, axis.source.begin() + ta + n,
                    axis.source.begin() + tb) &&
         std::equal(axis.weight.begin() + ta, axis.weight.begin() + ta + n,
                    axis.weight.begin() + tb);
}

bool SharpScaler::AtMostTwoNeighbours(const Axis& axis) {
  for (std::size_t o = 0; o < axis.first.size(); ++o) {
    const int t = axis.first[o], n = axis.count[o];
    if (n < 1 || n > 2 || (n == 2 && axis.source[t + 1] != axis.source[t] + 1)) return false;
  }
  return true;
}

void SharpScaler::Scale(const pc::Picture& src, std::uint32_t* dst, int dstW, int dstH,
                        std::ptrdiff_t dstPitchPixels, bool integerOnly) {
  if (dstW <= 0 || dstH <= 0) return;
  auto Row = [&](int y) { return dst + y * dstPitchPixels; };
  if (src.width <= 0 || src.height <= 0 ||
      src.rgb.size() < static_cast<std::size_t>(src.width) * src.height) {
    for (int y = 0; y < dstH; ++y) std::fill_n(Row(y), dstW, 0u);
    return;
  }
  Prepare(src, dstW, dstH, integerOnly);
  const Box b = box_;

  // Black bars.
  for (int y = 0; y < b.y; ++y) std::fill_n(Row(y), dstW, 0u);
  for (int y = b.y + b.h; y < dstH; ++y) std::fill_n(Row(y), dstW, 0u);
  for (int y = b.y; y < b.y + b.h; ++y) {
    std::fill_n(Row(y), b.x, 0u);
    std::fill_n(Row(y) + b.x + b.w, dstW - b.x - b.w, 0u);
  }

  std::uint32_t* boxStart = Row(b.y) + b.x;
  if (up_)
    ScaleUp(src, boxStart, dstPitchPixels);
  else
    ScaleAny(src, boxStart, dstPitchPixels);
}

void SharpScaler::ScaleUp(const pc::Picture& src, std::uint32_t* dst,
                          std::ptrdiff_t dstPitchPixels) {
  const Box b = box_;
  const Runs& r = columnRuns_;
  const int n = src.width;
  // A source row widened across, into the buffer of its parity: an output row needs at most two
  // neighbouring rows, and the rows it needs only move down.
  int widened[2] = {-1, -1};
  auto Wide = [&](int y) {
    std::uint32_t* out = wide_.data() + static_cast<std::size_t>(y & 1) * (b.w + 4);
    if (widened[y & 1] == y) return out;
    widened[y & 1] = y;
    const std::uint32_t* in = src.rgb.data() + static_cast<std::size_t>(y) * n;
    // The runs first, four pixels a store (a store may reach into the next run or the mixed
    // pixel: those are written after it), then the mixed pixels.
    int i = 0;
#if defined(__SSE2__)
    for (; i < n; ++i) {
      const __m128i v = _mm_set1_epi32(static_cast<int>(in[i]));
      for (int x = r.start[i]; x < r.last[i]; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
    for (i = 0; i + 4 < n; i += 4) {
      const __m128i* w = reinterpret_cast<const __m128i*>(&r.weight[4 * i]);
      __m128i m =
          Mix4(Load4(in + i), Load4(in + i + 1), _mm_loadu_si128(w), _mm_loadu_si128(w + 1));
      for (int k = 0; k < 4; ++k, m = _mm_srli_si128(m, 4))
        out[r.last[i + k]] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(m));
    }
#else
    for (; i < n; ++i) std::fill(out + r.start[i], out + r.last[i], in[i]);
    i = 0;
#endif
    for (; i < n; ++i) {
      const std::uint32_t w = r.weight[4 * i];
      out[r.last[i]] = Blend2(in[i], w, in[std::min(i + 1, n - 1)], kOne - w);
    }
    return out;
  };

  const std::size_t rowBytes = static_cast<std::size_t>(b.w) * sizeof(std::uint32_t);
  for (int o = 0; o < b.h; ++o) {
    std::uint32_t* out = dst + o * dstPitchPixels;
    const int t = rows_.first[o];
    if (rows_.count[o] == 1) {
      std::memcpy(out, Wide(rows_.source[t]), rowBytes);
    } else if (o > 0 && SameTaps(rows_, o, o - 1)) {
      std::memcpy(out, out - dstPitchPixels, rowBytes);  // the same mix as the row above
    } else {
      MixRows(Wide(rows_.source[t]), Wide(rows_.source[t + 1]), rows_.weight[t], out, b.w);
    }
  }
}

void SharpScaler::ScaleAny(const pc::Picture& src, std::uint32_t* dst,
                           std::ptrdiff_t dstPitchPixels) {
  const Box b = box_;
  auto Row = [&](int o) { return dst + o * dstPitchPixels; };
  // Across: every source row to the box's width.
  for (int y = 0; y < src.height; ++y) {
    const std::uint32_t* in = src.rgb.data() + static_cast<std::size_t>(y) * src.width;
    std::uint32_t* out = wide_.data() + static_cast<std::size_t>(y) * b.w;
    for (int x = 0; x < b.w; ++x) {
      int t = columns_.first[x], n = columns_.count[x];
      if (n == 1) {
        out[x] = in[columns_.source[t]];
      } else if (n == 2) {
        out[x] = Blend2(in[columns_.source[t]], columns_.weight[t], in[columns_.source[t + 1]],
                        columns_.weight[t + 1]);
      } else {
        std::uint32_t rb = 0x800080u, g = 0x008000u;
        for (int i = t; i < t + n; ++i) {
          std::uint32_t p = in[columns_.source[i]];
          rb += (p & 0xFF00FFu) * columns_.weight[i];
          g += (p & 0x00FF00u) * columns_.weight[i];
        }
        out[x] = ((rb >> 8) & 0xFF00FFu) | ((g >> 8) & 0x00FF00u);
      }
    }
  }

  // Down: each output row from the wide rows it covers; a row like the one above is copied.
  const std::size_t rowBytes = static_cast<std::size_t>(b.w) * sizeof(std::uint32_t);
  for (int o = 0; o < b.h; ++o) {
    std::uint32_t* out = Row(o);
    int t = rows_.first[o], n = rows_.count[o];
    auto Wide = [&](int tap) {
      return wide_.data() + static_cast<std::size_t>(rows_.source[tap]) * b.w;
    };
    if (n == 1) {
      std::memcpy(out, Wide(t), rowBytes);
      continue;
    }
    if (o > 0 && SameTaps(rows_, o, o - 1)) {
      std::memcpy(out, Row(o - 1), rowBytes);
      continue;
    }
    if (n == 2) {
      MixRows(Wide(t), Wide(t + 1), rows_.weight[t], out, b.w);
      continue;
    }
    for (int x = 0; x < b.w; ++x) {
      std::uint32_t rb = 0x800080u, g = 0x008000u;
      for (int i = t; i < t + n; ++i) {
        std::uint32_t p = Wide(i)[x];
        rb += (p & 0xFF00FFu) * rows_.weight[i];
        g += (p & 0x00FF00u) * rows_.weight[i];
      }
      out[x] = ((rb >> 8) & 0xFF00FFu) | ((g >> 8) & 0x00FF00u);
    }
  }
}

}  // namespace host
