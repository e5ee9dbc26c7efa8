// The SSE2 row kernels and their scalar twins. No alignment is assumed: rows of a surface need
// not start on a 16-byte boundary, so every vector load and store is unaligned, and the last
// pixels of a row are done singly without touching the bytes that follow the row.
#include "image/detail/graph_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace graph::detail {

namespace {

void StretchBilinearScalar(uint8_t* dst, const uint8_t* upper, const uint8_t* lower,
                           const BilinearTap* across, int32_t count, int32_t wy) {
  for (int32_t i = 0; i < count; ++i, dst += 4) {
    const BilinearTap& tx = across[i];
    const uint8_t* p00 = upper + size_t(tx.at) * 4;
    const uint8_t* p10 = upper + size_t(tx.next) * 4;
    const uint8_t* p01 = lower + size_t(tx.at) * 4;
    const uint8_t* p11 = lower + size_t(tx.next) * 4;
    for (int c = 0; c < 4; ++c) {
      const int32_t top = p00[c] + (((p10[c] - p00[c]) * tx.weight) >> 8);
      const int32_t bottom = p01[c] + (((p11[c] - p01[c]) * tx.weight) >> 8);
      dst[c] = uint8_t(top + (((bottom - top) * wy) >> 8));
    }
  }
}

void BlendByAlphaScalar(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const int f = src[3] >> 1;
    for (int c = 0; c < 3; ++c) dst[c] = uint8_t(dst[c] + (((src[c] - dst[c]) * f) >> 7));
    dst[3] = 0;
  }
}

void BlendByAlphaKeepAlphaScalar(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const int a = src[3];
    for (int c = 0; c < 3; ++c) dst[c] = uint8_t(dst[c] + (((src[c] - dst[c]) * a) >> 8));
  }
}

void PaintByAlphaScalar(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t colour[3]) {
  for (int32_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const int32_t a = src[3];
    for (int c = 0; c < 3; ++c) {
      dst[c] = uint8_t((2 * (255 - a) * dst[c] + 1) / 510 + (2 * a * colour[c] + 1) / 510);
    }
  }
}

void FillScalar(uint8_t* dst, int32_t count, const uint8_t pixel[4]) {
  for (int32_t i = 0; i < count; ++i, dst += 4) std::memcpy(dst, pixel, 4);
}

#if defined(__SSE2__)

// Two pixels widened to 16 bits per byte, blended, with `f` holding each pixel's factor in
// the four lanes of that pixel.
inline __m128i BlendHalf(__m128i s, __m128i d, __m128i f) {
  const __m128i delta = _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(s, d), f), 7);
  return _mm_add_epi16(d, delta);
}

// Per pixel of the 32-bit lanes: alpha >> 1 in both 16-bit halves of the lane.
inline __m128i Factors(__m128i s) {
  const __m128i f = _mm_srli_epi32(s, 25);
  return _mm_or_si128(f, _mm_slli_epi32(f, 16));
}

void BlendByAlphaSse2(uint8_t* dst, const uint8_t* src, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i f = Factors(s);
    const __m128i lo =
        BlendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(f, f));
    const __m128i hi =
        BlendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(f, f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_and_si128(_mm_packus_epi16(lo, hi), colourMask));
  }
  for (; i < count; ++i, dst += 4, src += 4) {
    int32_t sv, dv;
    std::memcpy(&sv, src, 4);
    std::memcpy(&dv, dst, 4);
    const __m128i s = _mm_cvtsi32_si128(sv);
    const __m128i d = _mm_cvtsi32_si128(dv);
    const __m128i f = Factors(s);
    const __m128i lo =
        BlendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(f, f));
    const int32_t out = _mm_cvtsi128_si32(_mm_and_si128(_mm_packus_epi16(lo, lo), colourMask));
    std::memcpy(dst, &out, 4);
  }
}

// The full-alpha product does not fit 16 bits, so it is taken from the high half of a 32-bit
// product: ((s - d) << 7) * (alpha << 1) >> 16 is (s - d) * alpha >> 8, floored like the shift.
inline __m128i BlendHalfKeepAlpha(__m128i s, __m128i d, __m128i a2) {
  const __m128i delta = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(s, d), 7), a2);
  return _mm_add_epi16(d, delta);
}

// Per pixel of the 32-bit lanes: alpha << 1 in both 16-bit halves of the lane.
inline __m128i DoubledAlphas(__m128i s) {
  const __m128i a = _mm_slli_epi32(_mm_srli_epi32(s, 24), 1);
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

void BlendByAlphaKeepAlphaSse2(uint8_t* dst, const uint8_t* src, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i a = DoubledAlphas(s);
    const __m128i lo = BlendHalfKeepAlpha(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero),
                                          _mm_unpacklo_epi32(a, a));
    const __m128i hi = BlendHalfKeepAlpha(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero),
                                          _mm_unpackhi_epi32(a, a));
    const __m128i colour = _mm_andnot_si128(alphaMask, _mm_packus_epi16(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(colour, _mm_and_si128(d, alphaMask)));
  }
  BlendByAlphaKeepAlphaScalar(dst, src, count - i);
}

// Pixels one by one up to a 16-byte boundary (rows hold whole 4-byte pixels, so it comes after
// at most three when the row is 4-byte aligned), then aligned stores 64 bytes at a time.
void FillSse2(uint8_t* dst, int32_t count, const uint8_t pixel[4]) {
  int32_t value;
  std::memcpy(&value, pixel, 4);
  const __m128i v = _mm_set1_epi32(value);
  int32_t i = 0;
  if ((reinterpret_cast<uintptr_t>(dst) & 3) == 0) {
    for (; i < count && (reinterpret_cast<uintptr_t>(dst) & 15) != 0; ++i, dst += 4) {
      std::memcpy(dst, &value, 4);
    }
    for (; i + 16 <= count; i += 16, dst += 64) {
      auto* out = reinterpret_cast<__m128i*>(dst);
      _mm_store_si128(out, v);
      _mm_store_si128(out + 1, v);
      _mm_store_si128(out + 2, v);
      _mm_store_si128(out + 3, v);
    }
    for (; i + 4 <= count; i += 4, dst += 16) _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
  }
  for (; i + 4 <= count; i += 4, dst += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  for (; i < count; ++i, dst += 4) std::memcpy(dst, &value, 4);
}

// a + ((b - a) * w >> 8) with an arithmetic shift is (a * (256 - w) + b * w) >> 8 exactly (a * 256
// is a whole multiple of 256), and for bytes a, b and w <= 255 both products and their sum fit an
// unsigned 16-bit lane: so four channels of two pixels go through one register.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i w, __m128i inverse) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inverse), _mm_mullo_epi16(b, w)), 8);
}

inline __m128i TwoPixels(const uint8_t* row, int32_t first, int32_t second) {
  int32_t a, b;
  std::memcpy(&a, row + size_t(first) * 4, 4);
  std::memcpy(&b, row + size_t(second) * 4, 4);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                           _mm_setzero_si128());
}

void StretchBilinearSse2(uint8_t* dst, const uint8_t* upper, const uint8_t* lower,
                         const BilinearTap* across, int32_t count, int32_t wy) {
  const __m128i all = _mm_set1_epi16(256);
  const __m128i down = _mm_set1_epi16(int16_t(wy));
  const __m128i downInverse = _mm_sub_epi16(all, down);
  int32_t i = 0;
  for (; i + 2 <= count; i += 2, dst += 8) {
    const BilinearTap& t0 = across[i];
    const BilinearTap& t1 = across[i + 1];
    const __m128i w =
        _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(t0.weight)), _mm_set1_epi16(int16_t(t1.weight)));
    const __m128i inverse = _mm_sub_epi16(all, w);
    const __m128i top =
        Lerp16(TwoPixels(upper, t0.at, t1.at), TwoPixels(upper, t0.next, t1.next), w, inverse);
    const __m128i bottom =
        Lerp16(TwoPixels(lower, t0.at, t1.at), TwoPixels(lower, t0.next, t1.next), w, inverse);
    const __m128i out = Lerp16(top, bottom, down, downInverse);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(out, out));
  }
  StretchBilinearScalar(dst, upper, lower, across + i, count - i, wy);
}

// (2 a x + 1) / 510 is a x / 255 rounded down (a x is whole, so adding a half never reaches
// the next multiple of 255), which for a x <= 65025 is (t + (t >> 8)) >> 8 with t = a x + 1, all
// in unsigned 16-bit lanes.
inline __m128i Divide255(__m128i product) {
  const __m128i t = _mm_add_epi16(product, _mm_set1_epi16(1));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Two pixels widened to 16 bits per byte, the colour painted by each pixel's source alpha; the
// alpha lanes keep the destination's.
inline __m128i PaintHalf(__m128i s, __m128i d, __m128i colour, __m128i alphaLanes) {
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
  const __m128i painted =
      _mm_add_epi16(Divide255(_mm_mullo_epi16(inverse, d)), Divide255(_mm_mullo_epi16(a, colour)));
  return _mm_or_si128(_mm_and_si128(alphaLanes, d), _mm_andnot_si128(alphaLanes, painted));
}

void PaintByAlphaSse2(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t colour[3]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c =
      _mm_set_epi16(0, colour[2], colour[1], colour[0], 0, colour[2], colour[1], colour[0]);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16, src += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i low =
        PaintHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), c, alphaLanes);
    const __m128i high =
        PaintHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), c, alphaLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(low, high));
  }
  PaintByAlphaScalar(dst, src, count - i, colour);
}

constexpr PixelRows kVector{BlendByAlphaSse2, BlendByAlphaKeepAlphaSse2, FillSse2,
                            StretchBilinearSse2, PaintByAlphaSse2};

#endif

constexpr PixelRows kScalar{BlendByAlphaScalar, BlendByAlphaKeepAlphaScalar, FillScalar,
                            StretchBilinearScalar, PaintByAlphaScalar};

}  // namespace

const PixelRows& ScalarRows() {
  return kScalar;
}

#if defined(__SSE2__)
const PixelRows& VectorRows() {
  return kVector;
}
bool VectorRowsAreSse2() {
  return true;
}
#else
const PixelRows& VectorRows() {
  return kScalar;
}
bool VectorRowsAreSse2() {
  return false;
}
#endif

}  // namespace graph::detail
