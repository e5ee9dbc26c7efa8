// The transitions' frames computed again from their formulas, written apart from PixelBlender's
// code: each takes the pictures copied out of S1, S2 and D before the frame and gives D after one
// frame at elapsed e of duration d (the table path). Geometry is on whole-area pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "components/common/component_random.h"
#include "components/pixelblender/shapes.h"
#include "tests/support/pixel_reference.h"

namespace blenderref {

using testsupport::Picture;

// a·b/255 rounded to nearest, the effect engine's own table.
inline int Mul(int a, int b) {
  // Adding 0.5 before the cast rounds: 200·200 gives 156.86, so 157. Weights t and 255 − t with
  // bytes of 255 give t + (255 − t) = 255, so a two-picture blend fits in a byte.
  return int(a * b * 0.003921568859368563 + 0.5);
}

// Copies the three colour bytes and leaves alpha alone; memmove allows c to point into p itself.
inline void Set(Picture& p, int32_t x, int32_t y, const uint8_t* c) {
  std::memmove(p.P(x, y), c, 3);
}

inline void Fill(Picture& p, uint8_t v) {
  std::fill(p.pixels.begin(), p.pixels.end(), v);
}

// The double modulo brings negative angles into 0 to 359 (−90 becomes 270). The result is narrowed
// to float, and the truncated sizes computed from it depend on that precision.
inline float CosDeg(int32_t a) {
  return float(std::cos(((a % 360 + 360) % 360) * M_PI / 180.0));
}
inline float SinDeg(int32_t a) {
  return float(std::sin(((a % 360 + 360) % 360) * M_PI / 180.0));
}

// Splits v at the nearest whole number and truncates the signed rest toward zero, which differs
// from truncating v·256: for 4/6 the whole is 1 and the rest −85.3 becomes −85, giving 171 and not
// 170.
inline int32_t Fixed8(float v) {
  const double whole = std::nearbyint(double(v));
  return int32_t(int64_t(whole) * 256 + int64_t((double(v) - whole) * 256.0));
}

// The turned source position of destination (j, i): 16.16, start values and steps rounded.
inline void Turned(int32_t w, int32_t h, int32_t angle, float scale, int32_t j, int32_t i,
                   int64_t& sx, int64_t& sy) {
  // The inverse of the drawn turn: the offset from the centre (w/2, h/2) is rotated and divided by
  // scale, so scale must not be 0. The row's start and the per-pixel step are rounded separately,
  // then the step is multiplied by j, so its rounding error grows along the row.
  const double c = CosDeg(angle), s = SinDeg(angle), inv = 1.0 / double(scale);
  const double x0 = -(w / 2), y = i - h / 2;
  sx = std::llround((w / 2 + (c * x0 - s * y) * inv) * 65536.0) +
       j * std::llround(c * inv * 65536.0);
  sy = std::llround((h / 2 + (s * x0 + c * y) * inv) * 65536.0) +
       j * std::llround(s * inv * 65536.0);
  // The shift floors, so a position just left of or above the picture becomes −1 and fails the
  // callers' bounds tests; division would turn it into 0.
  sx >>= 16;
  sy >>= 16;
}

// One frame of a card turn about the horizontal axis, from its formulas.
inline void FlipRowsRef(Picture& out, const Picture& first, const Picture& other, int32_t angle) {
  const int32_t w = out.w, h = out.h;
  const float s = SinDeg(angle), c = CosDeg(angle);
  // The widths of the card's two edges, a and 2w − a, sum to 2w: both are w at 0°, and they
  // approach 2w/3 and 4w/3 at 90°.
  const int32_t a = int32_t(float(2 * w) / (s + 2));
  int32_t m = a, l = 2 * w - a, o = int32_t(c * float(h));
  const Picture* pic = &first;
  // Past 90° the cosine is negative: the other picture shows and the wide and narrow edges change
  // places. Near 90° o truncates to 0, the loop below does not run and the frame stays black, so
  // nothing is divided by 0.
  if (o < 0) o = -o, pic = &other, std::swap(m, l);
  Fill(out, 0);
  const int32_t t = (h - o) / 2;
  for (int32_t k = 0; k < o; ++k) {
    // The width goes from l at the first row toward m and is made even, so an odd area loses a
    // column even at 0°: w = 7 gives n = 6, margin 0 and a black column 6.
    const int32_t n = (l + (m - l) * k / o) & ~1;
    if (n <= 0) continue;
    const int32_t row = h * k / o;
    const int32_t step = Fixed8(float(w) / float(n));
    // A row wider than the area is cropped evenly on both sides, starting at the source column
    // under the first visible pixel: w = 33, n = 40 gives 33·3/40 = 2. A narrower row is centred
    // between black margins instead.
    const int32_t start = n > w ? w * ((n - w) / 2) / n : 0;
    const int32_t margin = n > w ? 0 : (w - n) / 2;
    const int32_t count = n > w ? w : n;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t sx = std::min<int32_t>((start * 256 + i * step) >> 8, w - 1);
      Set(out, margin + i, t + k, const_cast<Picture*>(pic)->P(sx, row));
    }
  }
}

inline void FlipColumnsRef(Picture& out, const Picture& first, const Picture& other,
                           int32_t angle) {
  const int32_t w = out.w, h = out.h;
  const float s = SinDeg(angle), c = CosDeg(angle);
  const int32_t a = int32_t(float(2 * h) / (s + 2));
  int32_t o = int32_t(c * float(w));
  const Picture* pic = &first;
  // Here m is the height at the first column and l the one it moves toward, the opposite of the
  // names' use in FlipRowsRef; the larger edge still comes first until the picture changes.
  int32_t m = 2 * h - a, l = a;
  if (o < 0) o = -o, pic = &other, m = a, l = 2 * h - a;
  Fill(out, 0);
  const int32_t left = (w - o) / 2;
  for (int32_t k = 0; k < o; ++k) {
    // As with the rows, the height is made even, and a height of 0 is skipped before it is used as
    // a divisor.
    const int32_t n = (m + (l - m) * k / o) & ~1;
    if (n <= 0) continue;
    const int32_t column = w * k / o;
    const int32_t step = Fixed8(float(h) / float(n));
    const int32_t start = n > h ? h * ((n - h) / 2) / n : 0;
    const int32_t margin = n > h ? 0 : (h - n) / 2;
    const int32_t count = n > h ? h : n;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t sy = std::min<int32_t>((start * 256 + i * step) >> 8, h - 1);
      Set(out, left + k, margin + i, const_cast<Picture*>(pic)->P(column, sy));
    }
  }
}

inline void StretchRef(Picture& out, const Picture& src, int32_t x, int32_t y, int32_t w,
                       int32_t h) {
  // Reached with an empty size by type 33, at e = 0 and at the exact middle; the return also keeps
  // the divisions below from a zero size.
  if (w <= 0 || h <= 0) return;
  const int64_t stepX = Fixed8(float(src.w) / float(w)), stepY = Fixed8(float(src.h) / float(h));
  for (int32_t i = 0; i < h; ++i) {
    // Fixed8 can round the step up, so a long stretch may run past the source: 1648 rows onto 1030
    // have step 410, and 1029·410 >> 8 = 1648, one too far. The limit repeats the last row.
    const int32_t sy = int32_t(std::min<int64_t>((i * stepY) >> 8, src.h - 1));
    for (int32_t j = 0; j < w; ++j) {
      const int32_t sx = int32_t(std::min<int64_t>((j * stepX) >> 8, src.w - 1));
      Set(out, x + j, y + i, const_cast<Picture&>(src).P(sx, sy));
    }
  }
}

// D after one frame at e of d for a type without random numbers; nullopt for the others.
inline std::optional<Picture> Frame(int32_t type, Picture s1, Picture s2, Picture d0, uint32_t e,
                                    uint32_t d) {
  const int32_t w = d0.w, h = d0.h;
  Picture out = d0;
  // Progress from 0 to 255, truncated: e = 150 of 200 gives 191. The product is taken in 64 bits;
  // d must not be 0.
  const int32_t t = int32_t(uint64_t(e) * 255 / d);
  // Writes each colour byte of out from f. The formulas read the input pictures and not out, since
  // some read other pixels that may already be overwritten.
  auto each = [&](auto f) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) out.P(x, y)[c] = uint8_t(f(x, y, c));
  };
  switch (type) {
    case 1:
      each(
          [&](int x, int y, int c) { return Mul(t, s2.P(x, y)[c]) + Mul(255 - t, s1.P(x, y)[c]); });
      return out;
    case 2:
      each([&](int x, int y, int c) { return Mul(255 - t, s1.P(x, y)[c]); });
      return out;
    case 3:
      each([&](int x, int y, int c) { return Mul(t, s2.P(x, y)[c]); });
      return out;
    case 4:
      // Mul(t, 255) is t itself, so this adds white at weight t.
      each([&](int x, int y, int c) { return Mul(255 - t, s1.P(x, y)[c]) + Mul(t, 255); });
      return out;
    case 5:
      each([&](int x, int y, int c) { return Mul(t, s2.P(x, y)[c]) + Mul(255 - t, 255); });
      return out;
    case 6: {
      const uint32_t half = d / 2;
      // The block side rises to the middle and falls again; the | 1 keeps it odd and at least 1,
      // so it can be a divisor. For d = 100, e = 50 gives 96 | 1 = 97. half must not be 0, so d is
      // at least 2.
      const int32_t b = int32_t((e < half ? e * 96 : d * 96 - e * 96) / half) | 1;
      // Block columns and rows: the first (w/2) mod b wide (b when 0), then b.
      auto corner = [&](int32_t v, int32_t size) {
        // The short first block puts a block edge at size / 2: size 33 with b = 5 starts blocks at
        // 0, 1, 6, 11 and 16. Both pictures are sampled at the block's top left pixel.
        const int32_t first = (size / 2) % b ? (size / 2) % b : b;
        return v < first ? 0 : first + (v - first) / b * b;
      };
      each([&](int x, int y, int c) {
        const int cx = corner(x, w), cy = corner(y, h);
        return Mul(t, s2.P(cx, cy)[c]) + Mul(255 - t, s1.P(cx, cy)[c]);
      });
      return out;
    }
    case 7:
    case 8:
    case 9: {
      // Rows (or columns) above p copied, then stripe k at p + 16k opened 15 − k lines.
      auto shown = [&](int32_t v, int32_t size) {
        const int64_t p = int64_t((uint64_t(e) * (size + 224) / d + 15) / 16 * 16) - 224;
        if (v < p) return true;
        for (int32_t k = 0; k < 15; ++k) {
          const int64_t start = p + 16 * k;
          // Dropping stripes with a negative start loses nothing: they start at −16 or earlier and
          // are at most 15 long.
          if (start >= 0 && v >= start && v < start + 15 - k) return true;
        }
        return false;
      };
      each([&](int x, int y, int c) {
        // Type 9 joins the row and column patterns; pixels not yet reached keep what D held, not
        // S1.
        const bool row = type != 8 && shown(y, h), column = type != 7 && shown(x, w);
        return row || column ? s2.P(x, y)[c] : d0.P(x, y)[c];
      });
      return out;
    }
    case 10:
    case 30: {
      // Three stretches: zoom in up to a, zoom out up to b, then a fade of S2 over D's present
      // contents whose weight stays below 96 of 255 while e < d.
      const uint32_t a = d * 35 / 100, b = d * 70 / 100;
      if (e >= b) {
        const int32_t rate = int32_t((e - b) * 96 / (d - b));
        each([&](int x, int y, int c) {
          return Mul(rate, s2.P(x, y)[c]) + Mul(255 - rate, d0.P(x, y)[c]);
        });
        return out;
      }
      // f climbs to 1 at a and returns to 0 at b, so zoom runs from 1 to 6 and back. For d = 200,
      // e = 100: f = 40/70, zoom about 2.63, angle 180 + 77 = 257.
      const float f = e < a ? float(e) / float(a) : float(b - e) / float(b - a);
      const float zoom = f * f * 5 + 1;
      const int32_t angle = e < a ? int32_t(e * 180 / a) : 180 + int32_t((e - a) * 180 / (b - a));
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          int64_t sx, sy;
          if (type == 10) {
            // zoom is at least 1, so the step is at most 256 and positions stay between the pixel
            // and the centre; unlike the turned type 30, this needs no bounds test.
            const int32_t step = Fixed8(1.0f / zoom);
            sx = (int64_t(w / 2) * 256 + int64_t(x - w / 2) * step) >> 8;
            sy = (int64_t(h / 2) * 256 + int64_t(y - h / 2) * step) >> 8;
          } else {
            Turned(w, h, angle, zoom, x, y, sx, sy);
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
          }
          // Leaves a trail: most of the old D plus a sixteenth of S2. The largest sum is 240 + 15
          // = 255.
          for (int c = 0; c < 3; ++c)
            out.P(x, y)[c] =
                uint8_t(Mul(240, d0.P(x, y)[c]) + s2.P(int32_t(sx), int32_t(sy))[c] / 16);
        }
      }
      return out;
    }
    case 11:
    case 19: {
      const int32_t length = type == 11 ? w : h;
      // n is the smallest power with 2^n ≥ length, 6 for 33. The blur level climbs from 0 to n at
      // the middle and falls back: e = 150 of 200 gives level 3 and r = 8.
      int32_t n = 0;
      while ((1 << n) < length) ++n;
      const uint32_t half = d / 2;
      const int32_t level = int32_t((e < half ? e * n : n * (d - e)) / half);
      const int32_t r = 1 << level;
      Picture fade = *Frame(1, s1, s2, d0, e, d);
      each([&](int x, int y, int c) {
        int sum = 0;
        // The window holds 2r = 2^(level + 1) samples, from r before the pixel to r − 1 after it,
        // so the shift divides exactly by the count. Clamping repeats edge pixels to keep that
        // count; even level 0 averages in the previous pixel.
        for (int k = (type == 11 ? x : y) - r; k < (type == 11 ? x : y) + r; ++k) {
          const int p = std::clamp(k, 0, length - 1);
          sum += type == 11 ? fade.P(p, y)[c] : fade.P(x, p)[c];
        }
        return sum >> (level + 1);
      });
      return out;
    }
    case 12:
    case 13: {
      // The band's rows and their k; rows the band has passed show S2.
      for (int32_t y = 0; y < h; ++y) {
        int64_t k = -1;
        bool passed = false;
        if (type == 12) {
          // The 254-row band moves down, with S1's weight k from 1 at its top to 254 at its
          // bottom. For h = 18 at the middle, p = 136 and s = −118, so row 0 has k = 119. Rows
          // from p on keep D.
          const int64_t p = int64_t(uint64_t(h + 254) * e / d), s = p - 254;
          if (y < s)
            passed = true;
          else if (y < p)
            k = y - s + 1;
        } else {
          const int64_t p = int64_t(uint64_t(h + 254) * (d - e) / d);
          // The band moves up here. k comes to p − y in both cases of the min and max: for h = 18
          // at e = 150 of 200, p = 68 and row 17 has k = 51.
          if (y >= p)
            passed = true;
          else if (y >= p - 254)
            k = std::min<int64_t>(p, 254) - (y - std::max<int64_t>(p - 254, 0));
        }
        for (int32_t x = 0; x < w; ++x) {
          for (int c = 0; c < 3; ++c) {
            if (passed)
              out.P(x, y)[c] = s2.P(x, y)[c];
            else if (k >= 0) {
              const int kk = int(k & 255);
              out.P(x, y)[c] = uint8_t(Mul(kk, s1.P(x, y)[c]) + Mul(255 - kk, s2.P(x, y)[c]));
            }
          }
        }
      }
      return out;
    }
    case 18:
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          // S2's alpha orders the wipe: values below t show S2, the next 16 are blended and higher
          // ones keep D.
          const int m = s2.A(x, y);
          if (m < t) {
            Set(out, x, y, s2.P(x, y));
          } else if (m < t + 16) {
            // Runs from 255 at m = t down to 15 at m = t + 15, which softens the edge.
            const int we = 16 * (t + 16 - m) - 1;
            for (int c = 0; c < 3; ++c)
              out.P(x, y)[c] = uint8_t(Mul(255 - we, s1.P(x, y)[c]) + Mul(we, s2.P(x, y)[c]));
          }
        }
      }
      return out;
    case 20:
    case 21:
    case 22:
    case 23: {
      const bool out1 = type == 20 || type == 22;
      const int32_t turn = int32_t(uint64_t(e) * 360 / d);
      const int32_t angle = type <= 21 ? turn : 360 - turn;
      const float scale = out1 ? 1 - float(e) / float(d) : float(e) / float(d);
      // D is left as it was while the picture is this small, which also keeps Turned from dividing
      // by 0.
      if (scale < 0.01f) return out;
      Picture& front = out1 ? s1 : s2;
      Picture& back = out1 ? s2 : s1;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          int64_t sx, sy;
          Turned(w, h, angle, scale, x, y, sx, sy);
          const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
          Set(out, x, y, inside ? front.P(int32_t(sx), int32_t(sy)) : back.P(x, y));
        }
      }
      return out;
    }
    case 25:
      FlipColumnsRef(out, s1, s2, int32_t(uint64_t(e) * 180 / d));
      return out;
    case 26:
      // The pictures are swapped and the angle runs down from 180, so S1, passed as the other
      // picture, still shows first and S2 ends at 0°.
      FlipColumnsRef(out, s2, s1, 180 - int32_t(uint64_t(e) * 180 / d));
      return out;
    case 28:
      FlipRowsRef(out, s1, s2, int32_t(uint64_t(e) * 180 / d));
      return out;
    case 29:
      FlipRowsRef(out, s2, s1, 180 - int32_t(uint64_t(e) * 180 / d));
      return out;
    case 31: {
      const uint32_t half = d / 2, along = e < half ? e : d - e;
      const float fx = 16.0f * float(along) / float(half);
      // The amplitude peaks at w / 16 in whole pixels, so areas under 16 wide do not move. Rows
      // shift sideways and columns vertically, both with waves measured against w.
      const int64_t v = int64_t(uint64_t(w / 16) * along / half);
      auto shift = [&](int32_t k, int32_t middle) {
        return int32_t(double(v) *
                       std::sin(double(fx + 1) * (360.0 * k - middle * 360.0) / w * M_PI / 180.0));
      };
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int64_t sx = x + shift(y, h / 2), sy = y + shift(x, w / 2);
          // Pixels whose source falls outside keep D's contents.
          if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
          for (int c = 0; c < 3; ++c)
            out.P(x, y)[c] = uint8_t(Mul(255 - t, s1.P(int32_t(sx), int32_t(sy))[c]) +
                                     Mul(t, s2.P(int32_t(sx), int32_t(sy))[c]));
        }
      }
      return out;
    }
    case 32:
    case 33: {
      Fill(out, 0);
      const uint32_t half = d / 2;
      if (type == 32) {
        if (e < half) {
          // S1 is squeezed to a middle line, then the line shrinks sideways. For h = 18 at e = 50
          // of 200, g = 8: 10 rows drawn from row 4. Type 33 opens S2 by the reverse path.
          const int32_t g = int32_t((h - 1) * e / half);
          StretchRef(out, s1, 0, g / 2, w, h - g);
        } else {
          const int32_t g = int32_t((e - half) * (w - 1) / half);
          StretchRef(out, s1, g / 2, (h - 1) / 2, w - g, 1);
        }
      } else if (e < half) {
        const int32_t m = int32_t(e * w / half);
        StretchRef(out, s2, (w - m) / 2, (h - 1) / 2, m, 1);
      } else {
        const int32_t l = int32_t((e - half) * h / half);
        StretchRef(out, s2, 0, (h - l) / 2, w, l);
      }
      return out;
    }
    case 36: {
      out = s1;
      // The fold rises from the bottom right corner, n rows high and length wide. For 33 × 18 at e
      // = 50 of 200, n = 9 and length = 16.
      const int64_t n = int64_t(uint64_t(e) * h * 2 / d), top = h - n;
      const int64_t length = int64_t(uint64_t(e) * w * 2 / d);
      for (int64_t i = 0; i < n && i < h; ++i) {
        const int64_t row = top + i;
        if (row < 0) continue;
        // r columns of S2 are uncovered at the right, and the f columns before them show the
        // turned page, S1 mirrored both ways. With n = 9 and length = 16, row i = 8 has r = 14 and
        // f = 2: the page at 17 and 18, S2 from 19.
        const int64_t r = i * length / n, f = length - r;
        for (int64_t j = 0; j < f && j < w; ++j) {
          const int64_t x = w - length + j;
          if (x >= 0 && x < w)
            Set(out, int32_t(x), int32_t(row), s1.P(int32_t(w - 1 - j), int32_t(h - 1 - i)));
        }
        for (int64_t x = std::max<int64_t>(w - r, 0); x < w; ++x)
          Set(out, int32_t(x), int32_t(row), s2.P(int32_t(x), int32_t(row)));
      }
      // Once the fold is taller than the area, rows below its end are wholly S2: h = 18 and n = 27
      // give rows 9 to 17.
      if (n > h)
        for (int32_t y = int32_t(top + h); y < h; ++y)
          for (int32_t x = 0; x < w; ++x) Set(out, x, y, s2.P(x, y));
      return out;
    }
    default:
      // The test over all types skips those that get nullopt, and its count of checked frames
      // depends on which types end up here.
      return std::nullopt;
  }
}

// The stars (types 14 to 17): the points from the formulas, filled through the span mask (whose
// fill is checked against hand-drawn masks on its own).
inline Picture StarFrame(int32_t type, Picture s1, Picture s2, uint32_t e, uint32_t d) {
  const int32_t w = s1.w, h = s1.h;
  const bool pentagram = type == 14 || type == 15, opening = type == 14 || type == 16;
  Picture out = opening ? s1 : s2;
  Picture& star = opening ? s2 : s1;
  const int32_t a = pentagram ? 72 : 60;
  const float ca = CosDeg(a), sa = SinDeg(a);
  // The full radius is the larger of one derived from half the height and one from half the width;
  // q² scales it, so halfway in time the star has a quarter of it.
  const float limit = std::max(float(h / 2) / ca, sa / ca * float(w / 2));
  const float q = opening ? float(e) / float(d) : 1 - float(e) / float(d);
  const int32_t turn = int32_t(uint64_t(e) * 360 / d);
  pixelblender::Point p[6];
  for (int32_t k = 0; k < 6; ++k) {
    // 270° points up, as y grows downward, so p[0] starts above the centre. For the pentagram p[5]
    // repeats p[0] and is not used.
    const int32_t i = (turn + 270 + a * k) % 360;
    p[k] = {float(w / 2) + q * q * limit * CosDeg(i), float(h / 2) + q * q * limit * SinDeg(i)};
  }
  pixelblender::CSpanMask mask;
  mask.SetUp(w, h);
  using pixelblender::SegmentIntersection;
  if (pentagram) {
    // The pentagram is filled by three overlapping triangles whose third corners are crossings of
    // the star's own lines; the hexagram needs just two large triangles.
    mask.AddTriangle(p[0], p[2], SegmentIntersection(p[2], p[4], p[3], p[0]));
    mask.AddTriangle(p[1], p[3], SegmentIntersection(p[1], p[4], p[3], p[0]));
    mask.AddTriangle(p[2], p[4], SegmentIntersection(p[0], p[2], p[1], p[4]));
  } else {
    mask.AddTriangle(p[0], p[2], p[4]);
    mask.AddTriangle(p[1], p[3], p[5]);
  }
  for (int32_t y = 0; y < h; ++y)
    for (const auto& span : mask.RowSpans(y))
      for (int32_t x = span.x; x < span.x + span.length; ++x) Set(out, x, y, star.P(x, y));
  return out;
}

// The random types' first frame, the generator seeded with `seed` (the timer's reading at the
// start) and drawn from as the formulas say.
inline Picture RandomFrame(int32_t type, Picture s1, Picture s2, Picture d0, uint32_t e, uint32_t d,
                           uint32_t seed, int32_t ax, int32_t ay) {
  const int32_t w = d0.w, h = d0.h;
  const int32_t t = int32_t(uint64_t(e) * 255 / d);
  componentcommon::CRandom random(seed);
  Picture out = d0;
  if (type == 24) {
    // The table has a byte for each pixel of the rounded-up area, though only one per 16 × 16
    // block is read. Its row stride is tw, so the stride decides which draws the blocks use.
    const int32_t tw = (w + 15) / 16 * 16, th = (h + 15) / 16 * 16;
    std::vector<uint8_t> table(size_t(tw) * size_t(th));
    for (uint8_t& b : table) b = uint8_t(random.Next() % 256);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        Set(out, x, y,
            table[size_t(y / 16) * size_t(tw) + size_t(x / 16)] < t ? s2.P(x, y) : s1.P(x, y));
    return out;
  }
  if (type == 27) {
    const float fade = 1 - float(e) / float(d);
    // x is drawn before y, and an amplitude of 0 draws nothing, which changes the number y
    // receives.
    const int32_t ox = ax ? int32_t(float(random.Next() % ax - ax / 2) * fade) : 0;
    const int32_t oy = ay ? int32_t(float(random.Next() % ay - ay / 2) * fade) : 0;
    out = s1;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (x - ox >= 0 && x - ox < w && y - oy >= 0 && y - oy < h)
          Set(out, x, y, s2.P(x - ox, y - oy));
    return out;
  }
  // 35: grey noise, one byte a pixel row by row, over the cross-fade at a phase drawn per frame.
  std::vector<uint8_t> noise(size_t(w) * size_t(h));
  for (uint8_t& b : noise) b = uint8_t(random.Next() % 256);
  out = *Frame(1, s1, s2, d0, e, d);
  // Drawn after all the noise bytes, px first; another order would take different numbers from the
  // generator. The phase wraps the noise round both edges.
  const int32_t px = random.Next() % w, py = random.Next() % h;
  const uint32_t half = d / 2;
  // The noise is strongest at the middle. The cap matters for odd durations: d = 101, e = 50 gives
  // 51·255/50 = 260, which would make the other weight negative.
  const int32_t rate = int32_t(std::min<uint64_t>(
      (e < half ? uint64_t(e) * 255 : uint64_t(d) * 255 - uint64_t(e) * 255) / half, 255));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        out.P(x, y)[c] =
            uint8_t(Mul(255 - rate, out.P(x, y)[c]) +
                    Mul(rate, noise[size_t((py + y) % h) * size_t(w) + size_t((px + x) % w)]));
  return out;
}

}  // namespace blenderref
