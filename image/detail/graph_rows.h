// Row kernels of the pixel operations whose SIMD forms compute differently from the plain ones
// (or are worth a vector loop). The vector set uses SSE2 where the compiler targets it; the
// scalar set computes the same bytes one pixel at a time, so a build for another processor
// gives the bytes an x86-64 build gives, and tests have a reference.
#pragma once

#include <cstdint>

namespace graph::detail {

struct PixelRows {
  // Blend by the source alpha in 7-bit steps: with f = alpha >> 1 each colour byte becomes
  // d + ((s - d) * f >> 7), arithmetic shift; the alpha byte becomes 0. Reads and writes
  // exactly `count` pixels of each row.
  void (*blendByAlpha)(uint8_t* dst, const uint8_t* src, int32_t count);
  // The plain blend by the source alpha: each colour byte becomes d + ((s - d) * alpha >> 8),
  // arithmetic shift; the alpha byte is kept. Both sets give the plain bytes.
  void (*blendByAlphaKeepAlpha)(uint8_t* dst, const uint8_t* src, int32_t count);
  // `count` pixels <- the four bytes of `pixel`.
  void (*fill)(uint8_t* dst, int32_t count, const uint8_t pixel[4]);
};

// SSE2 on x86-64 (and any build whose compiler targets SSE2), else the scalar set.
const PixelRows& VectorRows();
const PixelRows& ScalarRows();
// True when VectorRows() is really vector code.
bool VectorRowsAreSse2();

}  // namespace graph::detail
