// Inline forms of two math-kit products for loops over many points or bones:
// math::TransformVector3 and math::MatrixMultiply are made of these, so both give the same bits.
#pragma once

#include "foundation/math_kit.h"

namespace math {

// point x m with the perspective divide, skipped when w is exactly 1 or exactly 0. Written lane
// by lane (x, y, z, w) so that the compiler can work the four at once.
inline Vector3 TransformedPoint(const Vector3& point, const Matrix& matrix) {
  const float* m = matrix.m;
  const float x = point.x, y = point.y, z = point.z;
  float t[4];
  for (int c = 0; c < 4; ++c) t[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
  const float w = t[3];
  if (w != 1.0f && w != 0.0f) {
    const float r = 1.0f / w;
    return {t[0] * r, t[1] * r, t[2] * r};
  }
  return {t[0], t[1], t[2]};
}

// a x b, made in a separate matrix (the compiler then knows the rows it writes are not the ones
// it reads, and works four columns at once).
inline Matrix Product(const Matrix& a, const Matrix& b) {
  const float* bm = b.m;
  Matrix out;
  for (int row = 0; row < 4; ++row) {
    const float* r = a.m + 4 * row;
    const float a0 = r[0], a1 = r[1], a2 = r[2], a3 = r[3];
    for (int column = 0; column < 4; ++column) {
      out.m[4 * row + column] =
          a0 * bm[column] + a1 * bm[4 + column] + a2 * bm[8 + column] + a3 * bm[12 + column];
    }
  }
  return out;
}

// a = a x b; b must be another matrix than a.
inline void MultiplyInPlace(Matrix& a, const Matrix& b) {
  a = Product(a, b);
}

}  // namespace math
