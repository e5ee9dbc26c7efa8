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
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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

// S·k / 256 and D·(255 − k) / 256 (floored) summed and saturated for 16 bytes; the source and
// destination bytes go in as the high halves of 16-bit lanes, so one high multiply does each.
inline __m128i VectorBlendHigh(__m128i s, __m128i d, __m128i kLo, __m128i kHi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i all = _mm_set1_epi16(255);
  const __m128i lo =
      _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, s), kLo),
                    _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d), _mm_sub_epi16(all, kLo)));
  const __m128i hi =
      _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, s), kHi),
                    _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d), _mm_sub_epi16(all, kHi)));
  return _mm_packus_epi16(lo, hi);
}

// Four whole groups of AlphaBlend's vector formula: 16 pixels at d and s, their alphas in a.
inline void AlphaBlend16(uint8_t* d, const uint8_t* s, __m128i a) {
  // The alphas of pixels 0 to 7 and 8 to 15 as 16-bit lanes, each lane of a weight vector the
  // alpha of the pixel its byte belongs to (bytes 3p to 3p + 2 are pixel p's).
  const __m128i zero = _mm_setzero_si128();
  const __m128i words[2] = {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
  __m128i k[6];
  for (int half = 0; half < 2; ++half) {
    const __m128i w = words[half];
    const __m128i low = _mm_unpacklo_epi64(w, w), high = _mm_unpackhi_epi64(w, w);
    // Pixels 0 0 0 1 | 1 1 2 2, then 2 3 3 3 | 4 4 4 5, then 5 5 6 6 | 6 7 7 7 of the eight.
    k[3 * half] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, _MM_SHUFFLE(1, 0, 0, 0)),
                                      _MM_SHUFFLE(2, 2, 1, 1));
    k[3 * half + 1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 3, 3, 2)),
                                          _MM_SHUFFLE(1, 0, 0, 0));
    k[3 * half + 2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(2, 2, 1, 1)),
                                          _MM_SHUFFLE(3, 3, 3, 2));
  }
  for (int i = 0; i < 3; ++i) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * i),
                     VectorBlendHigh(sv, dv, k[2 * i], k[2 * i + 1]));
  }
}

// Eight whole groups (32 pixels, 96 bytes) of AlphaBlend's vector formula in 256-bit lanes, for
// processors with AVX2. Each 128-bit half of a weight source holds the 16 alphas from the first
// pixel its 16 data bytes touch, and a byte shuffle spreads them into 16-bit weights.
struct AlphaSpread {
  alignas(32) int8_t low[3][32];
  alignas(32) int8_t high[3][32];
};

constexpr int32_t kAlphaWindow[3][2] = {{0, 5}, {10, 16}, {21, 26}};

constexpr AlphaSpread MakeAlphaSpread() {
  AlphaSpread spread{};
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t lane = 0; lane < 2; ++lane) {
      for (int32_t w = 0; w < 8; ++w) {
        for (int32_t part = 0; part < 2; ++part) {
          const int32_t byte = 32 * i + 16 * lane + 8 * part + w;
          const int8_t index = int8_t(byte / 3 - kAlphaWindow[i][lane]);
          int8_t* mask = part == 0 ? spread.low[i] : spread.high[i];
          mask[16 * lane + 2 * w] = index;
          mask[16 * lane + 2 * w + 1] = int8_t(-128);
        }
      }
    }
  }
  return spread;
}

inline constexpr AlphaSpread kAlphaSpread = MakeAlphaSpread();

// S·k / 256 + D·(255 − k) / 256 (floored, saturated) for the 32 bytes at d and s, the weights of
// each 128-bit half's bytes 0 to 7 in kLo and 8 to 15 in kHi.
__attribute__((target("avx2"))) inline void Blend32Bytes(uint8_t* d, const uint8_t* s, __m256i kLo,
                                                         __m256i kHi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i all = _mm256_set1_epi16(255);
  const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i rl = _mm256_add_epi16(
      _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, sv), kLo),
      _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, dv), _mm256_sub_epi16(all, kLo)));
  const __m256i rh = _mm256_add_epi16(
      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, sv), kHi),
      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, dv), _mm256_sub_epi16(all, kHi)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(rl, rh));
}

// False, with nothing written, when one of the eight groups has four alphas of 0 or of 255.
__attribute__((target("avx2"))) inline bool AlphaBlend32(uint8_t* d, const uint8_t* s,
                                                         const uint8_t* alpha) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha));
  const __m256i special = _mm256_or_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi32(a, _mm256_set1_epi32(-1)));
  if (_mm256_movemask_epi8(special) != 0) return false;
  const __m128i lo = _mm256_castsi256_si128(a);
  // The 32 pixels of one alpha (a picture of even translucency) share one weight vector: every
  // lane gets the weight it would get spread, so the bytes are the same.
  const __m256i first = _mm256_broadcastb_epi8(lo);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, first)) == -1) {
    const __m256i k = _mm256_unpacklo_epi8(first, _mm256_setzero_si256());
    for (int32_t i = 0; i < 3; ++i) Blend32Bytes(d + 32 * i, s + 32 * i, k, k);
    return true;
  }
  const __m128i hi = _mm256_extracti128_si256(a, 1);
  const __m256i windows[3] = {_mm256_setr_m128i(lo, _mm_alignr_epi8(hi, lo, 5)),
                              _mm256_setr_m128i(_mm_alignr_epi8(hi, lo, 10), hi),
                              _mm256_setr_m128i(_mm_srli_si128(hi, 5), _mm_srli_si128(hi, 10))};
  for (int32_t i = 0; i < 3; ++i) {
    const __m256i kLo = _mm256_shuffle_epi8(
        windows[i], _mm256_load_si256(reinterpret_cast<const __m256i*>(kAlphaSpread.low[i])));
    const __m256i kHi = _mm256_shuffle_epi8(
        windows[i], _mm256_load_si256(reinterpret_cast<const __m256i*>(kAlphaSpread.high[i])));
    Blend32Bytes(d + 32 * i, s + 32 * i, kLo, kHi);
  }
  return true;
}

inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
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

// A block of h rows of w pixels: the first row of the destination's pixels, of the source's
// pixels and of the source's alpha (null when the operation reads none), and the distance in
// bytes from each row of a plane to the next.
struct RowBlock {
  uint8_t* d;
  const uint8_t* s;
  const uint8_t* alpha;
  ptrdiff_t dStep, sStep, alphaStep;
  int32_t w, h;
};

namespace detail {

// How a row of w pixels splits: head pixels before the source's first 4-byte boundary, whole
// groups of 4 after them, the tail pixels after the groups, and how many of the groups may go
// several at a time (all of them unless the row's source and destination groups overlap in
// memory, then none).
struct RowShape {
  int32_t head, groups, tail, wide;
};

inline RowShape ShapeOf(const uint8_t* d, const uint8_t* s, int32_t w) {
  const int32_t head = HeadPixels(s, w);
  const int32_t groups = (w - head) / 4;
  const uintptr_t dAt = reinterpret_cast<uintptr_t>(d + head * 3);
  const uintptr_t sAt = reinterpret_cast<uintptr_t>(s + head * 3);
  const uintptr_t rowBytes = uintptr_t(groups) * 12;
  return {head, groups, (w - head) % 4,
          dAt + rowBytes <= sAt || sAt + rowBytes <= dAt ? groups : 0};
}

// AlphaBlend of one row, split as `shape` says, by the vector contract; with kAvx2 eight groups go
// at once where the row allows it (the caller is compiled for AVX2 then).
template <bool kAvx2>
inline void AlphaBlendShapedRow(uint8_t* d, const uint8_t* s, const uint8_t* alpha, RowShape shape,
                                const CByteTable& mul) {
  const int32_t head = shape.head, groups = shape.groups, wide = shape.wide;
  AlphaBlendRowTable(d, s, alpha, head, mul);
  d += head * 3, s += head * 3, alpha += head;
  // One group: all 0 is skipped, all 255 copied, any other by the formula.
  const auto group = [](uint8_t* gd, const uint8_t* gs, const uint8_t* ga) {
    uint32_t four;
    std::memcpy(&four, ga, 4);
    if (four == 0) return;
    if (four == 0xFFFFFFFFu) {
      std::memcpy(gd, gs, 12);
      return;
    }
    // The 4 alphas as 16-bit lanes, each repeated for its pixel's 3 bytes.
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(four)), _mm_setzero_si128());
    const __m128i twice = _mm_unpacklo_epi64(words, words);
    const __m128i kLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twice, _MM_SHUFFLE(1, 0, 0, 0)),
                                            _MM_SHUFFLE(2, 2, 1, 1));
    const __m128i kHi = _mm_shufflelo_epi16(twice, _MM_SHUFFLE(3, 3, 3, 2));
    Store12(gd, VectorBlend(Load12(gs), Load12(gd), kLo, kHi));
  };
  int32_t g = 0;
  // Four groups (16 pixels, 48 bytes) at a time; when one of them is all 0 or all 255, those
  // four one by one. Rows that overlap in memory go group by group, as each group reads what
  // the groups before it wrote.
  if constexpr (kAvx2) {
    // Eight groups at a time until one of them is all 0 or all 255; from there four at a time.
    for (; g + 8 <= wide && AlphaBlend32(d, s, alpha); g += 8, d += 96, s += 96, alpha += 32) {
    }
  }
  for (; g + 4 <= wide; g += 4, d += 48, s += 48, alpha += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()),
                                         _mm_cmpeq_epi32(a, _mm_set1_epi32(-1)));
    if (_mm_movemask_epi8(special) == 0) {
      AlphaBlend16(d, s, a);
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_set1_epi8(-1))) == 0xFFFF) {
      // Four groups all 255 are copied at once (the rows do not overlap here), four all 0 left.
      std::memcpy(d, s, 48);
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) != 0xFFFF) {
      for (int32_t i = 0; i < 4; ++i) group(d + 12 * i, s + 12 * i, alpha + 4 * i);
    }
  }
  for (; g < groups; ++g, d += 12, s += 12, alpha += 4) group(d, s, alpha);
  AlphaBlendRowTable(d, s, alpha, shape.tail, mul);
}

// The lowest and one past the highest byte offset from a plane's first row that its h rows of
// `bytes` bytes, `step` apart, touch.
inline std::pair<ptrdiff_t, ptrdiff_t> RowsSpan(ptrdiff_t step, int32_t h, int32_t bytes) {
  const ptrdiff_t last = step * (h - 1);
  return {last < 0 ? last : 0, (last > 0 ? last : 0) + bytes};
}

template <bool kAvx2>
inline void AlphaBlendRows(const RowBlock& b, const CByteTable& mul) {
  uint8_t* d = b.d;
  const uint8_t* s = b.s;
  const uint8_t* alpha = b.alpha;
  // Every row splits as the first does when the source rows all start at the same distance from
  // a 4-byte boundary and no destination row touches any source row: then the split is worked
  // out once for the block.
  const auto [dLow, dHigh] = RowsSpan(b.dStep, b.h, b.w * 3);
  const auto [sLow, sHigh] = RowsSpan(b.sStep, b.h, b.w * 3);
  const uintptr_t dAt = reinterpret_cast<uintptr_t>(d), sAt = reinterpret_cast<uintptr_t>(s);
  if (b.sStep % 4 == 0 && (dAt + dHigh <= sAt + sLow || sAt + sHigh <= dAt + dLow)) {
    const RowShape shape = ShapeOf(d, s, b.w);
    for (int32_t i = 0; i < b.h; ++i, d += b.dStep, s += b.sStep, alpha += b.alphaStep) {
      AlphaBlendShapedRow<kAvx2>(d, s, alpha, shape, mul);
    }
    return;
  }
  for (int32_t i = 0; i < b.h; ++i, d += b.dStep, s += b.sStep, alpha += b.alphaStep) {
    AlphaBlendShapedRow<kAvx2>(d, s, alpha, ShapeOf(d, s, b.w), mul);
  }
}

// The row loop compiled for AVX2 with every kernel inside it, so a row costs no call.
__attribute__((target("avx2"), flatten)) inline void AlphaBlendRowsAvx2(const RowBlock& b,
                                                                        const CByteTable& mul) {
  AlphaBlendRows<true>(b, mul);
}

__attribute__((flatten)) inline void AlphaBlendRowsSse2(const RowBlock& b, const CByteTable& mul) {
  AlphaBlendRows<false>(b, mul);
}

}  // namespace detail

namespace detail {

// h rows of 32 to 256 bytes in 32-byte pieces, the last of them ending at the row's end; a row
// whose source and destination overlap goes through memmove.
__attribute__((target("avx2"))) inline void CopyShortRowsAvx2(uint8_t* d, ptrdiff_t dStep,
                                                              const uint8_t* s, ptrdiff_t sStep,
                                                              size_t bytes, int32_t h) {
  const size_t last = bytes - 32;
  for (int32_t i = 0; i < h; ++i, d += dStep, s += sStep) {
    const uintptr_t dAt = reinterpret_cast<uintptr_t>(d), sAt = reinterpret_cast<uintptr_t>(s);
    if (!(dAt + bytes <= sAt || sAt + bytes <= dAt)) {
      std::memmove(d, s, bytes);
      continue;
    }
    for (size_t at = 0; at < last; at += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + at),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + last),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + last)));
  }
}

}  // namespace detail

// Copies h rows of `bytes` (32 to 256) bytes, the rows of each plane `step` bytes apart, each row
// as memmove copies it.
inline void CopyShortRows(uint8_t* d, ptrdiff_t dStep, const uint8_t* s, ptrdiff_t sStep,
                          size_t bytes, int32_t h) {
  if (detail::HasAvx2()) {
    detail::CopyShortRowsAvx2(d, dStep, s, sStep, bytes, h);
    return;
  }
  for (int32_t i = 0; i < h; ++i, d += dStep, s += sStep) std::memmove(d, s, bytes);
}

// AlphaBlend of one row by the vector contract; `alpha` is the source's alpha row.
inline void AlphaBlendRowVector(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int32_t w,
                                const CByteTable& mul) {
  const RowBlock row{d, s, alpha, 0, 0, 0, w, 1};
  if (detail::HasAvx2()) {
    detail::AlphaBlendRowsAvx2(row, mul);
  } else {
    detail::AlphaBlendRowsSse2(row, mul);
  }
}

// AlphaBlend of a block by the vector contract.
inline void AlphaBlendBlockVector(const RowBlock& block, const CByteTable& mul) {
  if (detail::HasAvx2()) {
    detail::AlphaBlendRowsAvx2(block, mul);
  } else {
    detail::AlphaBlendRowsSse2(block, mul);
  }
}

}  // namespace componentcommon
