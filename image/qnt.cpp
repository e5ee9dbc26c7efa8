// The QNT reader and writer.
//
// Header, all fields signed 32-bit little-endian:
//   version 0 (48 bytes): "QNT"+1 byte, version, origin x, origin y, width, height, bits per
//     pixel (24), reserved, colour size C, alpha size A, 8 bytes not read.
//   versions 1 and 2 (H bytes): "QNT"+1 byte, version, H, origin x, origin y, width, height,
//     bits per pixel (24), reserved, C, A, H - 44 bytes not read.
// The colour plane's zlib stream (C bytes) starts at the header size, the alpha plane's
// (A bytes) right after it. Planes cover the picture with both sides rounded up to even numbers
// (W2 x H2). Colour: 3 x W2 x H2 bytes, channel blue then green then red, each channel in 2 x 2
// blocks (block rows from the top, blocks left to right, samples (x, y), (x, y + 1), (x + 1, y),
// (x + 1, y + 1)). Alpha: W2 x H2 bytes row by row. Both hold residuals E = prediction - sample,
// bytes modulo 256, except at (0, 0), which holds the sample itself; the first row predicts the
// sample to the left, the first column the sample above, elsewhere (left + above) >> 1 over the
// 9-bit sum.
#include "image/qnt.h"

#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/codec.h"
#include "foundation/fast_memory.h"
#include "image/qntcore/qnt_core.h"

namespace {

// The header the writer lays down (version 2); the reader's header rules are the QNT core's.
constexpr int32_t kQNTWrittenHeaderSize = 68;
constexpr int32_t kQNTWrittenVersion = 2;
constexpr int32_t kQNTBitsPerPixel = 24;
// Deflate's largest ratio of output to input bytes.

void QntPutI32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Residuals of kStride channels taken from bytes [offset, offset + kStride) of each 4-byte pixel
// of the source; the W2 x H2 output is cleared first, so padding residuals are 0.
template <int kStride>
void QntFilter(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height, int offset,
               uint8_t* out) {
  const int32_t width2 = (width + 1) & ~1;
  const int32_t height2 = (height + 1) & ~1;
  const size_t outRow = size_t(width2) * kStride;
  std::memset(out, 0, outRow * size_t(height2));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = bgra + size_t(y) * size_t(pitch) + offset;
    const uint8_t* srcUp = y > 0 ? src - pitch : src;
    uint8_t* dst = out + size_t(y) * outRow;
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < kStride; ++c) {
        const uint8_t sample = src[x * 4 + c];
        unsigned prediction;
        if (y == 0) {
          // (0, 0) is stored as the sample itself.
          if (x == 0) {
            dst[c] = sample;
            continue;
          }
          prediction = src[(x - 1) * 4 + c];
        } else if (x == 0) {
          prediction = srcUp[c];
        } else {
          prediction = (unsigned(src[(x - 1) * 4 + c]) + unsigned(srcUp[x * 4 + c])) >> 1;
        }
        dst[x * kStride + c] = uint8_t(prediction - sample);
      }
    }
  }
}

// A plane buffer kept between decodes on this thread, so that decoding picture after picture
// does not fault fresh pages in for every plane. A buffer larger than kQNTKeptScratch is given
// back after its decode.
constexpr size_t kQNTKeptScratch = size_t(16) << 20;
// Bytes after the colour plane that the wide loops may read (never use).
constexpr size_t kQntPlaneSlack = 64;
// Words of room before and after a row of interleaved blocks, for the skewed reads.
constexpr size_t kQntWordSlack = 32;
thread_local memory::CKeptBuffer t_qntScratch;

// Inflates a plane's stream into the first `planeBytes` of the buffer. A stream that ends cleanly
// short of the plane leaves the rest of the plane's residuals 0, as the format defines; the
// buffer is reused between decodes, so that rest is cleared here. A stream with more bytes than
// the plane, or a damaged one, fails.
bool QntInflatePlane(IDecompressor* decompressor, const uint8_t* stream, int32_t streamBytes,
                     uint8_t* plane, size_t planeBytes) {
  uint32_t produced = 0;
  if (!decompressor->Decompress(plane, uint32_t(planeBytes), stream, uint32_t(streamBytes),
                                &produced)) {
    return false;
  }
  std::memset(plane + produced, 0, planeBytes - produced);
  return true;
}

// The decoding loops read four samples and write a pixel as one little-endian word.
static_assert(std::endian::native == std::endian::little);

inline uint32_t QntLoad32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// An opaque pixel in one store.
inline void QntStorePixel(uint8_t* d, uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t v = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
  std::memcpy(d, &v, 4);
}

// One pixel of a prediction chain: the left sample and the one above predict, the residual is
// taken off.
inline uint8_t QntStep(uint8_t left, uint8_t up, uint32_t residual) {
  return uint8_t(((unsigned(left) + up) >> 1) - residual);
}

// One row of 2 x 2 blocks (picture rows y and y + 1) of the colour plane into the surface. Each
// block of a channel is one 4-byte group: (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1), so
// three loads give twelve samples. The lower row runs one step behind the upper, so the two
// prediction chains go side by side. kFirst: y is 0 (the upper row predicts from the left only).
// kLower: row y + 1 exists.
template <bool kFirst, bool kLower>
void QntColourBlockRow(const uint8_t* pb, const uint8_t* pg, const uint8_t* pr, int32_t width,
                       uint8_t* d0, uint8_t* d1, const uint8_t* up) {
  uint8_t tr, tg, tb, lr = 0, lg = 0, lb = 0;  // the upper and the lower chain
  const auto upper = [&](uint32_t vr, uint32_t vg, uint32_t vb, int shift, size_t px) {
    if (kFirst) {
      tr = uint8_t(tr - ((vr >> shift) & 0xFF));
      tg = uint8_t(tg - ((vg >> shift) & 0xFF));
      tb = uint8_t(tb - ((vb >> shift) & 0xFF));
    } else {
      tr = QntStep(tr, up[px], (vr >> shift) & 0xFF);
      tg = QntStep(tg, up[px + 1], (vg >> shift) & 0xFF);
      tb = QntStep(tb, up[px + 2], (vb >> shift) & 0xFF);
    }
    QntStorePixel(d0 + px, tr, tg, tb);
  };
  const auto lower = [&](uint32_t vr, uint32_t vg, uint32_t vb, int shift, size_t px) {
    if (!kLower) return;
    lr = QntStep(lr, tr, (vr >> shift) & 0xFF);
    lg = QntStep(lg, tg, (vg >> shift) & 0xFF);
    lb = QntStep(lb, tb, (vb >> shift) & 0xFF);
    QntStorePixel(d1 + px, lr, lg, lb);
  };
  // Column 0: the upper sample is stored itself (first row) or predicted from above; the lower
  // one is predicted from the upper.
  uint32_t vr = QntLoad32(pr), vg = QntLoad32(pg), vb = QntLoad32(pb);
  if (kFirst) {
    tr = uint8_t(vr), tg = uint8_t(vg), tb = uint8_t(vb);
  } else {
    tr = uint8_t(up[0] - uint8_t(vr)), tg = uint8_t(up[1] - uint8_t(vg));
    tb = uint8_t(up[2] - uint8_t(vb));
  }
  d0[0] = tr, d0[1] = tg, d0[2] = tb, d0[3] = 255;
  if (kLower) {
    lr = uint8_t(tr - uint8_t(vr >> 8)), lg = uint8_t(tg - uint8_t(vg >> 8));
    lb = uint8_t(tb - uint8_t(vb >> 8));
    d1[0] = lr, d1[1] = lg, d1[2] = lb, d1[3] = 255;
  }
  if (width > 1) {
    upper(vr, vg, vb, 16, 4);
    lower(vr, vg, vb, 24, 4);
  }
  const int32_t pairs = width / 2;
  for (int32_t p = 1; p < pairs; ++p) {
    const size_t at = size_t(p) * 4;
    vr = QntLoad32(pr + at), vg = QntLoad32(pg + at), vb = QntLoad32(pb + at);
    const size_t px = size_t(p) * 8;
    upper(vr, vg, vb, 0, px);
    lower(vr, vg, vb, 8, px);
    upper(vr, vg, vb, 16, px + 4);
    lower(vr, vg, vb, 24, px + 4);
  }
  if ((width & 1) != 0 && width > 1) {
    const size_t at = size_t(pairs) * 4;
    vr = QntLoad32(pr + at), vg = QntLoad32(pg + at), vb = QntLoad32(pb + at);
    upper(vr, vg, vb, 0, size_t(pairs) * 8);
    lower(vr, vg, vb, 8, size_t(pairs) * 8);
  }
}

#if defined(__SSE2__)
// Four picture rows (two rows of blocks) at once with SSE2, for pictures at least
// kQntWideMinWidth wide. A pixel is a 32-bit lane: red, green, blue and a byte that stays 0xFF.
// The rows run skewed: at step t lane 3 holds row y at column t, lane 2 row y + 1 at t - 1,
// lane 1 row y + 2 at t - 2 and lane 0 row y + 3 at t - 3, so that the sample above each lane's
// is the lane above it one step earlier, and only lane 3 reads its upper row from memory.
// Samples are kept complemented (N = ~P, colour bytes only): ((left + up) >> 1) - E then is
// pavgb(N_left, N_up) + E, one rounding average and one add a step. At column 0 the left is
// taken equal to the up, which gives up - E as the format says.
constexpr int32_t kQntWideMinWidth = 8;

// One row of blocks of three channels as 32-bit words in surface byte order (red, green, blue,
// 0): (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1), ...; word 2t is the upper row's pixel t,
// word 2t + 1 the lower row's.
void QntInterleaveBlockRow(const uint8_t* pr, const uint8_t* pg, const uint8_t* pb, size_t count,
                           uint32_t* words) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < count; i += 16) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pr + i));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pg + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i));
    const __m128i rgLow = _mm_unpacklo_epi8(r, g), rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i bLow = _mm_unpacklo_epi8(b, zero), bHigh = _mm_unpackhi_epi8(b, zero);
    __m128i* out = reinterpret_cast<__m128i*>(words + i);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(rgLow, bLow));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rgLow, bLow));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(rgHigh, bHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(rgHigh, bHigh));
  }
}

// Two rows of the alpha plane as interleaved words, the sample in byte 3: word 2t is the upper
// row's column t, word 2t + 1 the lower row's. kMerge: the words already hold the colour
// residuals of the same pixels (byte 3 zero), and the alpha is added into them.
template <bool kMerge>
void QntInterleaveAlphaRows(const uint8_t* upper, const uint8_t* lower, size_t count,
                            uint32_t* words) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < count; i += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
    __m128i* out = reinterpret_cast<__m128i*>(words + 2 * i);
    const __m128i pairs[2] = {_mm_unpacklo_epi8(a0, a1), _mm_unpackhi_epi8(a0, a1)};
    for (const __m128i& v : pairs) {
      const __m128i low = _mm_unpacklo_epi8(zero, v), high = _mm_unpackhi_epi8(zero, v);
      const __m128i four[4] = {_mm_unpacklo_epi16(zero, low), _mm_unpackhi_epi16(zero, low),
                               _mm_unpacklo_epi16(zero, high), _mm_unpackhi_epi16(zero, high)};
      for (const __m128i& w : four) {
        _mm_storeu_si128(out, kMerge ? _mm_or_si128(_mm_loadu_si128(out), w) : w);
        ++out;
      }
    }
  }
}

// What a pass of QntFourRows rebuilds: the colour (the whole pixel, byte 3 0xFF), the alpha
// (byte 3 only, the colour stays) or both at once (the whole pixel).
enum class QntPass { kColour, kAlpha, kBoth };

// Rows y to y + 3 (y >= 1) of the pass's channels. upperWords and lowerWords: the residuals of
// rows y, y + 1 and of rows y + 2, y + 3 as interleaved words, with kQntWordSlack words of room on
// both sides.
template <QntPass kPass>
void QntFourRows(const uint32_t* upperWords, const uint32_t* lowerWords, int32_t width,
                 uint8_t* row0, size_t pitch) {
  constexpr bool kAlpha = kPass == QntPass::kAlpha;
  const __m128i flip = _mm_set1_epi32(kPass == QntPass::kAlpha    ? int32_t(0xFF000000u)
                                      : kPass == QntPass::kColour ? 0x00FFFFFF
                                                                  : -1);
  const uint8_t* up = row0 - pitch;
  __m128i previous = flip;
  __m128i group[4];
  for (int32_t t0 = 0; t0 < width + 3; t0 += 4) {
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t t = t0 + i;
      const __m128i residual = _mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lowerWords + 2 * t - 5)),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upperWords + 2 * t - 1)));
      const __m128i above =
          _mm_xor_si128(_mm_cvtsi32_si128(int32_t(QntLoad32(up + 4 * size_t(t)))), flip);
      const __m128i upper = _mm_or_si128(_mm_srli_si128(previous, 4), _mm_slli_si128(above, 12));
      __m128i left = previous;
      if (t0 == 0) {
        // The lane that reaches column 0 at this step (lane 3 - i) takes its upper sample as
        // its left.
        const __m128i ones = _mm_cvtsi32_si128(-1);
        const __m128i mask = i == 0   ? _mm_slli_si128(ones, 12)
                             : i == 1 ? _mm_slli_si128(ones, 8)
                             : i == 2 ? _mm_slli_si128(ones, 4)
                                      : ones;
        left = _mm_or_si128(_mm_andnot_si128(mask, previous), _mm_and_si128(mask, upper));
      }
      previous = _mm_add_epi8(_mm_avg_epu8(left, upper), residual);
      group[i] = previous;
    }
    // Transposed, lane L holds four pixels in a row of picture row y + 3 - L from column
    // t0 - (3 - L).
    const __m128i a = _mm_unpacklo_epi32(group[0], group[1]);
    const __m128i b = _mm_unpacklo_epi32(group[2], group[3]);
    const __m128i c = _mm_unpackhi_epi32(group[0], group[1]);
    const __m128i d = _mm_unpackhi_epi32(group[2], group[3]);
    const __m128i rows[4] = {_mm_unpackhi_epi64(c, d), _mm_unpacklo_epi64(c, d),
                             _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi64(a, b)};
    for (int32_t j = 0; j < 4; ++j) {
      const __m128i pixels = _mm_xor_si128(rows[j], flip);
      const int32_t first = t0 - j;
      uint8_t* dest = row0 + size_t(j) * pitch;
      if (first >= 0 && first + 4 <= width) {
        __m128i* at = reinterpret_cast<__m128i*>(dest + 4 * size_t(first));
        if (kAlpha) {
          // Only byte 3 of each pixel is ours; the colour stays.
          const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
          _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), colour),
                                            _mm_andnot_si128(colour, pixels)));
        } else {
          _mm_storeu_si128(at, pixels);
        }
      } else {
        alignas(16) uint32_t four[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(four), pixels);
        for (int32_t k = 0; k < 4; ++k) {
          if (first + k < 0 || first + k >= width) continue;
          uint8_t* pixel = dest + 4 * size_t(first + k);
          if (kAlpha) {
            pixel[3] = uint8_t(four[k] >> 24);
          } else {
            std::memcpy(pixel, &four[k], 4);
          }
        }
      }
    }
  }
}
#endif

// Rows [y, end) of the colour plane straight into the surface (y even; end even or the
// picture's height), a row of blocks at a time; padding samples only ever predict other padding
// samples, so they are skipped.
void QntColourRows(const uint8_t* blocks, int32_t width, int32_t y, int32_t end, int32_t width2,
                   int32_t height2, uint8_t* base, size_t pitch, uint32_t* words) {
  const size_t plane = size_t(width2) * size_t(height2);
  const size_t blockRow = size_t(width2) * 2;
  for (; y < end; y += 2) {
#if defined(__SSE2__)
    if (y >= 2 && y + 3 < end && width >= kQntWideMinWidth && words != nullptr) {
      const uint8_t* pb = blocks + size_t(y >> 1) * blockRow;
      uint32_t* upperWords = words + kQntWordSlack;
      uint32_t* lowerWords = upperWords + blockRow + 2 * kQntWordSlack;
      const uint8_t* pr = pb + 2 * plane;
      QntInterleaveBlockRow(pr, pb + plane, pb, blockRow, upperWords);
      QntInterleaveBlockRow(pr + blockRow, pb + blockRow + plane, pb + blockRow, blockRow,
                            lowerWords);
      QntFourRows<QntPass::kColour>(upperWords, lowerWords, width, base + size_t(y) * pitch, pitch);
      y += 2;
      continue;
    }
#else
    (void)words;
#endif
    const uint8_t* pb = blocks + size_t(y >> 1) * blockRow;
    const uint8_t* pg = pb + plane;
    const uint8_t* pr = pg + plane;
    uint8_t* d0 = base + size_t(y) * pitch;
    const bool lowerRow = y + 1 < end;
    uint8_t* d1 = lowerRow ? d0 + pitch : d0;
    const uint8_t* up = y > 0 ? d0 - pitch : d0;
    if (y == 0) {
      if (lowerRow) {
        QntColourBlockRow<true, true>(pb, pg, pr, width, d0, d1, up);
      } else {
        QntColourBlockRow<true, false>(pb, pg, pr, width, d0, d1, up);
      }
    } else if (lowerRow) {
      QntColourBlockRow<false, true>(pb, pg, pr, width, d0, d1, up);
    } else {
      QntColourBlockRow<false, false>(pb, pg, pr, width, d0, d1, up);
    }
  }
}

// Rows [y, end) of the alpha plane (row by row, width2 samples a row) into byte 3 of each pixel;
// rows in pairs as for the colour.
void QntAlphaRows(const uint8_t* alpha, int32_t width, int32_t y, int32_t end, int32_t width2,
                  uint8_t* base, size_t pitch, uint32_t* words) {
  uint8_t* const alphaBase = base + 3;
  if (y == 0) {
    uint8_t a = alpha[0];
    alphaBase[0] = a;
    for (int32_t x = 1; x < width; ++x) alphaBase[size_t(x) * 4] = a = uint8_t(a - alpha[x]);
    y = 1;
  }
#if defined(__SSE2__)
  if (width >= kQntWideMinWidth && words != nullptr) {
    uint32_t* upperWords = words + kQntWordSlack;
    uint32_t* lowerWords = upperWords + 2 * size_t(width2) + 2 * kQntWordSlack;
    for (; y + 3 < end; y += 4) {
      const uint8_t* row = alpha + size_t(y) * size_t(width2);
      QntInterleaveAlphaRows<false>(row, row + width2, size_t(width2), upperWords);
      QntInterleaveAlphaRows<false>(row + 2 * size_t(width2), row + 3 * size_t(width2),
                                    size_t(width2), lowerWords);
      QntFourRows<QntPass::kAlpha>(upperWords, lowerWords, width, base + size_t(y) * pitch, pitch);
    }
  }
#else
  (void)words;
#endif
  for (; y + 1 < end; y += 2) {
    const uint8_t* s0 = alpha + size_t(y) * size_t(width2);
    const uint8_t* s1 = s0 + width2;
    uint8_t* d0 = alphaBase + size_t(y) * pitch;
    uint8_t* d1 = d0 + pitch;
    const uint8_t* up = d0 - pitch;
    uint8_t a0 = uint8_t(up[0] - s0[0]);
    uint8_t a1 = uint8_t(a0 - s1[0]);
    d0[0] = a0;
    d1[0] = a1;
    for (int32_t x = 1; x < width; ++x) {
      const size_t px = size_t(x) * 4;
      a0 = uint8_t(((unsigned(a0) + up[px]) >> 1) - s0[x]);
      a1 = uint8_t(((unsigned(a1) + a0) >> 1) - s1[x]);
      d0[px] = a0;
      d1[px] = a1;
    }
  }
  if (y < end) {
    const uint8_t* src = alpha + size_t(y) * size_t(width2);
    uint8_t* d = alphaBase + size_t(y) * pitch;
    const uint8_t* up = d - pitch;
    uint8_t a = uint8_t(up[0] - src[0]);
    d[0] = a;
    for (int32_t x = 1; x < width; ++x) {
      const size_t px = size_t(x) * 4;
      d[px] = a = uint8_t(((unsigned(a) + up[px]) >> 1) - src[x]);
    }
  }
}

// Both planes into the surface. Colour and alpha follow the same prediction, so where the wide
// loop runs, one pass rebuilds the whole pixel from the two planes' residuals together rather
// than going over the surface once for each; the rows around it go plane by plane.
void QntDecodeBoth(const uint8_t* blocks, const uint8_t* alpha, int32_t width, int32_t height,
                   int32_t width2, int32_t height2, uint8_t* base, size_t pitch, uint32_t* words) {
  int32_t y = 0;
#if defined(__SSE2__)
  if (width >= kQntWideMinWidth && height >= 6) {
    QntColourRows(blocks, width, 0, 2, width2, height2, base, pitch, nullptr);
    QntAlphaRows(alpha, width, 0, 2, width2, base, pitch, nullptr);
    const size_t plane = size_t(width2) * size_t(height2);
    const size_t blockRow = size_t(width2) * 2;
    uint32_t* upperWords = words + kQntWordSlack;
    uint32_t* lowerWords = upperWords + blockRow + 2 * kQntWordSlack;
    for (y = 2; y + 3 < height; y += 4) {
      const uint8_t* pb = blocks + size_t(y >> 1) * blockRow;
      const uint8_t* pr = pb + 2 * plane;
      QntInterleaveBlockRow(pr, pb + plane, pb, blockRow, upperWords);
      QntInterleaveBlockRow(pr + blockRow, pb + blockRow + plane, pb + blockRow, blockRow,
                            lowerWords);
      const uint8_t* row = alpha + size_t(y) * size_t(width2);
      QntInterleaveAlphaRows<true>(row, row + width2, size_t(width2), upperWords);
      QntInterleaveAlphaRows<true>(row + 2 * size_t(width2), row + 3 * size_t(width2),
                                   size_t(width2), lowerWords);
      QntFourRows<QntPass::kBoth>(upperWords, lowerWords, width, base + size_t(y) * pitch, pitch);
    }
  }
#endif
  QntColourRows(blocks, width, y, height, width2, height2, base, pitch, words);
  QntAlphaRows(alpha, width, y, height, width2, base, pitch, words);
}

}  // namespace

namespace imagereader {

bool CDecodeQNT::ReadHeader(const uint8_t* data, int32_t size, QNTHeader* header) {
  qntcore::Header h;
  if (size < 0 || qntcore::ReadHeader(data, size_t(size), qntcore::HeaderRules::kEngine, &h) !=
                      qntcore::HeaderResult::kOk) {
    return false;
  }
  header->version = h.version;
  header->headerSize = h.headerSize;
  header->originX = h.originX;
  header->originY = h.originY;
  header->width = h.width;
  header->height = h.height;
  header->bitsPerPixel = h.bitsPerPixel;
  header->colourSize = h.colourSize;
  header->alphaSize = h.alphaSize;
  return true;
}

ISurface* CDecodeQNT::Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size,
                             int32_t* originX, int32_t* originY) {
  QNTHeader h;
  if (maker == nullptr || !ReadHeader(data, size, &h)) return nullptr;
  const bool hasColour = h.colourSize >= 1;
  const bool hasAlpha = h.alphaSize >= 1;
  // A zlib stream packs at most about 1032 bytes into one, so a plane too small for its picture
  // is refused before any memory is taken for it.
  const int64_t planeSamples = int64_t((h.width + 1) & ~1) * int64_t((h.height + 1) & ~1);
  if ((hasColour && planeSamples * 3 > (int64_t(h.colourSize) + 1) * kDeflateMostInflation) ||
      (hasAlpha && planeSamples > (int64_t(h.alphaSize) + 1) * kDeflateMostInflation)) {
    return nullptr;
  }
  // With a colour plane every pixel is written whole (the colour pass stores byte 3 too), so
  // the surface need not be cleared first; an alpha-only picture writes byte 3 alone and a
  // picture with neither plane nothing, and those keep the cleared surface.
  using Content = ICanvasMaker::SurfaceContent;
  ISurface* made;
  if (hasColour || !hasAlpha) {
    if (h.bitsPerPixel != kQNTBitsPerPixel) return nullptr;
    made = !hasColour ? maker->CreatePixelSurface(h.width, h.height, 32)
                      : maker->CreateSurfaceToFill(hasAlpha ? Content::kFull : Content::kPixel,
                                                   h.width, h.height);
  } else {
    made = maker->CreateAlphaSurface(h.width, h.height);
  }
  auto surface = common::Ref<ISurface>::Adopt(made);
  if (surface == nullptr) return nullptr;

  const int32_t width2 = (h.width + 1) & ~1;
  const int32_t height2 = (h.height + 1) & ~1;
  const size_t samples = size_t(width2) * size_t(height2);
  uint8_t* const base = surface->GetPixelAddress(0, 0);
  const size_t pitch = size_t(surface->GetPitch());
  if (!hasColour && !hasAlpha) {
    if (originX != nullptr) *originX = h.originX;
    if (originY != nullptr) *originY = h.originY;
    return surface.Detach();
  }

  auto decompressor = common::Ref<IDecompressor>::Adopt(sprock::CreateDecompressor());
  if (decompressor == nullptr) return nullptr;
  // One buffer: the colour plane, the alpha plane (each with room for the wide loops' reads past
  // its last row), then two rows of blocks as words with room on both sides.
  const size_t colourBytes =
      hasColour ? (samples * 3 + kQntPlaneSlack + 15) & ~size_t(15) : size_t(0);
  const size_t alphaBytes = hasAlpha ? (samples + kQntPlaneSlack + 15) & ~size_t(15) : size_t(0);
  const size_t wordCount = 2 * (size_t(width2) * 2 + 2 * kQntWordSlack);
  uint8_t* const scratch = t_qntScratch.Get(colourBytes + alphaBytes + wordCount * 4);
  if (scratch == nullptr) return nullptr;
  uint8_t* const blocks = scratch;
  uint8_t* const alpha = scratch + colourBytes;
  auto* const words = reinterpret_cast<uint32_t*>(scratch + colourBytes + alphaBytes);
  if (hasColour && !QntInflatePlane(decompressor.get(), data + h.headerSize, h.colourSize, blocks,
                                    samples * 3)) {
    return nullptr;
  }
  if (hasAlpha &&
      !QntInflatePlane(decompressor.get(), data + h.headerSize + (hasColour ? h.colourSize : 0),
                       h.alphaSize, alpha, samples)) {
    return nullptr;
  }
  if (hasColour && hasAlpha) {
    QntDecodeBoth(blocks, alpha, h.width, h.height, width2, height2, base, pitch, words);
  } else if (hasColour) {
    QntColourRows(blocks, h.width, 0, h.height, width2, height2, base, pitch, words);
  } else {
    QntAlphaRows(alpha, h.width, 0, h.height, width2, base, pitch, words);
  }
  t_qntScratch.ReleaseAbove(kQNTKeptScratch);
  if (originX != nullptr) *originX = h.originX;
  if (originY != nullptr) *originY = h.originY;
  return surface.Detach();
}

void JoinQNTBlocks(const uint8_t* blocks, uint8_t* pixels, int32_t width2, int32_t height2) {
  qntcore::JoinBlocks(blocks, pixels, width2, height2);
}

void UnfilterQNTPixels(uint8_t* pixels, int32_t width2, int32_t height2) {
  qntcore::UnfilterPixels(pixels, width2, height2);
}

void UnfilterQNTAlpha(uint8_t* alpha, int32_t width2, int32_t height2) {
  qntcore::UnfilterAlpha(alpha, width2, height2);
}

}  // namespace imagereader

namespace encodecg {

void FilterQNTPixels(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height,
                     uint8_t* residuals) {
  QntFilter<3>(bgra, pitch, width, height, 0, residuals);
}

void FilterQNTAlpha(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height,
                    uint8_t* residuals) {
  QntFilter<1>(bgra, pitch, width, height, 3, residuals);
}

void SplitQNTBlocks(const uint8_t* pixels, uint8_t* blocks, int32_t width2, int32_t height2) {
  const size_t rowBytes = size_t(width2) * 3;
  for (int c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < height2; y += 2) {
      const uint8_t* row0 = pixels + size_t(y) * rowBytes + c;
      const uint8_t* row1 = row0 + rowBytes;
      for (int32_t x = 0; x < width2; x += 2, blocks += 4) {
        blocks[0] = row0[x * 3];
        blocks[1] = row1[x * 3];
        blocks[2] = row0[x * 3 + 3];
        blocks[3] = row1[x * 3 + 3];
      }
    }
  }
}

namespace {

// Compresses one plane in one step and appends the zlib stream to the file; its length goes
// to *packedSize.
bool QntDeflatePlane(ICompressor* compressor, const std::vector<uint8_t>& plane,
                     std::vector<uint8_t>* file, int32_t* packedSize) {
  if (plane.size() > sprock::CZlibCompressor::kMaxInputSize) return false;
  auto packed =
      common::Ref<IMemory>::Adopt(compressor->Compress(plane.data(), uint32_t(plane.size())));
  if (packed == nullptr) return false;
  const uint32_t n = packed->GetSize();
  if (n > uint32_t(INT32_MAX) - uint32_t(file->size())) return false;
  file->insert(file->end(), packed->GetData(), packed->GetData() + n);
  *packedSize = int32_t(n);
  return true;
}

void WriteQNTHeader(uint8_t* out, int32_t width, int32_t height, int32_t colourSize,
                    int32_t alphaSize) {
  std::memset(out, 0, kQNTWrittenHeaderSize);
  std::memcpy(out, "QNT", 3);
  QntPutI32(out + 4, kQNTWrittenVersion);
  QntPutI32(out + 8, kQNTWrittenHeaderSize);
  // Origin (0, 0) at 12 and 16 stays zero.
  QntPutI32(out + 20, width);
  QntPutI32(out + 24, height);
  QntPutI32(out + 28, kQNTBitsPerPixel);
  QntPutI32(out + 32, 1);
  QntPutI32(out + 36, colourSize);
  QntPutI32(out + 40, alphaSize);
}

}  // namespace

bool WriteQNT(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height, bool hasPixel,
              bool hasAlpha, std::vector<uint8_t>* file) {
  if (width < 1 || height < 1 || width > imagereader::kQNTMaxSide ||
      height > imagereader::kQNTMaxSide || int64_t(width) * height > imagereader::kQNTMaxPixels) {
    return false;
  }
  if ((hasPixel || hasAlpha) && (bgra == nullptr || pitch < width * 4)) return false;
  const int32_t width2 = (width + 1) & ~1;
  const int32_t height2 = (height + 1) & ~1;
  const size_t samples = size_t(width2) * size_t(height2);
  try {
    file->assign(kQNTWrittenHeaderSize, 0);
    common::Ref<ICompressor> compressor;
    if (hasPixel || hasAlpha) {
      compressor = common::Ref<ICompressor>::Adopt(
          static_cast<ICompressor*>(sprock::CreateCodec(IID_ICompressorBest)));
      if (compressor == nullptr) return false;
    }
    int32_t colourSize = 0;
    int32_t alphaSize = 0;
    if (hasPixel) {
      std::vector<uint8_t> residuals(samples * 3);
      FilterQNTPixels(bgra, pitch, width, height, residuals.data());
      std::vector<uint8_t> blocks(samples * 3);
      SplitQNTBlocks(residuals.data(), blocks.data(), width2, height2);
      if (!QntDeflatePlane(compressor.get(), blocks, file, &colourSize)) return false;
    }
    if (hasAlpha) {
      std::vector<uint8_t> residuals(samples);
      FilterQNTAlpha(bgra, pitch, width, height, residuals.data());
      if (!QntDeflatePlane(compressor.get(), residuals, file, &alphaSize)) return false;
    }
    WriteQNTHeader(file->data(), width, height, colourSize, alphaSize);
  } catch (const std::exception&) {
    file->clear();
    return false;
  }
  return true;
}

}  // namespace encodecg
