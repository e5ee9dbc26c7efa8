// Graph's pixel operations. Every blend is a lookup in the byte tables; Copy, Blend and
// AlphaBlend take the vector path (or PixelOpsSimd) when it is on and the block is wide enough.
// Nothing is clipped: a debug build asserts that each block lies inside its surfaces.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "components/common/blend_rows.h"
#include "components/graph/graph.h"

namespace graphdll {
namespace {

using componentcommon::CByteTable;

// The caller's promise that a block lies inside a surface and that the plane exists.
void AssertPixelBlock(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  assert(s != nullptr && s->HasPixelPlane());
  // The sums are made in 64 bits, so a large x plus w cannot overflow and pass the test as a
  // negative number.
  assert(x >= 0 && y >= 0 && int64_t(x) + w <= s->GetWidth() && int64_t(y) + h <= s->GetHeight());
}

void AssertAlphaBlock(ISurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  assert(s != nullptr && s->HasAlphaPlane());
  assert(x >= 0 && y >= 0 && int64_t(x) + w <= s->GetWidth() && int64_t(y) + h <= s->GetHeight());
}

// The colour as the three bytes of a pixel: blue, green, red.
struct Colour {
  uint8_t bytes[3];
};
// Each channel keeps its low 8 bits. The order is turned round here once, so the loops can pair
// bytes[c] with byte c of a pixel.
Colour MakeColour(int32_t r, int32_t g, int32_t b) {
  return {{uint8_t(b), uint8_t(g), uint8_t(r)}};
}

using componentcommon::RowBlock;

// The block of w x h pixels at (dx, dy) of the destination and (sx, sy) of the source, with the
// source's alpha when `sourceAlpha`.
RowBlock RowsOf(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
                int32_t h, bool sourceAlpha) {
  AssertPixelBlock(d, dx, dy, w, h);
  AssertPixelBlock(s, sx, sy, w, h);
  if (sourceAlpha) AssertAlphaBlock(s, sx, sy, w, h);
  // A plane's rows lie a fixed distance apart: the first two rows' addresses give it, so each
  // further row costs no call.
  RowBlock rows{d->GetPixelAddress(dx, dy),
                s->GetPixelAddress(sx, sy),
                sourceAlpha ? s->GetAlphaAddress(sx, sy) : nullptr,
                0,
                0,
                0,
                w,
                h};
  // With a single row the steps stay 0 and are not used. Asking for row dy + 1 then could name a
  // row past the end of the surface.
  if (h > 1) {
    // The step is a signed difference of addresses, so planes whose rows run upwards in memory
    // work as well, with a negative step.
    rows.dStep = d->GetPixelAddress(dx, dy + 1) - rows.d;
    rows.sStep = s->GetPixelAddress(sx, sy + 1) - rows.s;
    if (sourceAlpha) rows.alphaStep = s->GetAlphaAddress(sx, sy + 1) - rows.alpha;
  }
  return rows;
}

// Calls f(destination row, source row, source alpha row) for each of h rows; the alpha row is
// null unless `sourceAlpha`.
template <class F>
void ForRows(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
             int32_t h, bool sourceAlpha, F f) {
  // The addresses are fetched once for the block, then each row is reached by its index times the
  // step. Both surfaces need a pixel plane, which is why operations that use just an alpha plane
  // walk their rows themselves.
  const RowBlock rows = RowsOf(d, dx, dy, s, sx, sy, w, h, sourceAlpha);
  for (int32_t i = 0; i < h; ++i) {
    f(rows.d + i * rows.dStep, rows.s + i * rows.sStep,
      sourceAlpha ? rows.alpha + i * rows.alphaStep : nullptr);
  }
}

// One 16.16 fixed-point position: the nearest integer, times 65536, plus the rest of the value
// times 65536 truncated toward zero.
int32_t Fixed(float value) {
  const double v = value;
  // For 1.75 the nearest integer is 2 and the rest is -0.25, so the result is 131072 - 16384 =
  // 114688, which is 1.75 times 65536. The truncation applies to the rest alone and may thus go up
  // or down: the rest can have either sign.
  const double whole = std::nearbyint(v);
  return int32_t(int64_t(whole) * 65536 + int64_t((v - whole) * 65536.0));
}

// Walks a stretch: row(destination row, source row) at each row's start, then pixel(destination
// x, source x) for each pixel of it.
template <class Row, class Pixel>
void ForStretch(int32_t w, int32_t h, float fx, float fy, float fw, float fh, Row row,
                Pixel pixel) {
  // Stretching 2 source pixels over w = 4 gives a step of 0.5, or 32768; from fx = 0 the positions
  // 0, 0.5, 1 and 1.5 read the columns 0, 0, 1, 1. The division needs w and h above 0, which the
  // callers test first. A negative fw or fh gives a negative step and walks the source backwards.
  const int32_t stepX = Fixed(fw / float(w));
  const int32_t stepY = Fixed(fh / float(h));
  const int32_t startX = Fixed(fx);
  int32_t y = Fixed(fy);
  for (int32_t i = 0; i < h; ++i, y += stepY) {
    // The shift drops the fraction, so a position picks the pixel it lies in and not the nearest
    // centre. The row and column are passed on as they come out, so the caller's source rectangle
    // decides which pixels are read.
    row(i, y >> 16);
    // Each row starts again from the same position, so the steps added up along one row do not
    // carry over to the next.
    int32_t x = startX;
    for (int32_t j = 0; j < w; ++j, x += stepX) pixel(j, x >> 16);
  }
}

// The remainder of a by b in 0 ≤ … < b (b > 0).
int32_t Modulo(int32_t a, int32_t b) {
  // C++ gives the remainder the sign of a: -3 % 8 is -3, which becomes 5 here. A negative tile
  // phase thus still finds a column or row inside the tile.
  const int32_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

void CGraph::Copy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  // This test comes before the SIMD choice because a 16-bit source needs widening, which the byte
  // copies below do not do.
  if (s->GetBitsPerPixel() == 16) {
    // 5-6-5 to 8-8-8, each channel's top bits repeated into its low bits.
    AssertPixelBlock(d, dx, dy, w, h);
    AssertPixelBlock(s, sx, sy, w, h);
    for (int32_t i = 0; i < h; ++i) {
      uint8_t* out = d->GetPixelAddress(dx, dy + i);
      const uint8_t* in = s->GetPixelAddress(sx, sy + i);
      for (int32_t x = 0; x < w; ++x, out += 3, in += 2) {
        // The pixel is put together low byte first, so the result does not depend on the alignment
        // of the row.
        const uint32_t v = uint32_t(in[0]) | uint32_t(in[1]) << 8;
        const uint32_t b5 = v & 31, g6 = (v >> 5) & 63, r5 = v >> 11;
        // Repeating the top bits makes the full range reach both ends: b5 = 31 gives 248 + 7 = 255
        // and 0 stays 0. In between, 16 gives 128 + 4 = 132. Green has 6 bits, so its factor is 4
        // and its repeat is g6 / 16: 63 gives 252 + 3 = 255.
        out[0] = uint8_t(b5 * 8 + b5 / 4);
        out[1] = uint8_t(g6 * 4 + g6 / 16);
        out[2] = uint8_t(r5 * 8 + r5 / 4);
      }
    }
    return;
  }
  // PixelOpsSimd gets the block when both surfaces have 24 bits per pixel and it is at least 6
  // pixels wide; Blend and AlphaBlend hand over from 4 pixels.
  if (useSimd_ && w > 5 && d->GetBitsPerPixel() == 24 && s->GetBitsPerPixel() == 24) {
    simd_.ops->Copy(d, dx, dy, s, sx, sy, w, h);
    return;
  }
  const size_t bytes = size_t(w) * 3;
  // In pixels this is a width of 11 to 85: 11 pixels are 33 bytes and 85 are 255. Narrower and
  // wider rows go through memcpy below, which needs source and destination rows that do not
  // overlap.
  if (bytes >= 32 && bytes <= 256) {
    // Rows of a sprite's size are copied in place, not through a call per row.
    const RowBlock rows = RowsOf(d, dx, dy, s, sx, sy, w, h, false);
    componentcommon::CopyShortRows(rows.d, rows.dStep, rows.s, rows.sStep, bytes, h);
    return;
  }
  ForRows(d, dx, dy, s, sx, sy, w, h, false,
          [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) { std::memcpy(dr, sr, bytes); });
}

void CGraph::CopyAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  AssertAlphaBlock(d, dx, dy, w, h);
  AssertAlphaBlock(s, sx, sy, w, h);
  // Alpha planes hold one byte per pixel, so a row is w bytes. The pixel planes of both surfaces
  // are left alone.
  for (int32_t i = 0; i < h; ++i) {
    std::memcpy(d->GetAlphaAddress(dx, dy + i), s->GetAlphaAddress(sx, sy + i), size_t(w));
  }
}

void CGraph::CopyBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                        int32_t w, int32_t h, int32_t bright) {
  if (w <= 0 || h <= 0) return;
  // Brightness is one row of the multiply table, looked up once. The three channels are scaled
  // alike, so the loop runs over w * 3 bytes without telling them apart.
  const uint8_t* mb = mulTable_[bright];
  ForRows(d, dx, dy, s, sx, sy, w, h, false, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
    for (int32_t i = 0; i < w * 3; ++i) dr[i] = mb[sr[i]];
  });
}

void CGraph::Blend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                   int32_t w, int32_t h, int32_t rate) {
  // After these two tests the rate lies in 1 to 254, so both it and 255 - rate are in range for
  // the code below. Copy takes over at 255, which also brings its 16-bit widening and its own path
  // choice.
  if (rate <= 0 || w <= 0 || h <= 0) return;
  if (rate >= 255) {
    Copy(d, dx, dy, s, sx, sy, w, h);
    return;
  }
  if (useSimd_ && w >= 4 && d->GetBitsPerPixel() == 24 && s->GetBitsPerPixel() == 24) {
    simd_.ops->Blend(d, dx, dy, s, sx, sy, w, h, rate);
    return;
  }
  // Decided once for the block: the width does not change from row to row. Below 4 pixels the
  // table loop does the whole row.
  const bool vector = useMmx_ && w >= 4;
  ForRows(d, dx, dy, s, sx, sy, w, h, false, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
    if (vector) {
      componentcommon::BlendRowVector(dr, sr, w, rate, mulTable_);
    } else {
      componentcommon::BlendBytesTable(dr, sr, w * 3, rate, mulTable_);
    }
  });
}

void CGraph::BlendBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                         int32_t w, int32_t h, int32_t rate, int32_t bright) {
  if (w <= 0 || h <= 0) return;
  // Unlike Blend there is no shortcut at the ends, and the rate is used as it comes. It has to lie
  // in 0 to 255, or rate and 255 - rate would not both be rows of the table.
  const uint8_t* mr = mulTable_[rate];
  const uint8_t* mi = mulTable_[255 - rate];
  const uint8_t* mb = mulTable_[bright];
  ForRows(d, dx, dy, s, sx, sy, w, h, false, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
    // The source byte is dimmed first and then weighted by the rate; the destination is weighted
    // by the rest and is not dimmed.
    for (int32_t i = 0; i < w * 3; ++i) dr[i] = uint8_t(mr[mb[sr[i]]] + mi[dr[i]]);
  });
}

void CGraph::AddCopy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  ForRows(d, dx, dy, s, sx, sy, w, h, false, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
    // The two bytes are added as int, so 200 + 100 looks up entry 300 and does not wrap to 44
    // first.
    for (int32_t i = 0; i < w * 3; ++i) dr[i] = addTable_[dr[i] + sr[i]];
  });
}

void CGraph::AlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                        int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  // The same three conditions as in Blend, tested before the MMX path, so PixelOpsSimd wins when
  // both are on.
  if (useSimd_ && w > 3 && d->GetBitsPerPixel() == 24 && s->GetBitsPerPixel() == 24) {
    simd_.ops->AlphaBlend(d, dx, dy, s, sx, sy, w, h);
    return;
  }
  if (useMmx_ && w > 3) {
    // The vector path takes the whole block: its choice of kernel is made once, not per row.
    componentcommon::AlphaBlendBlockVector(RowsOf(d, dx, dy, s, sx, sy, w, h, true), mulTable_);
    return;
  }
  ForRows(d, dx, dy, s, sx, sy, w, h, true, [&](uint8_t* dr, const uint8_t* sr, const uint8_t* ar) {
    componentcommon::AlphaBlendRowTable(dr, sr, ar, w, mulTable_);
  });
}

void CGraph::AlphaAdd(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  ForRows(d, dx, dy, s, sx, sy, w, h, true, [&](uint8_t* dr, const uint8_t* sr, const uint8_t* ar) {
    for (int32_t x = 0; x < w; ++x) {
      // Alpha 0 skips the pixel, which saves the lookups where a sprite is transparent.
      if (ar[x] == 0) continue;
      const uint8_t* ma = mulTable_[ar[x]];
      // The source is weighted by its alpha, but the destination enters in full, which is the
      // difference from AlphaBlend. The weighted source is still a byte, so the sum stays within
      // 510.
      for (int c = 0; c < 3; ++c) dr[3 * x + c] = addTable_[dr[3 * x + c] + ma[sr[3 * x + c]]];
    }
  });
}

void CGraph::ColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
  BlendColourThroughAlpha(d, dx, dy, s, sx, sy, w, h, r, g, b, 255);
}

void CGraph::BlendColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                     int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g,
                                     int32_t b, int32_t rate) {
  if (w <= 0 || h <= 0) return;
  const Colour colour = MakeColour(r, g, b);
  // mul[255][a] is a itself, so ColourThroughAlpha is the rate 255 of this one.
  const uint8_t* mr = mulTable_[rate];
  AssertPixelBlock(d, dx, dy, w, h);
  AssertAlphaBlock(s, sx, sy, w, h);
  // The rows are walked here and not by ForRows, because ForRows would ask for a pixel plane of
  // the source and this operation reads its alpha alone.
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetPixelAddress(dx, dy + i);
    const uint8_t* ar = s->GetAlphaAddress(sx, sy + i);
    for (int32_t x = 0; x < w; ++x) {
      // The alpha is first scaled by the rate, and that product then weights the colour, with 255
      // - a for the destination. At rate 255 an alpha of 128 stays 128, and the destination gets
      // the row 127.
      const int32_t a = mr[ar[x]];
      const uint8_t* ma = mulTable_[a];
      const uint8_t* mi = mulTable_[255 - a];
      for (int c = 0; c < 3; ++c) dr[3 * x + c] = uint8_t(ma[colour.bytes[c]] + mi[dr[3 * x + c]]);
    }
  }
}

void CGraph::AlphaBlendRate(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                            int32_t sy, int32_t w, int32_t h, int32_t rate) {
  AlphaBlendRateBright(d, dx, dy, s, sx, sy, w, h, rate, 255);
}

void CGraph::AlphaBlendBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                              int32_t sy, int32_t w, int32_t h, int32_t bright) {
  AlphaBlendRateBright(d, dx, dy, s, sx, sy, w, h, 255, bright);
}

void CGraph::AlphaBlendRateBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                  int32_t sy, int32_t w, int32_t h, int32_t rate, int32_t bright) {
  if (w <= 0 || h <= 0) return;
  // Rate 255 keeps the alpha and brightness 255 keeps the source: mul[255][x] is x.
  const uint8_t* mr = mulTable_[rate];
  const uint8_t* mb = mulTable_[bright];
  ForRows(d, dx, dy, s, sx, sy, w, h, true, [&](uint8_t* dr, const uint8_t* sr, const uint8_t* ar) {
    for (int32_t x = 0; x < w; ++x) {
      // The dimmed pixel goes into a small array because AlphaBlendPixelTable takes its source as
      // three bytes in a row. Brightness thus changes the source before the blend and leaves the
      // destination's share alone.
      const uint8_t bright3[3] = {mb[sr[3 * x]], mb[sr[3 * x + 1]], mb[sr[3 * x + 2]]};
      componentcommon::AlphaBlendPixelTable(dr + 3 * x, bright3, mr[ar[x]], mulTable_);
    }
  });
}

void CGraph::WipeFill(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* m,
                      int32_t mx, int32_t my, int32_t r, int32_t g, int32_t b, int32_t threshold) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, dx, dy, w, h);
  AssertAlphaBlock(m, mx, my, w, h);
  const Colour colour = MakeColour(r, g, b);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetPixelAddress(dx, dy + i);
    const uint8_t* mr = m->GetAlphaAddress(mx, my + i);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t mask = mr[x];
      uint8_t* p = dr + 3 * x;
      // With threshold 100, masks 0 to 99 get the full colour, 100 to 115 the soft edge, and 116
      // and above keep the destination. A threshold of -16 or less touches nothing, and it takes
      // 256 to fill every mask value, so a full wipe runs over a wider range than a byte.
      if (mask < threshold) {
        p[0] = colour.bytes[0], p[1] = colour.bytes[1], p[2] = colour.bytes[2];
      } else if (mask < threshold + 16) {
        // The index falls as the mask rises: with threshold 100, mask 100 reads entry 16 and mask
        // 115 reads entry 1. The two tests above keep it within 1 to 16.
        const int32_t e = edgeWeights_[threshold + 16 - mask];
        const uint8_t* me = mulTable_[e];
        const uint8_t* mi = mulTable_[255 - e];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(mi[p[c]] + me[colour.bytes[c]]);
      }
    }
  }
}

void CGraph::Screen(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) {
  ScreenBright(d, dx, dy, s, sx, sy, w, h, 255);
}

void CGraph::Multiply(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  ForRows(d, dx, dy, s, sx, sy, w, h, false, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
    // The destination byte picks the table row and the source byte the column, so the row changes
    // with each byte and cannot be looked up ahead of the loop as in Dim.
    for (int32_t i = 0; i < w * 3; ++i) dr[i] = mulTable_[dr[i]][sr[i]];
  });
}

void CGraph::ScreenBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t bright) {
  if (w <= 0 || h <= 0) return;
  const uint8_t* mb = mulTable_[bright];
  ForRows(d, dx, dy, s, sx, sy, w, h, false, [&](uint8_t* dr, const uint8_t* sr, const uint8_t*) {
    // Two lookups per byte: the source is dimmed by mb, then combined with the destination. Screen
    // is this at brightness 255, where mb gives the source byte back.
    for (int32_t i = 0; i < w * 3; ++i) dr[i] = screenTable_[dr[i]][mb[sr[i]]];
  });
}

void CGraph::Fill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                  int32_t b) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, x, y, w, h);
  const Colour colour = MakeColour(r, g, b);
  // The first row pixel by pixel, the others copied from it.
  uint8_t* first = d->GetPixelAddress(x, y);
  // The first row is complete before the loop below reads it, and that loop starts at row 1, so
  // memcpy is not given the same row twice.
  for (int32_t j = 0; j < w; ++j) std::memcpy(first + 3 * j, colour.bytes, 3);
  for (int32_t i = 1; i < h; ++i) std::memcpy(d->GetPixelAddress(x, y + i), first, size_t(w) * 3);
}

void CGraph::FillAlpha(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value) {
  if (w <= 0 || h <= 0) return;
  AssertAlphaBlock(d, x, y, w, h);
  // The mask keeps the low byte of the value: 256 stores 0 and -1 stores 255.
  for (int32_t i = 0; i < h; ++i)
    std::memset(d->GetAlphaAddress(x, y + i), value & 0xFF, size_t(w));
}

void CGraph::BlendFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                       int32_t g, int32_t b, int32_t rate) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, x, y, w, h);
  const Colour colour = MakeColour(r, g, b);
  const uint8_t* mr = mulTable_[rate];
  const uint8_t* mi = mulTable_[255 - rate];
  // The colour's share is the same for each pixel, so it is worked out once; the loop adds the
  // destination's share. j % 3 picks the channel, as a row starts at a pixel's first byte.
  const uint8_t blended[3] = {mr[colour.bytes[0]], mr[colour.bytes[1]], mr[colour.bytes[2]]};
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetPixelAddress(x, y + i);
    for (int32_t j = 0; j < w * 3; ++j) dr[j] = uint8_t(blended[j % 3] + mi[dr[j]]);
  }
}

void CGraph::BrightenByAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                             int32_t sy, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, dx, dy, w, h);
  AssertAlphaBlock(s, sx, sy, w, h);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetPixelAddress(dx, dy + i);
    const uint8_t* ar = s->GetAlphaAddress(sx, sy + i);
    // j / 3 gives the three bytes of one pixel the same alpha: bytes 0 to 2 use ar[0] and bytes 3
    // to 5 use ar[1]. The alpha is added as a grey amount, not used as a weight.
    for (int32_t j = 0; j < w * 3; ++j) dr[j] = addTable_[dr[j] + ar[j / 3]];
  }
}

void CGraph::ScreenAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                         int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  AssertAlphaBlock(d, dx, dy, w, h);
  AssertAlphaBlock(s, sx, sy, w, h);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetAlphaAddress(dx, dy + i);
    const uint8_t* ar = s->GetAlphaAddress(sx, sy + i);
    // Works from alpha plane to alpha plane, one byte per pixel, through the same table that
    // ScreenBright uses for colours.
    for (int32_t j = 0; j < w; ++j) dr[j] = screenTable_[dr[j]][ar[j]];
  }
}

void CGraph::AddAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  AssertAlphaBlock(d, dx, dy, w, h);
  AssertAlphaBlock(s, sx, sy, w, h);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetAlphaAddress(dx, dy + i);
    const uint8_t* ar = s->GetAlphaAddress(sx, sy + i);
    // The alpha counterpart of AddCopy: the int sum is the table index, so it may pass 255 before
    // the lookup.
    for (int32_t j = 0; j < w; ++j) dr[j] = addTable_[dr[j] + ar[j]];
  }
}

void CGraph::Dim(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bright) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, x, y, w, h);
  const uint8_t* mb = mulTable_[bright];
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetPixelAddress(x, y + i);
    // Reads and writes the same byte, so a second call on the block dims the result of the first.
    for (int32_t j = 0; j < w * 3; ++j) dr[j] = mb[dr[j]];
  }
}

void CGraph::Tile(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                  int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py,
                  int32_t rate) {
  // An empty tile has nothing to repeat (and its size would divide the phase by zero).
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return;
  AssertPixelBlock(d, dx, dy, w, h);
  AssertPixelBlock(s, tx, ty, tw, th);
  // A null mr marks the copy for the loop below. A rate of 0 is not a copy: it goes through the
  // blend.
  const uint8_t* mr = rate >= 0 ? mulTable_[rate] : nullptr;
  const uint8_t* mi = rate >= 0 ? mulTable_[255 - rate] : nullptr;
  const int32_t firstX = Modulo(px, tw);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* dr = d->GetPixelAddress(dx, dy + i);
    // The row phase moves with i and wraps at th, so the tile repeats downwards from row py. The
    // address is taken anew for each row because the wrap breaks the even step.
    const uint8_t* tileRow = s->GetPixelAddress(tx, ty + Modulo(py + i, th));
    int32_t done = 0;
    int32_t start = firstX;
    while (done < w) {
      // Each run ends at the tile's right edge or at the end of the row, whichever comes first.
      // With tw = 8, px = -3 and w = 20, the first column is 5 and the runs are 3, 8, 8 and 1
      // pixels.
      const int32_t run = std::min(tw - start, w - done);
      uint8_t* out = dr + 3 * done;
      const uint8_t* in = tileRow + 3 * start;
      if (mr == nullptr) {
        std::memcpy(out, in, size_t(run) * 3);
      } else {
        for (int32_t j = 0; j < run * 3; ++j) out[j] = uint8_t(mi[out[j]] + mr[in[j]]);
      }
      done += run;
      // Only the first run of a row starts inside the tile; the later ones start at its left edge.
      start = 0;
    }
  }
}

void CGraph::TileCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                      int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py) {
  // The rate of -1 is Tile's sign for a plain copy.
  Tile(d, dx, dy, w, h, s, tx, ty, tw, th, px, py, -1);
}

void CGraph::TileBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                       int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py,
                       int32_t rate) {
  Tile(d, dx, dy, w, h, s, tx, ty, tw, th, px, py, rate);
}

// The stretches test the destination size before working out a step from it: a width or height
// of 0 would divide by zero.
void CGraph::StretchCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                         float fx, float fy, float fw, float fh) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, dx, dy, w, h);
  uint8_t* out = nullptr;
  const uint8_t* in = nullptr;
  // The row step fetches both addresses and the pixel step uses them, so out and in live outside
  // the two lambdas. The source address is that of column 0, because sx already counts from the
  // left edge of the surface and includes fx.
  ForStretch(
      w, h, fx, fy, fw, fh,
      [&](int32_t i, int32_t sy) {
        out = d->GetPixelAddress(dx, dy + i);
        in = s->GetPixelAddress(0, sy);
      },
      [&](int32_t j, int32_t sx) { std::memcpy(out + 3 * j, in + 3 * ptrdiff_t(sx), 3); });
}

void CGraph::StretchBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                          float fx, float fy, float fw, float fh, int32_t rate) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, dx, dy, w, h);
  // The rate is used without a clamp and has to lie in 0 to 255, so that both table rows exist.
  const uint8_t* mr = mulTable_[rate];
  const uint8_t* mi = mulTable_[255 - rate];
  uint8_t* out = nullptr;
  const uint8_t* in = nullptr;
  ForStretch(
      w, h, fx, fy, fw, fh,
      [&](int32_t i, int32_t sy) {
        out = d->GetPixelAddress(dx, dy + i);
        in = s->GetPixelAddress(0, sy);
      },
      [&](int32_t j, int32_t sx) {
        // When the stretch enlarges, one source pixel is blended into several destination pixels,
        // each with its own old value.
        for (int c = 0; c < 3; ++c)
          out[3 * j + c] = uint8_t(mi[out[3 * j + c]] + mr[in[3 * ptrdiff_t(sx) + c]]);
      });
}

void CGraph::StretchAlphaBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h,
                               ISurface* s, float fx, float fy, float fw, float fh) {
  if (w <= 0 || h <= 0) return;
  AssertPixelBlock(d, dx, dy, w, h);
  uint8_t* out = nullptr;
  const uint8_t* in = nullptr;
  const uint8_t* alpha = nullptr;
  ForStretch(
      w, h, fx, fy, fw, fh,
      [&](int32_t i, int32_t sy) {
        out = d->GetPixelAddress(dx, dy + i);
        in = s->GetPixelAddress(0, sy);
        // Alpha is read at the same source row and column as the colour, so the two stay matched
        // whatever the scale.
        alpha = s->GetAlphaAddress(0, sy);
      },
      [&](int32_t j, int32_t sx) {
        const int32_t a = alpha[sx];
        const uint8_t* ma = mulTable_[a];
        const uint8_t* mi = mulTable_[255 - a];
        for (int c = 0; c < 3; ++c)
          out[3 * j + c] = uint8_t(mi[out[3 * j + c]] + ma[in[3 * ptrdiff_t(sx) + c]]);
      });
}

void CGraph::StretchCopyAlpha(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h,
                              ISurface* s, float fx, float fy, float fw, float fh) {
  if (w <= 0 || h <= 0) return;
  AssertAlphaBlock(d, dx, dy, w, h);
  uint8_t* out = nullptr;
  const uint8_t* in = nullptr;
  // Both planes have one byte per pixel, so j and sx index them directly, without the factor 3 of
  // the colour stretches. The alpha values are copied and not blended.
  ForStretch(
      w, h, fx, fy, fw, fh,
      [&](int32_t i, int32_t sy) {
        out = d->GetAlphaAddress(dx, dy + i);
        in = s->GetAlphaAddress(0, sy);
      },
      [&](int32_t j, int32_t sx) { out[j] = in[sx]; });
}

}  // namespace graphdll
