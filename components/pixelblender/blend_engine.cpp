// The blend engine's tables and primitives. Every colour byte goes through the tables; the
// cross-fade alone has a vector path (SSE2 in place of the old MMX code), with its own rounding.
#include "components/pixelblender/blend_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/common/blend_rows.h"

namespace pixelblender {

// Blends, fades, resamples and copies pixel blocks into 24-bit surfaces. The constructor fills a
// table of rounded products, and a blend of two pictures adds entries from two of its rows whose
// indices sum to 255, so the result fits a byte without a clamp. The zooming and turning
// primitives walk the destination and compute each pixel's source position in fixed point. The
// ghosts, tile blend and mask wipe build on what D already holds, so D must survive between calls.
// The mask wipe keeps its last threshold in the engine, so BeginMaskWipe precedes its first frame.
int32_t CWorkSurface::Release() {
  delete this;
  return 0;
}

CWorkSurface* CWorkSurface::Create(int32_t width, int32_t height, int32_t bitsPerPixel,
                                   bool alphaPlane) noexcept {
  if ((bitsPerPixel != 16 && bitsPerPixel != 24) || width <= 0 || height <= 0) return nullptr;
  // Rounding up to 8 keeps each row on the same boundary as row 0: 5 pixels of 24 bits take 15
  // bytes and get a pitch of 16.
  const int64_t pitch = (int64_t(width) * (bitsPerPixel / 8) + 7) / 8 * 8;
  const int64_t alphaPitch = (int64_t(width) + 7) / 8 * 8;
  if (pitch > INT32_MAX) return nullptr;
  std::unique_ptr<CWorkSurface> s(new (std::nothrow) CWorkSurface);
  if (!s) return nullptr;
  auto plane = [&](int64_t rowBytes, std::unique_ptr<uint8_t[]>& block) -> uint8_t* {
    // The 16 spare bytes leave room to move row 0 up by as much as 7 bytes to its boundary. The
    // contents start uninitialised, so a pixel must be written before it is read.
    const uint64_t size = uint64_t(rowBytes) * uint64_t(height) + 16;
    if (size > uint64_t(PTRDIFF_MAX)) return nullptr;
    block.reset(new (std::nothrow) uint8_t[size]);
    if (!block) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.get());
    return block.get() + ((start + 7) / 8 * 8 - start);
  };
  s->pixelRow0_ = plane(pitch, s->pixelBlock_);
  if (s->pixelRow0_ == nullptr) return nullptr;
  if (alphaPlane) {
    s->alphaRow0_ = plane(alphaPitch, s->alphaBlock_);
    if (s->alphaRow0_ == nullptr) return nullptr;
  }
  s->width_ = width;
  s->height_ = height;
  s->bitsPerPixel_ = bitsPerPixel;
  s->pitch_ = int32_t(pitch);
  s->alphaPitch_ = alphaPlane ? int32_t(alphaPitch) : 0;
  return s.release();
}

// Taking the nearest integer off first leaves a rest between −0.5 and 0.5 to truncate: 2.75 gives
// 768 − 64 = 704, and 0.999 gives 256, not 255.
int32_t Fixed8(float value) {
  const double v = value;
  const double whole = std::nearbyint(v);
  return int32_t(int64_t(whole) * 256 + int64_t((v - whole) * 256.0));
}

CBlendEngine::CBlendEngine() noexcept {
  if (mulTable_.Allocate()) {
    for (int32_t a = 0; a < 256; ++a) {
      uint8_t* row = mulTable_.row(a);
      // Adding 0.5 before the cut rounds to nearest: mul[128][200] is 100.39 and becomes 100.
      // Against 255 the product comes out as a itself, so the entries for k and 255 − k sum to at
      // most 255.
      for (int32_t b = 0; b < 256; ++b) row[b] = uint8_t(a * b * 0.003921568859368563 + 0.5);
    }
  }
  addTable_.Build();
  __builtin_cpu_init();
  useMmx_ = __builtin_cpu_supports("mmx") && __builtin_cpu_supports("sse2");
  for (int32_t i = 0; i < 360; ++i) {
    cos_[i] = float(std::cos(i * M_PI / 180.0));
    sin_[i] = float(std::sin(i * M_PI / 180.0));
  }
}

namespace {

// One row of the vector cross-fade: the first (S2 address mod 4) pixels and the pixels after the
// last whole group of 4 by the tables, the groups with out = sat(floor(S2·rate / 256) +
// floor(S1·(255 − rate) / 256)), 16 bytes at a time.
void CrossFadeRowVector(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t w, int32_t rate,
                        const uint8_t* m2, const uint8_t* m1) {
  namespace detail = componentcommon::detail;
  // With w = 11 and a head of 1, bytes 0 to 2 go by the tables, end is 3 + 10 / 4 · 12 = 27, one
  // 16-byte step reaches 19, the part step takes the 8 bytes up to 27, and the last 2 pixels go by
  // the tables.
  const int32_t head = detail::HeadPixels(b, w);
  for (int32_t k = 0; k < head * 3; ++k) out[k] = uint8_t(m2[b[k]] + m1[a[k]]);
  int32_t at = head * 3;
  const int32_t end = at + (w - head) / 4 * 12;
  const __m128i k16 = _mm_set1_epi16(int16_t(rate));
  for (; at + 16 <= end; at += 16) {
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), detail::VectorBlend(vb, va, k16, k16));
  }
  if (at < end) {
    const int32_t n = end - at;
    detail::StorePart(
        out + at,
        detail::VectorBlend(detail::LoadPart(b + at, n), detail::LoadPart(a + at, n), k16, k16), n);
    at = end;
  }
  for (; at < w * 3; ++at) out[at] = uint8_t(m2[b[at]] + m1[a[at]]);
}

}  // namespace

// The two paths round differently: at rate 128 with 200 in both pictures the tables give 100 + 100
// = 200, the vector formula 100 + 99 = 199. The rate indexes the table and must lie in 0 to 255. D
// may be the very block of S1 or S2, since bytes are read before they are written over.
void CBlendEngine::CrossFade(const View& d, const View& s1, const View& s2, int32_t w, int32_t h,
                             int32_t rate, bool allowMmx) const {
  const uint8_t* m2 = mulTable_[rate];
  const uint8_t* m1 = mulTable_[255 - rate];
  const bool vector = allowMmx && useMmx_ && w > 3 && h > 0 && rate > 0 && rate < 255;
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* out = d.Row(i);
    const uint8_t* a = s1.Row(i);
    const uint8_t* b = s2.Row(i);
    for (int32_t k = 0; k < w * 3; k += 64) {
      __builtin_prefetch(a + k);
      __builtin_prefetch(b + k);
    }
    // Rates 0 and 255 give one picture exactly on either path.
    if (rate == 0 || rate == 255) {
      // At rate 0 with D as S1 both rows are the same memory, which memmove allows and memcpy does
      // not.
      std::memmove(out, rate == 0 ? a : b, size_t(w) * 3);
      continue;
    }
    if (vector) {
      CrossFadeRowVector(out, a, b, w, rate, m2, m1);
      continue;
    }
    for (int32_t k = 0; k < w * 3; ++k) out[k] = uint8_t(m2[b[k]] + m1[a[k]]);
  }
}

// The weight k goes to S1 here, whereas CrossFade gives its rate to S2. The mask wraps k at both
// ends, so −1 becomes 255 and a long block repeats the ramp.
void CBlendEngine::RowGradient(const View& d, const View& s1, const View& s2, int32_t w, int32_t h,
                               int32_t start, bool down) const {
  for (int32_t i = 0; i < h; ++i) {
    const int32_t k = (down ? start + i : start - i) & 255;
    const uint8_t* mk = mulTable_[k];
    const uint8_t* mi = mulTable_[255 - k];
    uint8_t* out = d.Row(i);
    const uint8_t* a = s1.Row(i);
    const uint8_t* b = s2.Row(i);
    for (int32_t x = 0; x < w * 3; ++x) out[x] = uint8_t(mk[a[x]] + mi[b[x]]);
  }
}

void CBlendEngine::Brightness(const View& d, const View& s, int32_t w, int32_t h, int32_t k) const {
  const uint8_t* mk = mulTable_[k];
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* out = d.Row(i);
    const uint8_t* in = s.Row(i);
    for (int32_t x = 0; x < w * 3; ++x) out[x] = mk[in[x]];
  }
}

void CBlendEngine::ColourMix(const View& d, const View& s, int32_t w, int32_t h, int32_t r,
                             int32_t g, int32_t b, int32_t k) const {
  const uint8_t* mk = mulTable_[k];
  const uint8_t* mi = mulTable_[255 - k];
  const uint8_t colour[3] = {mi[b], mi[g], mi[r]};
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* out = d.Row(i);
    const uint8_t* in = s.Row(i);
    for (int32_t x = 0; x < w * 3; x += 3) {
      out[x] = uint8_t(mk[in[x]] + colour[0]);
      out[x + 1] = uint8_t(mk[in[x + 1]] + colour[1]);
      out[x + 2] = uint8_t(mk[in[x + 2]] + colour[2]);
    }
  }
}

void CBlendEngine::Mosaic(const View& d, const View& s1, const View& s2, int32_t w, int32_t h,
                          int32_t block, int32_t rate) const {
  block = std::max(block, 1);
  const uint8_t* m2 = mulTable_[rate];
  const uint8_t* m1 = mulTable_[255 - rate];
  // A shortened first column puts a block edge on the centre: w = 100 with block 32 gives 50 mod
  // 32 = 18, so edges fall at 18, 50 and 82. A remainder of 0 becomes a whole block, as a width of
  // 0 would stop the loop from advancing.
  const int32_t firstW = (w / 2) % block != 0 ? (w / 2) % block : block;
  const int32_t firstH = (h / 2) % block != 0 ? (h / 2) % block : block;
  for (int32_t top = 0; top < h;) {
    const int32_t bh = std::min(top == 0 ? firstH : block, h - top);
    for (int32_t left = 0; left < w;) {
      const int32_t bw = std::min(left == 0 ? firstW : block, w - left);
      const uint8_t* a = s1.Pixel(left, top);
      const uint8_t* b = s2.Pixel(left, top);
      const uint8_t colour[3] = {uint8_t(m2[b[0]] + m1[a[0]]), uint8_t(m2[b[1]] + m1[a[1]]),
                                 uint8_t(m2[b[2]] + m1[a[2]])};
      for (int32_t i = 0; i < bh; ++i) {
        uint8_t* out = d.Pixel(left, top + i);
        for (int32_t x = 0; x < bw; ++x) std::memcpy(out + 3 * x, colour, 3);
      }
      left += bw;
    }
    top += bh;
  }
}

// Each call keeps 240/255 of D and adds a sixteenth of the zoomed source, at most 240 + 15 = 255.
// Zoom 2 makes the step 128, so a pixel 10 right of the centre reads the one 5 right of it.
// Positions outside the source repeat its edge.
void CBlendEngine::ZoomGhost(const View& d, const View& s, int32_t w, int32_t h, float zoom) const {
  const int32_t step = Fixed8(1.0f / zoom);
  const uint8_t* keep = mulTable_[240];
  for (int32_t i = 0; i < h; ++i) {
    const int64_t sy = int64_t(h / 2) * 256 + int64_t(i - h / 2) * step;
    const int32_t row = int32_t(std::clamp<int64_t>(sy >> 8, 0, h - 1));
    const uint8_t* in = s.Row(row);
    uint8_t* out = d.Row(i);
    for (int32_t j = 0; j < w; ++j) {
      const int64_t sx = int64_t(w / 2) * 256 + int64_t(j - w / 2) * step;
      const uint8_t* p = in + 3 * std::clamp<int64_t>(sx >> 8, 0, w - 1);
      for (int c = 0; c < 3; ++c) out[3 * j + c] = uint8_t(keep[out[3 * j + c]] + p[c] / 16);
    }
  }
}

template <class F>
void CBlendEngine::ForTurned(int32_t w, int32_t h, int32_t angle, float scale, F f) const {
  const int32_t a = WrapDegrees(angle);
  const double c = cos_[a], s = sin_[a], inv = 1.0 / double(scale);
  const int64_t stepX = std::llround(c * inv * 65536.0);
  const int64_t stepY = std::llround(s * inv * 65536.0);
  const double x0 = -(w / 2);
  for (int32_t i = 0; i < h; ++i) {
    const double y = i - h / 2;
    // Each row's start is computed afresh, so the rounding of the steps builds up along one row at
    // most. At 90 degrees and scale 1, stepX is 0 and stepY is 65536: walking right in D walks
    // down in the source.
    int64_t sx = std::llround((w / 2 + (c * x0 - s * y) * inv) * 65536.0);
    int64_t sy = std::llround((h / 2 + (s * x0 + c * y) * inv) * 65536.0);
    // The shifts floor, so a position of −0.5 becomes pixel −1 and counts as outside instead of
    // landing on 0.
    for (int32_t j = 0; j < w; ++j, sx += stepX, sy += stepY) f(j, i, sx >> 16, sy >> 16);
  }
}

void CBlendEngine::RotoGhost(const View& d, const View& s, int32_t w, int32_t h, int32_t angle,
                             float scale) const {
  // Written this way round the test also turns away a NaN scale, and it keeps 1 / scale near 100
  // at most. D is left as it was.
  if (!(scale >= 0.01f)) return;
  const uint8_t* keep = mulTable_[240];
  ForTurned(w, h, angle, scale, [&](int32_t j, int32_t i, int64_t sx, int64_t sy) {
    if (sx < 0 || sx >= w || sy < 0 || sy >= h) return;
    const uint8_t* p = s.Pixel(int32_t(sx), int32_t(sy));
    uint8_t* out = d.Pixel(j, i);
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(keep[out[c]] + p[c] / 16);
  });
}

void CBlendEngine::RotateOver(const View& d, const View& s, const View& background, int32_t w,
                              int32_t h, int32_t angle, float scale) const {
  if (!(scale >= 0.01f)) return;
  ForTurned(w, h, angle, scale, [&](int32_t j, int32_t i, int64_t sx, int64_t sy) {
    const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
    std::memmove(d.Pixel(j, i), inside ? s.Pixel(int32_t(sx), int32_t(sy)) : background.Pixel(j, i),
                 3);
  });
}

void CBlendEngine::BeginMaskWipe() {
  if (!edgeWeightsFilled_) {
    componentcommon::FillEdgeWeights(edgeWeights_);
    edgeWeightsFilled_ = true;
  }
  lastThreshold_ = 0;
}

void CBlendEngine::MaskWipe(const View& d, const View& s1, const View& s2, int32_t w, int32_t h,
                            int32_t threshold) {
  const int32_t last = lastThreshold_;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* mask = s2.AlphaRow(i);
    const uint8_t* a = s1.Row(i);
    const uint8_t* b = s2.Row(i);
    uint8_t* out = d.Row(i);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t m = mask[x];
      if (m < threshold) {
        // Pixels under the last threshold got S2 in an earlier frame and are skipped, which relies
        // on D being kept and on thresholds that do not go down.
        if (m >= last) std::memmove(out + 3 * x, b + 3 * x, 3);
      } else if (m < threshold + 16) {
        // The index runs from 16 down to 1: with threshold 100, mask value 100 takes weight 16 and
        // 115 takes weight 1. Higher mask values leave D alone.
        const int32_t e = edgeWeights_[threshold + 16 - m];
        const uint8_t* me = mulTable_[e];
        const uint8_t* mi = mulTable_[255 - e];
        for (int c = 0; c < 3; ++c) out[3 * x + c] = uint8_t(mi[a[3 * x + c]] + me[b[3 * x + c]]);
      }
    }
  }
  lastThreshold_ = uint8_t(threshold);
}

void CBlendEngine::TileBlend(const View& d, int32_t w, int32_t h, const View& tile, int32_t tw,
                             int32_t th, int32_t px, int32_t py, int32_t rate) const {
  const uint8_t* mk = mulTable_[rate];
  const uint8_t* mi = mulTable_[255 - rate];
  // The C++ remainder keeps the sign, so −1 % 8 is −1; adding the tile size and reducing again
  // gives 7.
  const int32_t startX = ((px % tw) + tw) % tw;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* in = tile.Row((((py + i) % th) + th) % th);
    uint8_t* out = d.Row(i);
    int32_t sx = startX;
    for (int32_t j = 0; j < w; ++j) {
      for (int c = 0; c < 3; ++c) out[3 * j + c] = uint8_t(mi[out[3 * j + c]] + mk[in[3 * sx + c]]);
      if (++sx == tw) sx = 0;
    }
  }
}

void CBlendEngine::CopyBlock(const View& d, const View& s, int32_t w, int32_t h) const {
  const bool wide = s.surface->GetBitsPerPixel() == 16;
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* out = d.Row(i);
    const uint8_t* in = s.Row(i);
    if (!wide) {
      std::memmove(out, in, size_t(w) * 3);
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
      // The 5-6-5 parts are widened by repeating their top bits, so full scale stays full: 31
      // gives 248 + 7 = 255 and 63 gives 252 + 3 = 255.
      const uint32_t b5 = v & 31, g6 = (v >> 5) & 63, r5 = v >> 11;
      out[3 * x] = uint8_t(b5 * 8 + b5 / 4);
      out[3 * x + 1] = uint8_t(g6 * 4 + g6 / 16);
      out[3 * x + 2] = uint8_t(r5 * 8 + r5 / 4);
    }
  }
}

void CBlendEngine::FillBlock(const View& d, int32_t w, int32_t h, int32_t r, int32_t g,
                             int32_t b) const {
  const uint8_t colour[3] = {uint8_t(b), uint8_t(g), uint8_t(r)};
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* out = d.Row(i);
    for (int32_t x = 0; x < w; ++x) std::memcpy(out + 3 * x, colour, 3);
  }
}

void CBlendEngine::StretchBlock(const View& d, int32_t x, int32_t y, int32_t w, int32_t h,
                                const View& s, int32_t sw, int32_t sh, float fx, float fy, float fw,
                                float fh) const {
  if (w <= 0 || h <= 0) return;
  // 100 source columns into 40 give a step of 2.5 · 256 = 640, so column 1 reads 2 and column 39
  // reads 97. 5 into 3 gives 427 where the exact step is 426.67.
  const int64_t stepX = Fixed8(fw / float(w)), stepY = Fixed8(fh / float(h));
  int64_t sy = Fixed8(fy);
  // The rounded steps may overshoot the last source row or column by a little: kept inside.
  for (int32_t i = 0; i < h; ++i, sy += stepY) {
    const uint8_t* in = s.Row(int32_t(std::clamp<int64_t>(sy >> 8, 0, sh - 1)));
    uint8_t* out = d.Pixel(x, y + i);
    int64_t sx = Fixed8(fx);
    for (int32_t j = 0; j < w; ++j, sx += stepX) {
      std::memmove(out + 3 * j, in + 3 * std::clamp<int64_t>(sx >> 8, 0, sw - 1), 3);
    }
  }
}

}  // namespace pixelblender
