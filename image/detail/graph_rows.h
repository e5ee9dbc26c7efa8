// Row kernels of the pixel operations whose SIMD forms compute differently from the plain ones
// (or are worth a vector loop). The vector set uses SSE2 where the compiler targets it; the
// scalar set computes the same bytes one pixel at a time, so a build for another processor
// gives the bytes an x86-64 build gives, and tests have a reference.
#pragma once

#include <cstdint>

namespace graph::detail {

// One axis of a bilinear stretch for one destination pixel or row: the source pixel, its
// neighbour (itself at the edges) and the neighbour's weight in 1/256.
struct BilinearTap {
  int32_t at, next, weight;
};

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
  // `count` pixels of a bilinear stretch between two source rows: per byte, across first
  // (top = p00 + ((p10 - p00) * wx >> 8) on `upper`, bottom the same on `lower`), then down
  // (top + ((bottom - top) * wy >> 8)), arithmetic shifts. `across` holds one tap per pixel.
  void (*stretchBilinear)(uint8_t* dst, const uint8_t* upper, const uint8_t* lower,
                          const BilinearTap* across, int32_t count, int32_t wy);
  // `colour` painted over `count` pixels by the source alpha a: each colour byte becomes
  // (2 (255 - a) d + 1) / 510 + (2 a c + 1) / 510, integer divisions; the alpha byte is kept.
  void (*paintByAlpha)(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t colour[3]);
};

// SSE2 on x86-64 (and any build whose compiler targets SSE2), else the scalar set.
const PixelRows& VectorRows();
const PixelRows& ScalarRows();
// True when VectorRows() is really vector code.
bool VectorRowsAreSse2();

}  // namespace graph::detail
