// Hand-built floors for the detect-polygon map and height tests: squares split into two
// upward-facing triangles, placed side by side or stacked.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math_kit.h"

namespace floortest {

struct Tri {
  math::Vector3 a, b, c;
};

using HeightFn = std::function<float(float x, float z)>;

// The square [x0, x0 + size] x [z0, z0 + size]: the upper-left triangle (z above the diagonal)
// first, then the lower-right one.
inline void AddSquare(std::vector<Tri>& out, float x0, float z0, float size, const HeightFn& y) {
  const float x1 = x0 + size, z1 = z0 + size;
  auto p = [&](float x, float z) { return math::Vector3{x, y(x, z), z}; };
  out.push_back({p(x0, z0), p(x0, z1), p(x1, z1)});
  out.push_back({p(x0, z0), p(x1, z1), p(x1, z0)});
}

inline std::vector<Tri> Square(float x0, float z0, float size, const HeightFn& y) {
  std::vector<Tri> out;
  AddSquare(out, x0, z0, size, y);
  return out;
}

inline HeightFn Flat(float y) {
  return [y](float, float) { return y; };
}

// An L of three 2 x 2 squares: [0,2]x[0,2], [2,4]x[0,2] and [0,2]x[2,4]; the inner corner at
// (2, 2).
inline std::vector<Tri> LShape() {
  std::vector<Tri> out;
  AddSquare(out, 2, 0, 2, Flat(0));
  AddSquare(out, 0, 0, 2, Flat(0));
  AddSquare(out, 0, 2, 2, Flat(0));
  return out;
}

// A 3 x 3 block of unit squares without the middle one.
inline std::vector<Tri> Ring() {
  std::vector<Tri> out;
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 3; ++x)
      if (x != 1 || z != 1) AddSquare(out, float(x), float(z), 1, Flat(0));
  return out;
}

}  // namespace floortest
