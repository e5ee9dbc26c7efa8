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

void FillSse2(uint8_t* dst, int32_t count, const uint8_t pixel[4]) {
  int32_t value;
  std::memcpy(&value, pixel, 4);
  const __m128i v = _mm_set1_epi32(value);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  for (; i < count; ++i, dst += 4) std::memcpy(dst, &value, 4);
}

constexpr PixelRows kVector{BlendByAlphaSse2, BlendByAlphaKeepAlphaSse2, FillSse2};

#endif

constexpr PixelRows kScalar{BlendByAlphaScalar, BlendByAlphaKeepAlphaScalar, FillScalar};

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
