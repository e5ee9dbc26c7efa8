// Picture and macroblock decoding of the movie bitstream (see picture_decoder.h).

#include "media/movie/picture_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "media/movie/frame_buffer.h"
#include "media/movie/vidra_header.h"
#include "media/movie/vlc.h"

namespace vidra {

namespace {

// Relaxed reads are enough, because no other data is published through the flag; a change seen
// late only affects which code path runs.
std::atomic<bool> g_simd_enabled{true};

// The processor is asked once, on the first call, while the switch is read on every call. The SSE2
// prediction checks the switch alone.
inline bool UseAvx2() {
#if defined(__x86_64__)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 && g_simd_enabled.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

// Governs both the AVX2 transform and the SSE2 prediction, and may be changed between blocks.
void SetSimdEnabled(bool enabled) {
  g_simd_enabled.store(enabled);
}

// Reports the switch and not the processor: without AVX2 it can still be true, with the prediction
// in SSE2 and the transform on the generic path.
bool IsSimdEnabled() {
#if defined(__x86_64__)
  return g_simd_enabled.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// Turns a position in coding order into a row-major index into the block: position 2 gives 8,
// which is row 1, column 0. The index must be below 64, so callers check the position first.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Indexed like the block, row by row. The block decoders multiply these factors in as they store
// each coefficient, and InverseTransform relies on that. Factor 32 at index 0 and the final
// division by 256 leave one eighth of the DC value.
const int32_t kPrescale[64] = {32, 44, 42, 38, 32, 25, 17, 9,  44, 62, 58, 52, 44, 35, 24, 12,
                               42, 58, 55, 49, 42, 33, 23, 12, 38, 52, 49, 44, 38, 30, 20, 10,
                               32, 44, 42, 38, 32, 25, 17, 9,  25, 35, 33, 30, 25, 20, 14, 7,
                               17, 24, 23, 20, 17, 14, 9,  5,  9,  12, 12, 10, 9,  7,  5,  2};

namespace {

// (x + 128) / 256, truncating toward zero.
template <class T>
inline T RoundDown256(T x) {
  // Division and a right shift differ below zero: for -300 the sum is -172, which divides to 0 but
  // would shift to -1.
  return (x + 128) / 256;
}

// One pass of the transform over eight lines at once: x[k][i] is input k of line i, y[k][i] its
// output k. Written lane by lane so that the compiler turns each step into vector instructions.
// kRowPass selects the rounding of b.
template <class T, bool kRowPass>
inline void TransformLanes(const T (&x)[8][8], T (&y)[8][8]) {
  for (int i = 0; i < 8; ++i) {
    const T x0 = x[0][i], x1 = x[1][i], x2 = x[2][i], x3 = x[3][i];
    const T x4 = x[4][i], x5 = x[5][i], x6 = x[6][i], x7 = x[7][i];
    // The even inputs produce p0 to p3 and the odd ones s, a, c and m; each pair of mirrored
    // outputs, such as 0 and 7, is then one sum and one difference.
    const T t = x2 + x6;
    const T z10 = x5 - x3;
    const T z12 = x1 - x7;
    const T s = (x1 + x7) + (x3 + x5);
    const T d = (x1 + x7) - (x3 + x5);
    const T a = RoundDown256<T>(473 * z12 - 196 * z10) - s;
    // The column pass rounds down and the row pass toward zero. With d = -1 the sum is -362 + 128
    // = -234, which gives -1 in the column pass and 0 in the row pass, so the two forms cannot be
    // merged.
    const T b = kRowPass ? RoundDown256<T>(362 * d) : T((362 * d + 128) >> 8);
    const T c = a - b;
    const T e = RoundDown256<T>(362 * (x2 - x6)) - t;
    const T g = RoundDown256<T>(196 * z12 + 473 * z10);
    const T m = -c - g;
    const T p0 = (x0 + x4) + t;
    const T p3 = (x0 + x4) - t;
    const T p1 = (x0 - x4) + e;
    const T p2 = (x0 - x4) - e;
    y[0][i] = p0 + s;
    y[1][i] = p1 + a;
    y[2][i] = p2 - c;
    y[3][i] = p3 - m;
    y[4][i] = p3 + m;
    y[5][i] = p2 + c;
    y[6][i] = p1 - a;
    y[7][i] = p0 - s;
  }
}

// The row pass: line r is row r of the column results, input k its column k.
template <class T>
inline void RowPasses(const int32_t (&columns)[8][8], int16_t* samples) {
  T x[8][8], y[8][8];
  for (int k = 0; k < 8; ++k) {
    // Swaps the indices so that lane r carries row r, which lets the same lane code serve both
    // passes.
    for (int r = 0; r < 8; ++r) x[k][r] = columns[r][k];
  }
  TransformLanes<T, true>(x, y);
  for (int r = 0; r < 8; ++r) {
    // Swaps the indices back and removes the scale of 256. The conversion keeps the low 16 bits
    // and does not clamp.
    for (int k = 0; k < 8; ++k) samples[r * 8 + k] = int16_t(RoundDown256<T>(y[k][r]));
  }
}

}  // namespace

static void InverseTransformGeneric(int32_t* k, int16_t* samples) {
  // Columns in 32 bits: prescaled coefficients stay below 2^17, so every product fits. Line c is
  // column c, input r its row r: the block's rows are the inputs as they lie.
  int32_t in[8][8], columns[8][8];
  // Works on a copy, so the caller's coefficients stay as they were.
  std::memcpy(in, k, sizeof(in));
  TransformLanes<int32_t, false>(in, columns);
  // Rows: the column results can reach 2^22, and 473 times a difference of two of them no longer
  // fits 32 bits; while every value stays within +-2^20 (nearly always), 32 bits are exact.
  uint32_t outside = 0;
  for (int r = 0; r < 8; ++r) {
    // Adding 2^20 moves the allowed range -2^20 to 2^20 - 1 onto 0 to 2^21 - 1. A value outside it
    // sets some bit from 21 upward, and the OR gathers these bits over all 64 values, so one test
    // afterwards is enough.
    for (int c = 0; c < 8; ++c) outside |= uint32_t(columns[r][c] + (1 << 20));
  }
  // Within the bound a difference of two values is at most 2^21, and (473 + 196) * 2^21 =
  // 1402994688 still fits a signed 32-bit integer. So does 362 times d, which combines four
  // values: 362 * 2^22 = 1518338048.
  if ((outside & ~uint32_t((1 << 21) - 1)) == 0) {
    RowPasses<int32_t>(columns, samples);
  } else {
    RowPasses<int64_t>(columns, samples);
  }
}

#if defined(__x86_64__)

namespace {

// The same transform with AVX2: a block row per register (eight 32-bit lanes), the column pass
// over all columns at once, a transpose, the row pass, a transpose back. Exact while every column
// result stays within +-2^20 (the 32-bit bound of the generic row pass); other blocks go the
// generic way. Samples keep their low 16 bits, as the generic conversion does.
// The constants live in memory, where the instructions take them as operands: built in registers
// they were rebuilt (move, insert, broadcast) at nearly every use for want of registers.
struct alignas(32) TransformConstants {
  // Each array fills exactly 32 bytes, so the alignment of the struct holds for all four, as the
  // aligned load in Constant8 requires.
  int32_t c128[8], c473[8], c196[8], c362[8];
};
constexpr TransformConstants kTransformConstants = {{128, 128, 128, 128, 128, 128, 128, 128},
                                                    {473, 473, 473, 473, 473, 473, 473, 473},
                                                    {196, 196, 196, 196, 196, 196, 196, 196},
                                                    {362, 362, 362, 362, 362, 362, 362, 362}};

// The target attribute lets this function use AVX2 without building the whole program for it. Code
// marked this way may run only after UseAvx2() has said yes.
__attribute__((target("avx2"))) inline __m256i Constant8(const int32_t (&lanes)[8]) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// The shift rounds down, so negative sums get 255 added first to match the division in
// RoundDown256. For -300: y = -172, plus 255 is 83, and 83 >> 8 = 0.
__attribute__((target("avx2"))) inline __m256i RoundDown256x8(__m256i x) {
  const __m256i y = _mm256_add_epi32(x, Constant8(kTransformConstants.c128));
  // 255 for a negative sum, 0 otherwise.
  const __m256i bias = _mm256_srli_epi32(_mm256_srai_epi32(y, 31), 24);
  return _mm256_srai_epi32(_mm256_add_epi32(y, bias), 8);
}

// Works in place: x[k] holds input k of eight lines on entry and output k on return. The steps and
// names follow TransformLanes one for one, and a change to either must be made in both or the
// paths will give different samples.
template <bool kRowPass>
__attribute__((target("avx2"))) inline void PassX8(__m256i* x) {
  const __m256i k473 = Constant8(kTransformConstants.c473);
  const __m256i k196 = Constant8(kTransformConstants.c196);
  const __m256i k362 = Constant8(kTransformConstants.c362);
  const __m256i t = _mm256_add_epi32(x[2], x[6]);
  const __m256i z10 = _mm256_sub_epi32(x[5], x[3]);
  const __m256i z12 = _mm256_sub_epi32(x[1], x[7]);
  const __m256i s17 = _mm256_add_epi32(x[1], x[7]), s35 = _mm256_add_epi32(x[3], x[5]);
  const __m256i s = _mm256_add_epi32(s17, s35);
  const __m256i d = _mm256_sub_epi32(s17, s35);
  const __m256i a =
      _mm256_sub_epi32(RoundDown256x8(_mm256_sub_epi32(_mm256_mullo_epi32(k473, z12),
                                                       _mm256_mullo_epi32(k196, z10))),
                       s);
  const __m256i d362 = _mm256_mullo_epi32(k362, d);
  // Keeps the same split as the generic code: truncation in the row pass, a plain shift in the
  // column pass.
  const __m256i b = kRowPass ? RoundDown256x8(d362)
                             : _mm256_srai_epi32(_mm256_add_epi32(d362, Constant8(kTransformConstants.c128)), 8);
  const __m256i c = _mm256_sub_epi32(a, b);
  const __m256i e =
      _mm256_sub_epi32(RoundDown256x8(_mm256_mullo_epi32(k362, _mm256_sub_epi32(x[2], x[6]))), t);
  const __m256i g = RoundDown256x8(
      _mm256_add_epi32(_mm256_mullo_epi32(k196, z12), _mm256_mullo_epi32(k473, z10)));
  const __m256i m = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), c), g);
  const __m256i sum04 = _mm256_add_epi32(x[0], x[4]), dif04 = _mm256_sub_epi32(x[0], x[4]);
  const __m256i p0 = _mm256_add_epi32(sum04, t), p3 = _mm256_sub_epi32(sum04, t);
  const __m256i p1 = _mm256_add_epi32(dif04, e), p2 = _mm256_sub_epi32(dif04, e);
  x[0] = _mm256_add_epi32(p0, s);
  x[1] = _mm256_add_epi32(p1, a);
  x[2] = _mm256_sub_epi32(p2, c);
  x[3] = _mm256_sub_epi32(p3, m);
  x[4] = _mm256_add_epi32(p3, m);
  x[5] = _mm256_add_epi32(p2, c);
  x[6] = _mm256_sub_epi32(p1, a);
  x[7] = _mm256_sub_epi32(p0, s);
}

// The unpack instructions work inside each 128-bit half. After two rounds u0 therefore holds
// column 0 of rows 0 to 3 in its low half and column 4 of the same rows in its high half; the
// permutes then join matching halves with those of rows 4 to 7.
__attribute__((target("avx2"))) inline void Transpose8x8(__m256i* r) {
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// All work is done in registers and k is only read, because the generic fallback has to start
// again from the same coefficients.
__attribute__((target("avx2"))) void InverseTransformAvx2(int32_t* k, int16_t* samples) {
  __m256i x[8];
  for (int r = 0; r < 8; ++r)
    x[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + 8 * r));
  PassX8<false>(x);
  const __m256i bias = _mm256_set1_epi32(1 << 20);
  __m256i outside = _mm256_setzero_si256();
  for (int r = 0; r < 8; ++r) outside = _mm256_or_si256(outside, _mm256_add_epi32(x[r], bias));
  // testz yields nonzero when no lane has a bit from 21 upward, so the negation means that at
  // least one column result left the range.
  if (!_mm256_testz_si256(outside, _mm256_set1_epi32(~((1 << 21) - 1)))) {
    InverseTransformGeneric(k, samples);
    return;
  }
  // Puts the columns into registers, so that the second pass, which combines registers, runs along
  // the rows.
  Transpose8x8(x);
  PassX8<true>(x);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  // The pack instruction saturates to 0 to 65535, so a sample of -1 would become 0. Masked to
  // 0xFFFF first, it passes through unchanged and reads back as -1 in 16 bits.
  for (int r = 0; r < 8; ++r) x[r] = _mm256_and_si256(RoundDown256x8(x[r]), low16);
  Transpose8x8(x);
  for (int r = 0; r < 8; r += 2) {
    // Packing alternates the 128-bit halves of the two rows. Order 0xD8 swaps the middle two
    // quarters, so that the whole of row r lies before row r + 1.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(x[r], x[r + 1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 8 * r), packed);
  }
}

}  // namespace

#endif

// Takes 64 prescaled coefficients in row order and writes 64 samples in row order. The choice of
// path is made anew for each block.
void InverseTransform(int32_t* k, int16_t* samples) {
#if defined(__x86_64__)
  if (UseAvx2()) {
    InverseTransformAvx2(k, samples);
    return;
  }
#endif
  InverseTransformGeneric(k, samples);
}

namespace {

// Clears a 16-byte aligned area with plain vector stores: the string instruction that compilers
// pick for a clear of a few hundred bytes costs more to start than the stores do.
template <size_t kBytes>
inline void ClearAligned(void* area) {
  // A remainder below 16 bytes would be left uncleared by the store loop.
  static_assert(kBytes % 16 == 0);
#if defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  auto* out = static_cast<__m128i*>(area);
#pragma GCC unroll 16
  // These are aligned stores, so an area that is not on a 16-byte boundary would fault.
  for (size_t i = 0; i < kBytes / 16; ++i) _mm_store_si128(out + i, zero);
#else
  std::memset(area, 0, kBytes);
#endif
}

inline void FillBlock(int16_t* samples, int32_t coefficient0) {
  // With only coefficient 0 set, the samples are all equal and no transform is needed. The
  // division is plain, without the 128 that RoundDown256 adds: 416 gives 1 here and would give 2
  // through the transform, so the callers' choice between the two affects the picture.
  const int16_t v = int16_t(coefficient0 / 256);
  for (int i = 0; i < 64; ++i) samples[i] = v;
}

}  // namespace

bool DecodeIntraBlock(CBitReader& reader, const VlcTables& tables, int32_t dc_value, int32_t q,
                      const uint8_t* intra_matrix, int16_t* samples) {
  alignas(16) int32_t coefficients[64];
  ClearAligned<sizeof(coefficients)>(coefficients);
  // The DC value comes from the caller's predictor and not from the coefficient codes. It skips
  // both the matrix and q, and the coded positions therefore start at 1.
  coefficients[0] = kPrescale[0] * ClampOdd(dc_value);
  bool any_ac = false;
  int position = 1;
  int run = 0, level = 0;
  while (DecodeCoefficient(tables.coef_next, reader, run, level)) {
    position += run;
    // Tested before the zigzag table is read: a run of 5 from position 60 would give 65. The block
    // is then given up and samples is left unwritten.
    if (position >= 64) return false;
    const int n = kZigzag[position];
    // The division truncates toward zero. A matrix entry of 16 with level 3 and q 2 gives 16 * 3 *
    // 2 * 2 / 16 = 12.
    const int32_t value = int32_t(intra_matrix[n]) * level * q * 2 / 16;
    coefficients[n] = kPrescale[n] * ClampOdd(value);
    any_ac = true;
    ++position;
  }
  if (any_ac) {
    // One coded AC coefficient is enough to need the full transform, whatever value it ended up
    // with.
    InverseTransform(coefficients, samples);
  } else {
    FillBlock(samples, coefficients[0]);
  }
  return true;
}

bool DecodeNonIntraBlock(CBitReader& reader, const VlcTables& tables, int32_t q,
                         const uint8_t* non_intra_matrix, int16_t* samples) {
  alignas(16) int32_t coefficients[64];
  ClearAligned<sizeof(coefficients)>(coefficients);
  int run = 0, level = 0;
  // The result can be ignored, since this table always delivers a coefficient. Unlike an intra
  // block, coefficient 0 is coded here too, so the first run counts from position 0.
  DecodeCoefficient(tables.coef_first, reader, run, level);  // the first table has no end code
  int position = run;
  int last = -1;
  for (;;) {
    if (position >= 64) return false;
    const int n = kZigzag[position];
    // Moves the value half a step away from zero. With matrix entry 16 and q 4, level 1 gives 3 *
    // 16 * 4 / 16 = 12 and level -1 gives -12.
    const int32_t sigma = level >= 1 ? 1 : -1;
    const int32_t value = (2 * level + sigma) * int32_t(non_intra_matrix[n]) * q / 16;
    coefficients[n] = kPrescale[n] * ClampOdd(value);
    last = n;
    ++position;
    if (!DecodeCoefficient(tables.coef_next, reader, run, level)) break;
    position += run;
  }
  // Positions only grow, so last is 0 only if the block's single coefficient was number 0. A block
  // that gets here has stored at least one.
  if (last != 0) {
    InverseTransform(coefficients, samples);
  } else {
    FillBlock(samples, coefficients[0]);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Motion compensation

namespace {

// The four half-pel cases over an area whose samples (and right and lower neighbours where a half
// flag asks for them) all lie in src. Divisions truncate toward zero: samples may be negative.
template <bool kAdd, bool kHalfX, bool kHalfY>
inline void PredictArea(int16_t* dst, int dst_stride, const int16_t* src, int src_stride,
                        int size) {
  for (int j = 0; j < size; ++j) {
    const int16_t* a = src + j * src_stride;
    // The row below is read only in the vertical half cases, so without kHalfY it may lie past the
    // end of the source.
    const int16_t* c = a + src_stride;
    int16_t* out = dst + j * dst_stride;
    for (int i = 0; i < size; ++i) {
      int p;
      if (!kHalfX && !kHalfY) {
        p = a[i];
      } else if (kHalfX && !kHalfY) {
        // Truncation matters for negative samples: -3 and -1 give (-4 + 1) / 2 = -1, where a shift
        // would give -2.
        p = (a[i] + a[i + 1] + 1) / 2;
      } else if (!kHalfX && kHalfY) {
        p = (a[i] + c[i] + 1) / 2;
      } else {
        p = (a[i] + a[i + 1] + c[i] + c[i + 1] + 2) / 4;
      }
      // In adding mode the sum wraps to 16 bits, as the vector addition does.
      out[i] = kAdd ? int16_t(out[i] + p) : int16_t(p);
    }
  }
}

#if defined(__x86_64__)

// The four cases with SSE2 (every x86-64 processor has it), eight samples a register and exact for
// every 16-bit sample: the shifts give the floor of each average over its full-width sum, and a
// last step moves a negative inexact result up by one to the generic code's truncation.
inline __m128i Load8(const int16_t* p) {
  // Unaligned, because a motion vector can start the source at any sample.
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store8(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// (a + b + 1) / 2. The unsigned average of the samples biased by 2^15 is the floor over the
// 17-bit sum; it is one short when the sum + 1 is negative and odd (a + b even).
inline __m128i HalfAverage(__m128i a, __m128i b) {
  // Only an unsigned average exists. Flipping the top bit maps -32768..32767 onto 0..65535 in the
  // same order, and flipping it again afterwards undoes the shift.
  const __m128i bias = _mm_set1_epi16(int16_t(-32768));
  const __m128i floor =
      _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
  const __m128i even = _mm_andnot_si128(_mm_xor_si128(a, b), _mm_set1_epi16(1));
  // For -3 and -1 the floor is -2; its sign bit is set and the sum is even, so 1 is added and the
  // result is -1, as in the generic code.
  return _mm_add_epi16(floor, _mm_and_si128(_mm_srli_epi16(floor, 15), even));
}

// A row's two horizontal neighbours split as 4 * high + low: the sum of the highs of four samples
// fits 16 bits, the lows stay below 16.
struct QuarterRow {
  __m128i high, low;
};

inline QuarterRow SplitRow(__m128i a, __m128i b) {
  const __m128i three = _mm_set1_epi16(3);
  // The arithmetic shift rounds down, so the low part is never negative: -5 splits into 4 * -2 +
  // 3.
  return {_mm_add_epi16(_mm_srai_epi16(a, 2), _mm_srai_epi16(b, 2)),
          _mm_add_epi16(_mm_and_si128(a, three), _mm_and_si128(b, three))};
}

// (a + b + c + d + 2) / 4 from the split rows: floor = highs + (lows + 2) >> 2, one short when the
// sum + 2 is negative and not a multiple of four.
inline __m128i QuarterAverage(const QuarterRow& top, const QuarterRow& bottom) {
  const __m128i low = _mm_add_epi16(_mm_add_epi16(top.low, bottom.low), _mm_set1_epi16(2));
  const __m128i floor = _mm_add_epi16(_mm_add_epi16(top.high, bottom.high), _mm_srai_epi16(low, 2));
  // The highs add only multiples of four, so the low two bits tell whether the whole sum divides
  // evenly. For -1, -1, -1 and -2 the highs sum to -4 and the lows plus 2 to 13; the floor is -4 +
  // 3 = -1, inexact and negative, so it becomes 0.
  const __m128i exact = _mm_cmpeq_epi16(_mm_and_si128(low, _mm_set1_epi16(3)), _mm_setzero_si128());
  return _mm_add_epi16(floor, _mm_andnot_si128(exact, _mm_srli_epi16(floor, 15)));
}

template <bool kAdd>
inline void Emit8(int16_t* out, __m128i p) {
  Store8(out, kAdd ? _mm_add_epi16(Load8(out), p) : p);
}

template <bool kAdd, bool kHalfX, bool kHalfY>
void PredictAreaSse2(int16_t* dst, int dst_stride, const int16_t* src, int src_stride, int size) {
  // Goes down the area in strips of eight samples, so size must be a multiple of 8. The callers
  // here use 16 and 8.
  for (int i = 0; i < size; i += 8) {
    const int16_t* a = src + i;
    int16_t* out = dst + i;
    if (kHalfX && kHalfY) {
      QuarterRow top = SplitRow(Load8(a), Load8(a + 1));
      for (int j = 0; j < size; ++j) {
        a += src_stride;
        const QuarterRow bottom = SplitRow(Load8(a), Load8(a + 1));
        Emit8<kAdd>(out, QuarterAverage(top, bottom));
        // The lower row of this line is the upper row of the next, so each source row is loaded
        // and split once per strip.
        top = bottom;
        out += dst_stride;
      }
    } else if (kHalfY) {
      __m128i top = Load8(a);
      for (int j = 0; j < size; ++j) {
        a += src_stride;
        const __m128i bottom = Load8(a);
        Emit8<kAdd>(out, HalfAverage(top, bottom));
        top = bottom;
        out += dst_stride;
      }
    } else {
      // Whole samples add in 16 bits, wrapping as the generic code's sum does.
      for (int j = 0; j < size; ++j) {
        // The horizontal half case reads nine samples from a, the ninth being the right neighbour
        // that Predict made sure exists.
        Emit8<kAdd>(out, kHalfX ? HalfAverage(Load8(a), Load8(a + 1)) : Load8(a));
        a += src_stride;
        out += dst_stride;
      }
    }
  }
}

#endif

// Turns the two run-time flags into template arguments, so the sample loops carry no tests of
// them. Both branches must cover the same four cases.
template <bool kAdd>
inline void PredictDispatch(int16_t* dst, int dst_stride, const int16_t* src, int src_stride,
                            int size, bool half_x, bool half_y) {
#if defined(__x86_64__)
  if (g_simd_enabled.load(std::memory_order_relaxed)) {
    if (half_x) {
      if (half_y) {
        PredictAreaSse2<kAdd, true, true>(dst, dst_stride, src, src_stride, size);
      } else {
        PredictAreaSse2<kAdd, true, false>(dst, dst_stride, src, src_stride, size);
      }
    } else if (half_y) {
      PredictAreaSse2<kAdd, false, true>(dst, dst_stride, src, src_stride, size);
    } else {
      PredictAreaSse2<kAdd, false, false>(dst, dst_stride, src, src_stride, size);
    }
    return;
  }
#endif
  if (half_x) {
    if (half_y) {
      PredictArea<kAdd, true, true>(dst, dst_stride, src, src_stride, size);
    } else {
      PredictArea<kAdd, true, false>(dst, dst_stride, src, src_stride, size);
    }
  } else if (half_y) {
    PredictArea<kAdd, false, true>(dst, dst_stride, src, src_stride, size);
  } else {
    PredictArea<kAdd, false, false>(dst, dst_stride, src, src_stride, size);
  }
}

template <bool kAdd>
void Predict(int16_t* dst, const int16_t* ref, int plane_width, int plane_height, int x, int y,
             int size, int ox, int oy, bool half_x, bool half_y) {
  int16_t* out = dst + size_t(y) * size_t(plane_width) + size_t(x);
  const int sx = x + ox;
  const int sy = y + oy;
  // A half step averages with the next sample, so it needs one more column or row than the block
  // has.
  const int need_w = size + (half_x ? 1 : 0);
  const int need_h = size + (half_y ? 1 : 0);
  // In a plane 32 wide, a block of 16 at sx = 16 just fits; with a horizontal half step it needs
  // 17 columns, reaches 33 and takes the edge path.
  if (sx >= 0 && sy >= 0 && sx + need_w <= plane_width && sy + need_h <= plane_height) {
    PredictDispatch<kAdd>(out, plane_width, ref + size_t(sy) * size_t(plane_width) + size_t(sx),
                          plane_width, size, half_x, half_y);
    return;
  }
  // A vector that reaches outside the reference: its samples repeat the nearest edge sample.
  int16_t edge[17 * 17];
  const bool columns_inside = sx >= 0 && sx + need_w <= plane_width;
  for (int j = 0; j < need_h; ++j) {
    // The clamp holds for any distance: a row far above the plane reads row 0, one far below reads
    // the last row.
    const int16_t* row = ref + size_t(std::clamp(sy + j, 0, plane_height - 1)) * size_t(plane_width);
    if (columns_inside) {
      std::memcpy(edge + j * 17, row + sx, size_t(need_w) * sizeof(int16_t));
    } else {
      for (int i = 0; i < need_w; ++i) {
        edge[j * 17 + i] = row[std::clamp(sx + i, 0, plane_width - 1)];
      }
    }
  }
  // The copy already begins at the block's first sample, so the source offset is gone and the row
  // stride is 17.
  PredictDispatch<kAdd>(out, plane_width, edge, 17, size, half_x, half_y);
}

}  // namespace

void AddPrediction(int16_t* dst, const int16_t* ref, int plane_width, int plane_height, int x,
                   int y, int size, int ox, int oy, bool half_x, bool half_y) {
  Predict<true>(dst, ref, plane_width, plane_height, x, y, size, ox, oy, half_x, half_y);
}

void PutPrediction(int16_t* dst, const int16_t* ref, int plane_width, int plane_height, int x,
                   int y, int size, int ox, int oy, bool half_x, bool half_y) {
  Predict<false>(dst, ref, plane_width, plane_height, x, y, size, ox, oy, half_x, half_y);
}

// ---------------------------------------------------------------------------------------------
// Macroblocks

void CMacroBlockDecoder::Reset() {
  tables_ = &GetVlcTables();
  // Each picture starts at scale 1, and the value then holds until a macroblock brings its own.
  quantiser_scale = 1;
  ResetPredictors();
  mb_type = 0;
  pattern = 0;
  skip_run = 0;
}

bool CMacroBlockDecoder::DecodeMotionComponent(CBitReader& reader, int r_size, int32_t& predictor) {
  const int delta = DecodeMotionDelta(*tables_, reader, r_size);
  if (delta == 0) return true;
  const int32_t f = int32_t(1) << r_size;
  // The predictor is the running vector component that the next macroblock builds on, so it is
  // updated in place and must be kept in range.
  predictor += delta;
  // Keeps the component within -16f to 16f - 1 by wrapping. With r_size 0, f is 1: 14 plus a delta
  // of 5 is 19, above 15, and becomes 19 - 32 = -13.
  if (predictor < -16 * f) {
    predictor += 32 * f;
  } else if (predictor > 16 * f - 1) {
    predictor -= 32 * f;
  }
  return true;
}

// The fields must be read in exactly this order, since each starts where the one before it ended:
// type, motion, pattern, quantiser, skip run, then the blocks. A false return means that a block
// ran past its 64 coefficients.
bool CMacroBlockDecoder::DecodeMacroBlock(CBitReader& reader, int r_size) {
  if (tables_ == nullptr) tables_ = &GetVlcTables();
  mb_type = DecodeMacroBlockType(*tables_, reader);
  if (mb_type & kMbMotion) {
    DecodeMotionComponent(reader, r_size, motion[0]);
    DecodeMotionComponent(reader, r_size, motion[1]);
  } else {
    // Without coded motion the vector is zero, and the next delta counts from zero as well.
    motion[0] = motion[1] = 0;
  }
  pattern = (mb_type & kMbPattern) ? DecodeCodedBlockPattern(*tables_, reader) : 0;
  // Stays in force for later macroblocks that carry no scale of their own.
  if (mb_type & kMbQuantiser) quantiser_scale = int32_t(reader.ReadBits(5));
  // Stands in the stream before the block data, so it is read now and kept for the picture loop to
  // act on afterwards.
  skip_run = DecodeSkipRun(*tables_, reader);
  if (mb_type & kMbIntra) return DecodeIntraMacroBlock(reader);
  // A predicted macroblock breaks the chain of DC differences; the next intra one starts again
  // from 128.
  dc_predictor[0] = dc_predictor[1] = dc_predictor[2] = 128;
  for (int b = 0; b < 6; ++b) {
    // The highest of the six bits belongs to block 0: 32 is the first luma block, 2 is Cb and 1 is
    // Cr.
    if (pattern & (32 >> b)) {
      if (!DecodeNonIntraBlock(reader, *tables_, quantiser_scale, nonIntraMatrix_, blocks[b])) {
        return false;
      }
    } else {
      ClearAligned<sizeof(blocks[b])>(blocks[b]);
    }
  }
  return true;
}

bool CMacroBlockDecoder::DecodeIntraMacroBlock(CBitReader& reader) {
  if (tables_ == nullptr) tables_ = &GetVlcTables();
  for (int b = 0; b < 6; ++b) {
    // The four luma blocks share predictor 0, while Cb (block 4) and Cr (block 5) use predictors 1
    // and 2.
    const int component = b < 4 ? 0 : b - 3;
    const int size =
        component == 0 ? DecodeDcSizeLuma(*tables_, reader) : DecodeDcSizeChroma(*tables_, reader);
    if (size > 0) {
      int32_t d = int32_t(reader.ReadBits(uint32_t(size)));
      // A leading 0 bit marks a negative difference. With size 3, the bits 101 stay 5, while 010
      // is 2 and becomes 2 + 1 - 8 = -5.
      if ((d >> (size - 1)) == 0) d = d + 1 - (int32_t(1) << size);
      // Size 0 leaves the predictor alone, so the block repeats the previous DC of its component.
      dc_predictor[component] += d;
    }
    if (!DecodeIntraBlock(reader, *tables_, 8 * dc_predictor[component], quantiser_scale,
                          intraMatrix_, blocks[b])) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pictures

void CPictureDecoder::Reset(const CVidraHeader& header) {
  // Only the address is kept, so the header must outlive its use here.
  header_ = &header;
  // Rounds up to whole macroblocks: a width of 100 gives 7 columns, 112 samples.
  columns_ = int((header.width + 15) / 16);
  rows_ = int((header.height + 15) / 16);
  count_ = columns_ * rows_;
  macroblock_.SetMatrices(header.intra_matrix, header.non_intra_matrix);
  ForgetReference();
}

void CPictureDecoder::ForgetReference() {
  // Writes to the frame itself, so the reference frame must still exist when this is called.
  if (reference_ != nullptr) reference_->reference = false;
  reference_ = nullptr;
}

bool CPictureDecoder::CanHoldPicture(bool intra, size_t size, const CFrameBuffer& frame) const {
  if (header_ == nullptr) return false;
  // Four bytes of time and one byte holding the full-pel bit, r_size and the four skipped bits
  // make 5. The target must also differ from the reference.
  if (!intra) return reference_ != nullptr && reference_ != &frame && size >= 5;
  constexpr uint64_t kLeastIntraBitsPerMacroBlock = 25;
  // The reader gives zeros past the end and reports no error, so a payload too short for its
  // macroblocks is refused by size. Ten macroblocks need 4 + (250 + 7) / 8 = 36 bytes.
  return uint64_t(size) >= 4 + (uint64_t(count_) * kLeastIntraBitsPerMacroBlock + 7) / 8;
}

void CPictureDecoder::PrepareFrame(CFrameBuffer& frame) {
  // A frame that already has the size keeps its old samples, which is fine because a completed
  // picture writes every macroblock.
  if (!frame.HasSize(columns_ * 16, rows_ * 16)) frame.Resize(columns_ * 16, rows_ * 16);
}

void CPictureDecoder::MakeReference(CFrameBuffer& frame) {
  // Passing the current reference again must not clear its flag.
  if (reference_ != nullptr && reference_ != &frame) reference_->reference = false;
  frame.reference = true;
  reference_ = &frame;
}

namespace {

inline void StoreBlock(int16_t* plane, int stride, int x, int y, const int16_t* block) {
  int16_t* out = plane + size_t(y) * size_t(stride) + size_t(x);
  // Sixteen bytes are one row of eight samples.
  for (int r = 0; r < 8; ++r) std::memcpy(out + size_t(r) * stride, block + r * 8, 16);
}

// The residual of one block onto the prediction, wrapping in 16 bits.
inline void AddBlock(int16_t* out, int stride, const int16_t* block) {
  for (int r = 0; r < 8; ++r) {
    int16_t* row = out + size_t(r) * size_t(stride);
    for (int c = 0; c < 8; ++c) row[c] = int16_t(uint16_t(row[c]) + uint16_t(block[r * 8 + c]));
  }
}

inline void CopyArea(int16_t* dst, const int16_t* src, int stride, int x, int y, int size) {
  const size_t start = size_t(y) * size_t(stride) + size_t(x);
  for (int r = 0; r < size; ++r) {
    std::memcpy(dst + start + size_t(r) * stride, src + start + size_t(r) * stride,
                size_t(size) * 2);
  }
}

}  // namespace

void CPictureDecoder::StoreMacroBlock(CFrameBuffer& frame, int index) {
  // Macroblocks run left to right, then down: with 4 columns, index 5 lies at x = 16, y = 16.
  // Chroma uses half of both.
  const int x = (index % columns_) * 16;
  const int y = (index / columns_) * 16;
  const int w = frame.width;
  const auto& blocks = macroblock_.blocks;
  StoreBlock(frame.y_plane.data(), w, x, y, blocks[0]);
  StoreBlock(frame.y_plane.data(), w, x + 8, y, blocks[1]);
  StoreBlock(frame.y_plane.data(), w, x, y + 8, blocks[2]);
  StoreBlock(frame.y_plane.data(), w, x + 8, y + 8, blocks[3]);
  StoreBlock(frame.cb_plane.data(), w / 2, x / 2, y / 2, blocks[4]);
  StoreBlock(frame.cr_plane.data(), w / 2, x / 2, y / 2, blocks[5]);
}

void CPictureDecoder::PredictMacroBlock(CFrameBuffer& frame, int index, int vx, int vy) {
  const CFrameBuffer& ref = *reference_;
  const int x = (index % columns_) * 16;
  const int y = (index / columns_) * 16;
  const int w = frame.width;
  const int h = frame.height;
  // Vectors count half samples. The shift rounds down and the low bit adds the half back: -3 gives
  // -2 whole and one half, which is -1.5.
  PutPrediction(frame.y_plane.data(), ref.y_plane.data(), w, h, x, y, 16, vx >> 1, vy >> 1,
                (vx & 1) != 0, (vy & 1) != 0);
  // Chroma halves the vector by truncating division, unlike the shift used for luma: -3 becomes
  // -1, which then splits into -1 whole and one half, or -0.5 chroma samples.
  const int hx = vx / 2;
  const int ky = vy / 2;
  PutPrediction(frame.cb_plane.data(), ref.cb_plane.data(), w / 2, h / 2, x / 2, y / 2, 8, hx >> 1,
                ky >> 1, (hx & 1) != 0, (ky & 1) != 0);
  PutPrediction(frame.cr_plane.data(), ref.cr_plane.data(), w / 2, h / 2, x / 2, y / 2, 8, hx >> 1,
                ky >> 1, (hx & 1) != 0, (ky & 1) != 0);
}

void CPictureDecoder::AddCodedBlocks(CFrameBuffer& frame, int index) {
  const int x = (index % columns_) * 16;
  const int y = (index / columns_) * 16;
  const int w = frame.width;
  const int pattern = macroblock_.pattern;
  const auto& blocks = macroblock_.blocks;
  int16_t* const planes[6] = {frame.y_plane.data(), frame.y_plane.data(), frame.y_plane.data(),
                              frame.y_plane.data(), frame.cb_plane.data(), frame.cr_plane.data()};
  for (int b = 0; b < 6; ++b) {
    // Uncoded blocks hold only zeros, so skipping them changes nothing in the frame.
    if ((pattern & (32 >> b)) == 0) continue;
    const bool luma = b < 4;
    const int stride = luma ? w : w / 2;
    // Bit 0 of b selects the right half and bit 1 the lower half, so block 3 lands at (x + 8, y +
    // 8).
    const int bx = luma ? x + (b & 1) * 8 : x / 2;
    const int by = luma ? y + (b >> 1) * 8 : y / 2;
    AddBlock(planes[b] + size_t(by) * size_t(stride) + size_t(bx), stride, blocks[b]);
  }
}

void CPictureDecoder::CopyMacroBlock(CFrameBuffer& frame, int index) {
  const CFrameBuffer& ref = *reference_;
  const int x = (index % columns_) * 16;
  const int y = (index / columns_) * 16;
  const int w = frame.width;
  // Both planes are addressed with the frame's stride, which is correct only because the picture
  // loop has checked that the sizes match.
  CopyArea(frame.y_plane.data(), ref.y_plane.data(), w, x, y, 16);
  CopyArea(frame.cb_plane.data(), ref.cb_plane.data(), w / 2, x / 2, y / 2, 8);
  CopyArea(frame.cr_plane.data(), ref.cr_plane.data(), w / 2, x / 2, y / 2, 8);
}

bool CPictureDecoder::DecodeIntraPicture(CFrameBuffer& frame, const uint8_t* payload, size_t size,
                                         uint32_t& time_ms) {
  CBitReader reader(payload, size);
  // Read before the header check, so the time is set even when this returns false.
  time_ms = reader.ReadAlignedU32();
  if (header_ == nullptr) return false;
  PrepareFrame(frame);
  macroblock_.Reset();
  for (int n = 0; n < count_; ++n) {
    // Intra pictures have no type, motion or skip run: one bit tells whether a new 5-bit scale
    // follows, and otherwise the last one stays.
    if (reader.ReadBit()) macroblock_.quantiser_scale = int32_t(reader.ReadBits(5));
    // A failure leaves the frame partly written, and MakeReference is not reached, so reference_
    // still points where it did.
    if (!macroblock_.DecodeIntraMacroBlock(reader)) return false;
    StoreMacroBlock(frame, n);
  }
  MakeReference(frame);
  return true;
}

bool CPictureDecoder::DecodePredictedPicture(CFrameBuffer& frame, const uint8_t* payload,
                                             size_t size, uint32_t& time_ms) {
  // Returns before the time is read, so time_ms is left untouched in this case.
  if (reference_ == nullptr || header_ == nullptr) return false;
  CBitReader reader(payload, size);
  time_ms = reader.ReadAlignedU32();
  // Predicting a picture into its own reference would read samples it has already replaced.
  if (&frame == reference_) return false;
  const bool full_pel = reader.ReadBit() != 0;
  const int r_size = int(reader.ReadBits(3));
  // One bit, three bits and these four complete the byte that follows the time.
  reader.Skip(4);
  PrepareFrame(frame);
  if (!reference_->HasSize(frame.width, frame.height)) return false;
  macroblock_.Reset();
  for (int64_t n = 0; n < count_; ++n) {
    if (!macroblock_.DecodeMacroBlock(reader, r_size)) return false;
    const int index = int(n);
    if (macroblock_.mb_type & kMbIntra) {
      StoreMacroBlock(frame, index);
    } else {
      // PredictMacroBlock expects half samples, so full-pel vectors are doubled: 3 becomes 6,
      // which is three whole samples.
      const int scale = full_pel ? 2 : 1;
      const int vx = macroblock_.motion[0] * scale;
      const int vy = macroblock_.motion[1] * scale;
      // The prediction first, then the residual of the coded blocks only: the same 16-bit sums
      // as adding the prediction to all six blocks, without the uncoded ones' zeros.
      PredictMacroBlock(frame, index, vx, vy);
      AddCodedBlocks(frame, index);
    }
    const int64_t k = macroblock_.skip_run;
    if (k > 0) {
      // The macroblock after a skipped run predicts from fresh values, not from those before the
      // gap.
      macroblock_.ResetPredictors();
      // The run is cut at the last macroblock, so an overlong one cannot write outside the frame.
      // At n = 5 with a run of 3, macroblocks 6 to 8 are copied, n becomes 8 and the loop goes on
      // at 9.
      const int64_t last = std::min<int64_t>(n + k, count_ - 1);
      for (int64_t i = n + 1; i <= last; ++i) CopyMacroBlock(frame, int(i));
      n += k;
    }
  }
  // Only now, with each macroblock written, may the frame replace the reference that its
  // predictions were read from.
  MakeReference(frame);
  return true;
}

}  // namespace vidra
