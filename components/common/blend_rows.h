// The row kernels of the hot blends, shared by Graph (its table path and its vector path) and
// PixelOpsSimd. A row is w pixels of three bytes (blue, green, red); the caller walks the rows.
//
// The vector path keeps the contract of the processor code it stands in for: per row, the first
// (source address mod 4) pixels by the table formula, which brings the source to a 4-byte
// boundary; then groups of 4 pixels (12 bytes) with D = sat(floor(S·k / 256) + floor(D·(255 − k)
// / 256)); then the rest by the table formula. That formula may give a byte up to 2 below the
// table's, and for AlphaBlend a group whose 4 alphas are all 0 is skipped and all 255 is copied,
// while alpha 0 inside a mixed group still darkens D to floor(D·255 / 256). SSE2 does the groups.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "components/common/blend_tables.h"

namespace componentcommon {

// D = mul[rate][S] + mul[255 − rate][D] for `bytes` bytes.
inline void BlendBytesTable(uint8_t* d, const uint8_t* s, int32_t bytes, int32_t rate,
                            const CByteTable& mul) {
  const uint8_t* ms = mul[rate];
  const uint8_t* md = mul[255 - rate];
  for (int32_t i = 0; i < bytes; ++i) d[i] = uint8_t(ms[s[i]] + md[d[i]]);
}

// One pixel of AlphaBlend by the table: alpha 0 leaves D, 255 copies S.
inline void AlphaBlendPixelTable(uint8_t* d, const uint8_t* s, uint8_t a, const CByteTable& mul) {
  if (a == 0) return;
  if (a == 255) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    return;
  }
  const uint8_t* ms = mul[a];
  const uint8_t* md = mul[255 - a];
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(ms[s[c]] + md[d[c]]);
}

inline void AlphaBlendRowTable(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int32_t w,
                               const CByteTable& mul) {
  for (int32_t x = 0; x < w; ++x) AlphaBlendPixelTable(d + 3 * x, s + 3 * x, alpha[x], mul);
}

namespace detail {

// sat(floor(S·k / 256) + floor(D·(255 − k) / 256)) on 8 bytes widened to 16 bits each.
inline __m128i VectorBlend16(__m128i s16, __m128i d16, __m128i k16, __m128i inverse16) {
  const __m128i sk = _mm_srli_epi16(_mm_mullo_epi16(s16, k16), 8);
  const __m128i dk = _mm_srli_epi16(_mm_mullo_epi16(d16, inverse16), 8);
  return _mm_add_epi16(sk, dk);
}

// The vector formula on 16 bytes, the weights of bytes 0 to 7 and 8 to 15 as 16-bit lanes.
inline __m128i VectorBlend(__m128i s, __m128i d, __m128i kLo, __m128i kHi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i all = _mm_set1_epi16(255);
  const __m128i lo = VectorBlend16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), kLo,
                                   _mm_sub_epi16(all, kLo));
  const __m128i hi = VectorBlend16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), kHi,
                                   _mm_sub_epi16(all, kHi));
  return _mm_packus_epi16(lo, hi);
}

// The first n (below 16) bytes at p, without reading past them.
inline __m128i LoadPart(const uint8_t* p, int32_t n) {
  uint8_t bytes[16] = {};
  std::memcpy(bytes, p, size_t(n));
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline void StorePart(uint8_t* p, __m128i v, int32_t n) {
  uint8_t bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v);
  std::memcpy(p, bytes, size_t(n));
}

// The 12 bytes of a group of 4 pixels, neither read nor written past.
inline __m128i Load12(const uint8_t* p) {
  int32_t high;
  std::memcpy(&high, p + 8, 4);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_cvtsi32_si128(high));
}

inline void Store12(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const int32_t high = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  std::memcpy(p + 8, &high, 4);
}

inline int32_t HeadPixels(const uint8_t* s, int32_t w) {
  const int32_t head = int32_t(reinterpret_cast<uintptr_t>(s) % 4);
  return head < w ? head : w;
}

}  // namespace detail

// Blend of one row by the vector contract (rate 1 to 254).
inline void BlendRowVector(uint8_t* d, const uint8_t* s, int32_t w, int32_t rate,
                           const CByteTable& mul) {
  const int32_t head = detail::HeadPixels(s, w);
  BlendBytesTable(d, s, head * 3, rate, mul);
  d += head * 3, s += head * 3;
  const int32_t groups = (w - head) / 4;
  // The weight is the same for every byte, so the groups' bytes go through 16 at a time.
  int32_t bytes = groups * 12;
  const __m128i k = _mm_set1_epi16(int16_t(rate));
  for (; bytes >= 16; bytes -= 16, d += 16, s += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), detail::VectorBlend(sv, dv, k, k));
  }
  if (bytes > 0) {
    detail::StorePart(
        d, detail::VectorBlend(detail::LoadPart(s, bytes), detail::LoadPart(d, bytes), k, k),
        bytes);
    d += bytes, s += bytes;
  }
  BlendBytesTable(d, s, ((w - head) % 4) * 3, rate, mul);
}

// AlphaBlend of one row by the vector contract; `alpha` is the source's alpha row.
inline void AlphaBlendRowVector(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int32_t w,
                                const CByteTable& mul) {
  const int32_t head = detail::HeadPixels(s, w);
  AlphaBlendRowTable(d, s, alpha, head, mul);
  d += head * 3, s += head * 3, alpha += head;
  const int32_t groups = (w - head) / 4;
  for (int32_t g = 0; g < groups; ++g, d += 12, s += 12, alpha += 4) {
    uint32_t four;
    std::memcpy(&four, alpha, 4);
    if (four == 0) continue;
    if (four == 0xFFFFFFFFu) {
      std::memcpy(d, s, 12);
      continue;
    }
    // The 4 alphas as 16-bit lanes, each repeated for its pixel's 3 bytes.
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(four)), _mm_setzero_si128());
    const __m128i twice = _mm_unpacklo_epi64(words, words);
    const __m128i kLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twice, _MM_SHUFFLE(1, 0, 0, 0)),
                                            _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i kHi = _mm_shufflelo_epi16(twice, _MM_SHUFFLE(3, 3, 3, 2));
    detail::Store12(d, detail::VectorBlend(detail::Load12(s), detail::Load12(d), kLo, kHi));
  }
  AlphaBlendRowTable(d, s, alpha, (w - head) % 4, mul);
}

}  // namespace componentcommon
