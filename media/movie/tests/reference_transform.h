// The movie transform's steps as the format lists them, one value at a time in 64-bit arithmetic:
// the oracle the movie tests compare the decoder's transform and pictures with.
#pragma once

#include <cstdint>

namespace moviereference {

inline void ReferenceTransform(const int32_t* in, int16_t* out) {
  auto T = [](int64_t x) { return (x + 128) / 256; };
  int64_t v[64];
  for (int i = 0; i < 64; ++i) v[i] = in[i];
  for (int pass = 0; pass < 2; ++pass) {
    for (int line = 0; line < 8; ++line) {
      int64_t x[8];
      for (int k = 0; k < 8; ++k) x[k] = pass == 0 ? v[k * 8 + line] : v[line * 8 + k];
      const int64_t t = x[2] + x[6], z10 = x[5] - x[3], z12 = x[1] - x[7];
      const int64_t s = (x[1] + x[7]) + (x[3] + x[5]), d = (x[1] + x[7]) - (x[3] + x[5]);
      const int64_t a = T(473 * z12 - 196 * z10) - s;
      const int64_t b = pass == 0 ? (362 * d + 128) >> 8 : T(362 * d);
      const int64_t c = a - b, e = T(362 * (x[2] - x[6])) - t, g = T(196 * z12 + 473 * z10);
      const int64_t m = -c - g;
      const int64_t p0 = (x[0] + x[4]) + t, p3 = (x[0] + x[4]) - t;
      const int64_t p1 = (x[0] - x[4]) + e, p2 = (x[0] - x[4]) - e;
      const int64_t y[8] = {p0 + s, p1 + a, p2 - c, p3 - m, p3 + m, p2 + c, p1 - a, p0 - s};
      for (int k = 0; k < 8; ++k) {
        if (pass == 0) {
          v[k * 8 + line] = y[k];
        } else {
          out[line * 8 + k] = int16_t(T(y[k]));
        }
      }
    }
  }
}

}  // namespace moviereference
