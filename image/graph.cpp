// The pixel operations and the process-wide instance.
#include "image/graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "foundation/surface.h"
#include "image/detail/graph_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace graph {

namespace {

constexpr int kBytesPerPixel = 4;

CGraph* g_graph = nullptr;

// A rectangle of whole pixels inside the surface; empty sizes count as inside.
bool Inside(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  return s != nullptr && x >= 0 && y >= 0 && w >= 0 && h >= 0 && int64_t(x) + w <= s->GetWidth() &&
         int64_t(y) + h <= s->GetHeight();
}

// The shared check of the operations between two equally sized rectangles: something to do,
// and both rectangles inside their surfaces. Script-given rectangles reach these operations
// through the parts engine, so a rectangle outside its surface is refused, not clipped.
bool TwoRects(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
              int32_t w, int32_t h) {
  return w >= 1 && h >= 1 && Inside(dst, dx, dy, w, h) && Inside(src, sx, sy, w, h);
}

bool OneRect(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h) {
  return w >= 1 && h >= 1 && Inside(dst, x, y, w, h);
}

// A float value that converts to int32 without leaving its range.
bool Convertible(float v) {
  return std::isfinite(v) && v > -2147483520.0f && v < 2147483520.0f;
}

// Calls f(dst pixel, src pixel) for each pixel pair of the two rectangles, row by row.
template <class F>
void ForEachPair(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h, F f) {
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = dst->GetPixelAddress(dx, dy + j);
    const uint8_t* s = src->GetPixelAddress(sx, sy + j);
    for (int32_t i = 0; i < w; ++i, d += kBytesPerPixel, s += kBytesPerPixel) f(d, s);
  }
}

template <class F>
void ForEachPixel(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, F f) {
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = dst->GetPixelAddress(x, y + j);
    for (int32_t i = 0; i < w; ++i, d += kBytesPerPixel) f(d);
  }
}

// Opacities outside 0..255 would index past the blend table.
int32_t ClampOpacity(int32_t a) {
  return std::clamp<int32_t>(a, 0, 255);
}

// The plain blend by source alpha of one pixel's colour: d + ((s - d) * a >> 8).
inline void BlendColourByAlpha(uint8_t* d, const uint8_t* s) {
  const int a = s[3];
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((s[c] - d[c]) * a) >> 8));
}

// 16.16 fixed point: the integer part truncated, then the fraction times 65536 truncated.
int64_t Fix(float v) {
  const float whole = std::trunc(v);
  return (int64_t(whole) * 65536) + int64_t((v - whole) * 65536.0f);
}

// Copies `count` whole pixels per row between two rectangles that may overlap in one surface:
// rows run bottom-up when the destination lies below the source.
void CopyRows(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
              int32_t w, int32_t h) {
  const size_t bytes = size_t(w) * kBytesPerPixel;
  const bool upward = dst == src && dy > sy;
  for (int32_t k = 0; k < h; ++k) {
    const int32_t j = upward ? h - 1 - k : k;
    std::memmove(dst->GetPixelAddress(dx, dy + j), src->GetPixelAddress(sx, sy + j), bytes);
  }
}

// One axis of an area-average resize: for each destination pixel, the source pixels it
// overlaps and by how much, on the grid where a source pixel is `dstSize` wide and a
// destination pixel `srcSize` wide.
struct Coverage {
  std::vector<int32_t> first;   // per destination pixel: index of its first entry
  std::vector<int32_t> count;   // per destination pixel: number of entries
  std::vector<int32_t> source;  // per entry: source pixel, relative to the rectangle
  std::vector<int64_t> weight;  // per entry: overlap length
};

Coverage Cover(int32_t srcSize, int32_t dstSize) {
  Coverage c;
  c.first.resize(size_t(dstSize));
  c.count.resize(size_t(dstSize));
  for (int32_t j = 0; j < dstSize; ++j) {
    const int64_t begin = int64_t(j) * srcSize;
    const int64_t end = begin + srcSize;
    c.first[size_t(j)] = int32_t(c.source.size());
    for (int64_t k = begin / dstSize; k * dstSize < end; ++k) {
      const int64_t overlap = std::min(end, (k + 1) * dstSize) - std::max(begin, k * dstSize);
      c.source.push_back(int32_t(k));
      c.weight.push_back(overlap);
    }
    c.count[size_t(j)] = int32_t(c.source.size()) - c.first[size_t(j)];
  }
  return c;
}

}  // namespace

CGraph::CGraph() : blend_(256) {
  for (int32_t a = 0; a < 256; ++a) {
    for (int32_t x = 0; x < 256; ++x) blend_[a][x] = uint8_t((2 * a * x + 1) / 510);
  }
  for (int32_t i = 0; i < 511; ++i) saturate_[size_t(i)] = uint8_t(std::min(i, 255));
  Init(true);
}

void CGraph::Init(bool enable) {
  mmx_ = mmxSse_ = sse2_ = false;
  if (!enable) return;
#if defined(__x86_64__) || defined(__i386__)
  if (__get_cpuid_max(0, nullptr) == 0) return;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return;
  const bool mmx = (edx >> 23) & 1;
  const bool sse = (edx >> 25) & 1;
  const bool sse2 = (edx >> 26) & 1;
  mmx_ = mmx;
  mmxSse_ = mmx && sse;
  sse2_ = sse && sse2;
#else
  // Other processors take the scalar form of the SSE2 kernels, so that a game's pictures come
  // out as they do on x86-64.
  sse2_ = true;
#endif
}

void CGraph::CopyColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  if (sse2_ && !dst->HasAlpha()) {
    CopyRows(dst, dx, dy, src, sx, sy, w, h);
    return;
  }
  ForEachPair(dst, dx, dy, src, sx, sy, w, h,
              [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 3); });
}

void CGraph::CopyAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  ForEachPair(dst, dx, dy, src, sx, sy, w, h, [](uint8_t* d, const uint8_t* s) { d[3] = s[3]; });
}

void CGraph::BlendColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h, int32_t a) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  a = ClampOpacity(a);
  const uint8_t* mine = blend_[a];
  const uint8_t* theirs = blend_[255 - a];
  ForEachPair(dst, dx, dy, src, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(mine[s[c]] + theirs[d[c]]);
  });
}

void CGraph::AddColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  const uint8_t* sat = saturate_.data();
  ForEachPair(dst, dx, dy, src, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
    for (int c = 0; c < 3; ++c) d[c] = sat[s[c] + d[c]];
  });
}

void CGraph::BlendByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                          int32_t sy, int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  const bool sevenBit = sse2_ && !dst->HasAlpha();
  // The plain form also has a vector kernel; it gives the same bytes as the scalar one.
  const detail::PixelRows& rows = sse2_ ? detail::VectorRows() : detail::ScalarRows();
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = dst->GetPixelAddress(dx, dy + j);
    const uint8_t* s = src->GetPixelAddress(sx, sy + j);
    if (sevenBit)
      rows.blendByAlpha(d, s, w);
    else
      rows.blendByAlphaKeepAlpha(d, s, w);
  }
}

void CGraph::PaintByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                          int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  const uint8_t colour[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
  // blend_[255 - a][d] + blend_[a][c] per colour byte, four pixels a step in the vector rows.
  const detail::PixelRows& rows = sse2_ ? detail::VectorRows() : detail::ScalarRows();
  for (int32_t j = 0; j < h; ++j) {
    rows.paintByAlpha(dst->GetPixelAddress(dx, dy + j), src->GetPixelAddress(sx, sy + j), w,
                      colour);
  }
}

void CGraph::LayerByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                          int32_t sy, int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  ForEachPair(dst, dx, dy, src, sx, sy, w, h, [](uint8_t* d, const uint8_t* s) {
    BlendColourByAlpha(d, s);
    d[3] = std::max(d[3], s[3]);
  });
}

void CGraph::MultiplyColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                           int32_t sy, int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  ForEachPair(dst, dx, dy, src, sx, sy, w, h, [&](uint8_t* d, const uint8_t* s) {
    for (int c = 0; c < 3; ++c) d[c] = blend_[d[c]][s[c]];
  });
}

void CGraph::FillColor(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                       int32_t g, int32_t b) {
  if (!OneRect(dst, x, y, w, h)) return;
  if (sse2_ && !dst->HasAlpha()) {
    const uint8_t pixel[4] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
    const detail::PixelRows& rows = detail::VectorRows();
    for (int32_t j = 0; j < h; ++j) rows.fill(dst->GetPixelAddress(x, y + j), w, pixel);
    return;
  }
  const uint8_t colour[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
  ForEachPixel(dst, x, y, w, h, [&](uint8_t* d) { std::memcpy(d, colour, 3); });
}

void CGraph::FillAlpha(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a) {
  if (!OneRect(dst, x, y, w, h)) return;
  const uint8_t alpha = uint8_t(a);
  ForEachPixel(dst, x, y, w, h, [&](uint8_t* d) { d[3] = alpha; });
}

void CGraph::BlendFillColor(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                            int32_t g, int32_t b, int32_t a) {
  if (!OneRect(dst, x, y, w, h)) return;
  a = ClampOpacity(a);
  const uint8_t* theirs = blend_[255 - a];
  const uint8_t part[3] = {blend_[a][uint8_t(r)], blend_[a][uint8_t(g)], blend_[a][uint8_t(b)]};
  ForEachPixel(dst, x, y, w, h, [&](uint8_t* d) {
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(part[c] + theirs[d[c]]);
  });
}

void CGraph::StretchBytes(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                          ISurface* src, float sx, float sy, float sw, float sh, int bytes) {
  if (!OneRect(dst, dx, dy, dw, dh) || src == nullptr) return;
  const int32_t width = src->GetWidth();
  const int32_t height = src->GetHeight();
  for (float v : {sx, sy, sw, sh}) {
    if (!Convertible(v) || v < 0.0f) return;
  }
  if (double(sx) + sw > width || double(sy) + sh > height) return;

  if (bytes == kBytesPerPixel && std::trunc(sx) == 0.0f && std::trunc(sy) == 0.0f &&
      sw == float(width) && sh == float(height) && dw > width && dh > height && dw % width == 0 &&
      dh % height == 0) {
    // Exact enlargement: each source pixel becomes a block.
    const int32_t bw = dw / width;
    const int32_t bh = dh / height;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = src->GetPixelAddress(0, y);
      for (int32_t k = 0; k < bh; ++k) {
        uint8_t* d = dst->GetPixelAddress(dx, dy + y * bh + k);
        for (int32_t x = 0; x < width; ++x) {
          for (int32_t i = 0; i < bw; ++i, d += kBytesPerPixel) std::memcpy(d, s + x * 4, 4);
        }
      }
    }
    return;
  }

  const int64_t x0 = Fix(sx);
  const int64_t y0 = Fix(sy);
  const int64_t stepX = Fix(sw / float(dw));
  const int64_t stepY = Fix(sh / float(dh));
  std::vector<int32_t> columns(size_t(dw), 0);
  for (int32_t i = 0; i < dw; ++i) {
    columns[size_t(i)] = int32_t(std::min<int64_t>((x0 + i * stepX) >> 16, width - 1));
  }
  for (int32_t j = 0; j < dh; ++j) {
    const int32_t row = int32_t(std::min<int64_t>((y0 + j * stepY) >> 16, height - 1));
    const uint8_t* s = src->GetPixelAddress(0, row);
    uint8_t* d = dst->GetPixelAddress(dx, dy + j);
    for (int32_t i = 0; i < dw; ++i, d += kBytesPerPixel) {
      std::memcpy(d, s + size_t(columns[size_t(i)]) * kBytesPerPixel, size_t(bytes));
    }
  }
}

void CGraph::StretchCopyColor(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              ISurface* src, float sx, float sy, float sw, float sh) {
  StretchBytes(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, 3);
}

void CGraph::StretchCopy(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                         ISurface* src, float sx, float sy, float sw, float sh) {
  StretchBytes(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, kBytesPerPixel);
}

void CGraph::ResampleBytes(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           ISurface* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                           int bytes) {
  if (!OneRect(dst, dx, dy, dw, dh) || !OneRect(src, sx, sy, sw, sh)) return;
  if (dst->GetBitsPerPixel() != 32 || src->GetBitsPerPixel() != 32) return;
  const Coverage across = Cover(sw, dw);
  const Coverage down = Cover(sh, dh);
  const uint64_t area = uint64_t(sw) * uint64_t(sh);
  // Per source column of the rectangle, the weighted sum of the rows one destination row
  // covers; then each destination pixel sums the columns it covers.
  std::vector<uint64_t> columnSums(size_t(sw) * 4);
  for (int32_t j = 0; j < dh; ++j) {
    std::fill(columnSums.begin(), columnSums.end(), 0);
    for (int32_t e = down.first[size_t(j)]; e < down.first[size_t(j)] + down.count[size_t(j)];
         ++e) {
      const uint64_t wy = uint64_t(down.weight[size_t(e)]);
      const uint8_t* s = src->GetPixelAddress(sx, sy + down.source[size_t(e)]);
      for (size_t k = 0; k < size_t(sw) * 4; ++k) columnSums[k] += s[k] * wy;
    }
    uint8_t* d = dst->GetPixelAddress(dx, dy + j);
    for (int32_t i = 0; i < dw; ++i, d += kBytesPerPixel) {
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int32_t e = across.first[size_t(i)];
           e < across.first[size_t(i)] + across.count[size_t(i)]; ++e) {
        const uint64_t wx = uint64_t(across.weight[size_t(e)]);
        const uint64_t* column = &columnSums[size_t(across.source[size_t(e)]) * 4];
        for (int c = 0; c < bytes; ++c) sum[c] += column[c] * wx;
      }
      for (int c = 0; c < bytes; ++c) d[c] = uint8_t(sum[c] / area);
    }
  }
}

void CGraph::ResampleColor(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           ISurface* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  ResampleBytes(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, 3);
}

void CGraph::Resample(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, ISurface* src,
                      int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  ResampleBytes(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, kBytesPerPixel);
}

namespace {

// Copies `count` bytes from byte `first` of each pixel, the source read right to left (mirrorX)
// or bottom to top.
void CopyMirrored(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int first, int count, bool mirrorX) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  const ptrdiff_t step = mirrorX ? -kBytesPerPixel : kBytesPerPixel;
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = dst->GetPixelAddress(dx, dy + j) + first;
    const uint8_t* s = mirrorX ? src->GetPixelAddress(sx + w - 1, sy + j)
                               : src->GetPixelAddress(sx, sy + h - 1 - j);
    s += first;
    for (int32_t i = 0; i < w; ++i, d += kBytesPerPixel, s += step) std::memcpy(d, s, count);
  }
}

}  // namespace

void CGraph::CopyColorMirrorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h) {
  CopyMirrored(dst, dx, dy, src, sx, sy, w, h, 0, 3, true);
}

void CGraph::CopyColorMirrorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h) {
  CopyMirrored(dst, dx, dy, src, sx, sy, w, h, 0, 3, false);
}

void CGraph::CopyAlphaMirrorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h) {
  CopyMirrored(dst, dx, dy, src, sx, sy, w, h, 3, 1, true);
}

void CGraph::CopyAlphaMirrorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h) {
  CopyMirrored(dst, dx, dy, src, sx, sy, w, h, 3, 1, false);
}

void CGraph::Blur(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t radius, bool alongRows) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  // n pixels per line, `lines` lines; a line's pixel k is (sx + k, sy + line) along rows and
  // (sx + line, sy + k) along columns.
  const int32_t n = alongRows ? w : h;
  const int32_t lines = alongRows ? h : w;
  int32_t r = std::max(radius, 1);
  if (r >= n / 2) r = n / 2 - 1;
  // A line of one pixel has no neighbours to average with: it is copied as it is.
  r = std::max(r, 0);
  const int32_t window = 2 * r + 1;
  std::vector<uint8_t> quotient(size_t(510) * size_t(r) + 256);
  for (size_t i = 0; i < quotient.size(); ++i) quotient[i] = uint8_t(i / size_t(window));
  const intptr_t srcStep = alongRows ? kBytesPerPixel : src->GetPitch();
  const intptr_t dstStep = alongRows ? kBytesPerPixel : dst->GetPitch();
  // The source line is read whole before the destination line is written, so a blur in place
  // sees only source pixels.
  std::vector<uint8_t> line(size_t(n) * 3);
  for (int32_t l = 0; l < lines; ++l) {
    const uint8_t* s =
        alongRows ? src->GetPixelAddress(sx, sy + l) : src->GetPixelAddress(sx + l, sy);
    for (int32_t k = 0; k < n; ++k, s += srcStep) std::memcpy(&line[size_t(k) * 3], s, 3);
    uint8_t* d = alongRows ? dst->GetPixelAddress(dx, dy + l) : dst->GetPixelAddress(dx + l, dy);
    for (int c = 0; c < 3; ++c) {
      auto at = [&](int32_t k) -> int32_t {
        return line[size_t(std::clamp(k, 0, n - 1)) * 3 + size_t(c)];
      };
      int32_t sum = at(0) * r;
      for (int32_t k = 0; k <= r; ++k) sum += at(k);
      uint8_t* out = d + c;
      for (int32_t k = 0; k < n; ++k, out += dstStep) {
        *out = quotient[size_t(sum)];
        sum += at(k + r + 1) - at(k - r);
      }
    }
  }
}

void CGraph::BlurColorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h, int32_t radius) {
  Blur(dst, dx, dy, src, sx, sy, w, h, radius, true);
}

void CGraph::BlurColorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h, int32_t radius) {
  Blur(dst, dx, dy, src, sx, sy, w, h, radius, false);
}

void CGraph::Copy(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) {
  if (!TwoRects(dst, dx, dy, src, sx, sy, w, h)) return;
  CopyRows(dst, dx, dy, src, sx, sy, w, h);
}

void CGraph::CopyAlphaRect(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                           int32_t sy, int32_t w, int32_t h) {
  CopyAlpha(dst, dx, dy, src, sx, sy, w, h);
}

void CGraph::Fill(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                  int32_t b, int32_t a) {
  if (!OneRect(dst, x, y, w, h)) return;
  const uint8_t pixel[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
  const detail::PixelRows& rows = sse2_ ? detail::VectorRows() : detail::ScalarRows();
  for (int32_t j = 0; j < h; ++j) rows.fill(dst->GetPixelAddress(x, y + j), w, pixel);
}

void CGraph::StretchBilinear(ISurface* dst, float dx, float dy, float dw, float dh, ISurface* src,
                             float sx, float sy, float sw, float sh) {
  for (float v : {dx, dy, dw, dh, sx, sy, sw, sh}) {
    if (!Convertible(v)) return;
  }
  const int32_t DX = int32_t(dx), DY = int32_t(dy), DW = int32_t(dw), DH = int32_t(dh);
  const int32_t SX = int32_t(sx), SY = int32_t(sy), SW = int32_t(sw), SH = int32_t(sh);
  if (!OneRect(dst, DX, DY, DW, DH) || !OneRect(src, SX, SY, SW, SH)) return;
  const int64_t fx = int64_t(std::floor((sx - float(SX)) * 256.0f));
  const int64_t fy = int64_t(std::floor((sy - float(SY)) * 256.0f));

  // Per axis: the pixel, its neighbour (itself at the edges) and the weight of the neighbour.
  auto taps = [](int32_t size, int32_t srcSize, int64_t frac) {
    std::vector<detail::BilinearTap> out(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
      const int64_t u = (int64_t(i) * srcSize * 256) / size + frac;
      int64_t c = u >> 8;
      int64_t next = c + 1;
      if (c < 0) {
        c = next = 0;
      } else if (c >= srcSize - 1) {
        c = next = srcSize - 1;
      }
      out[size_t(i)] = {int32_t(c), int32_t(next), int32_t(u & 255)};
    }
    return out;
  };
  const std::vector<detail::BilinearTap> across = taps(DW, SW, fx);
  const std::vector<detail::BilinearTap> down = taps(DH, SH, fy);
  const detail::PixelRows& rows = sse2_ ? detail::VectorRows() : detail::ScalarRows();
  for (int32_t j = 0; j < DH; ++j) {
    const detail::BilinearTap& ty = down[size_t(j)];
    rows.stretchBilinear(dst->GetPixelAddress(DX, DY + j), src->GetPixelAddress(SX, SY + ty.at),
                         src->GetPixelAddress(SX, SY + ty.next), across.data(), DW, ty.weight);
  }
}

// ---- the process-wide instance --------------------------------------------------------------

bool CreateGraph() {
  delete g_graph;
  g_graph = nullptr;
  try {
    g_graph = new CGraph;
  } catch (const std::exception&) {
    g_graph = nullptr;
  }
  return true;
}

IGraph* GetGraph() {
  return g_graph;
}

void DestroyGraph() {
  delete g_graph;
  g_graph = nullptr;
}

}  // namespace graph
