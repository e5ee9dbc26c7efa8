// Scalar references for the component pixel operations, written from the formulas (never from the
// components' tables), over plain pictures copied out of a surface: a reference is applied to the
// copy and the whole surface compared with it afterwards.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "components/canvasmaker/canvasmaker_interfaces.h"

namespace testsupport {

// a·b/255 rounded down after adding 1/510.
inline int MulRef(int a, int b) {
  return (2 * a * b + 1) / 510;
}
inline int ScreenRef(int a, int b) {
  return 255 - MulRef(255 - a, 255 - b);
}
inline int AddRef(int i) {
  return std::min(i, 255);
}
// The vector path's byte: sat(floor(S·k / 256) + floor(D·(255 − k) / 256)).
inline int VectorBlendRef(int s, int d, int k) {
  return std::min(255, s * k / 256 + d * (255 - k) / 256);
}
// A table blend: mul[k][S] + mul[255 − k][D].
inline int BlendRef(int s, int d, int k) {
  return MulRef(k, s) + MulRef(255 - k, d);
}
// The soft-edge weight w[k] = 16k − 1.
inline int EdgeWeightRef(int k) {
  return 16 * k - 1;
}

// A surface's planes copied out: 3 bytes a pixel (or 2 or 1 by its depth) and 1 alpha byte.
struct Picture {
  int32_t w = 0, h = 0, bytesPerPixel = 0;
  std::vector<uint8_t> pixels, alpha;
  uint8_t* P(int32_t x, int32_t y) { return &pixels[(size_t(y) * w + x) * bytesPerPixel]; }
  uint8_t& A(int32_t x, int32_t y) { return alpha[size_t(y) * w + x]; }
  bool operator==(const Picture&) const = default;
};

inline Picture CopyOut(canvasmakerdll::ISurface* s) {
  Picture p;
  p.w = s->GetWidth();
  p.h = s->GetHeight();
  p.bytesPerPixel = s->GetBitsPerPixel() / 8;
  for (int32_t y = 0; y < p.h; ++y) {
    if (s->HasPixelPlane()) {
      const uint8_t* row = s->GetPixelAddress(0, y);
      p.pixels.insert(p.pixels.end(), row, row + p.w * p.bytesPerPixel);
    }
    if (s->HasAlphaPlane()) {
      const uint8_t* row = s->GetAlphaAddress(0, y);
      p.alpha.insert(p.alpha.end(), row, row + p.w);
    }
  }
  return p;
}

// The first (x, y, byte) where two pictures differ, for a readable failure.
inline std::string FirstDifference(const Picture& a, const Picture& b) {
  for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      const size_t pixel = i / size_t(a.bytesPerPixel);
      return "pixel (" + std::to_string(pixel % size_t(a.w)) + ", " +
             std::to_string(pixel / size_t(a.w)) + ") byte " +
             std::to_string(i % size_t(a.bytesPerPixel)) + ": " + std::to_string(a.pixels[i]) +
             " != " + std::to_string(b.pixels[i]);
    }
  }
  for (size_t i = 0; i < std::min(a.alpha.size(), b.alpha.size()); ++i) {
    if (a.alpha[i] != b.alpha[i]) {
      return "alpha (" + std::to_string(i % size_t(a.w)) + ", " + std::to_string(i / size_t(a.w)) +
             "): " + std::to_string(a.alpha[i]) + " != " + std::to_string(b.alpha[i]);
    }
  }
  return a.pixels.size() != b.pixels.size() || a.alpha.size() != b.alpha.size() ? "sizes differ"
                                                                                : "none";
}

// A 16.16 position from a float: the nearest integer times 65536 plus the rest times 65536,
// truncated toward zero.
inline int32_t FixedRef(float value) {
  const double whole = std::nearbyint(double(value));
  return int32_t(int64_t(whole) * 65536 + int64_t((double(value) - whole) * 65536.0));
}

}  // namespace testsupport
