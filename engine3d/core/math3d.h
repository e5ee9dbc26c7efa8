// The 3D engine's shared vector, colour, matrix and quaternion helpers, beside the general kit of
// foundation/math_kit.h (identity, product, one-axis rotations, matrix/quaternion conversion),
// which they use. Row vectors throughout: p' = p x M, translation in elements 12 to 14, A x B
// applies A first; Euler angles in degrees (X, Y, Z); quaternions (x, y, z, w); packed colours
// ARGB. Single precision; nothing allocates or keeps state.
//
// The renderer's records (render/render_param.h) hold matrices for column vectors; the engine's
// matrices reach them only through CopyMatrixToRecord.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/math_kit.h"

namespace teskengine {

struct Vector4 {
  float x, y, z, w;
};

// Source and destination may be the same vector. A vector of length exactly 0 is copied as it
// is; a NaN length goes through the division.
math::Vector3* Vector3Normalize(const math::Vector3* source, math::Vector3* destination);
// True when any component differs (a NaN on either side counts as different).
bool Vector4NotEqual(const Vector4* a, const Vector4* b);
// Each channel x 255, truncated toward zero, then kept to 0..255.
uint32_t ColorToARGB(float r, float g, float b, float a);

math::Matrix* MatrixTranslation(math::Matrix* destination, const math::Vector3* t);
math::Matrix* MatrixScaling(math::Matrix* destination, const math::Vector3* s);
// Left-handed view matrix looking from eye at target.
math::Matrix* MatrixLookAt(math::Matrix* destination, const math::Vector3* eye,
                           const math::Vector3* target, const math::Vector3* up);
// The adjugate over the determinant, untested, as math::MatrixInverse gives it. A singular source
// gives non-finite elements: `finite`, when given, is set to whether all sixteen are finite, so
// that a caller can skip the step instead of spreading NaNs.
math::Matrix* MatrixInverse(const math::Matrix* source, math::Matrix* destination,
                            bool* finite = nullptr);
// True when every element is a finite number.
bool IsMatrixFinite(const math::Matrix* m);

// M = Rx x Ry x Rz (X applied first) turned into a quaternion.
void QuaternionFromEulerAngles(math::Quaternion* destination, const math::Vector3* degrees);
math::Vector3* QuaternionToEulerAngles(const math::Quaternion* q, math::Vector3* degrees);
// Spherical interpolation along the shorter arc; a plain linear blend when the two are within
// 0.01 of each other (1 - dot).
// Defined below: motion sampling runs it for every bone of every frame.
void QuaternionSlerp(const math::Quaternion* q0, math::Quaternion* destination,
                     const math::Quaternion* q1, float t);

// The renderer's records take matrices for column vectors: `record` receives the transpose of m
// (16 floats). The one place where an engine matrix is handed to a render/ record.
void CopyMatrixToRecord(const math::Matrix& m, float* record);

inline void QuaternionSlerp(const math::Quaternion* q0, math::Quaternion* destination,
                            const math::Quaternion* q1, float t) {
  math::Quaternion b = *q1;
  const math::Quaternion a = *q0;
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < 0.0f) {
    d = -d;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  float k0 = 1.0f - t, k1 = t;
  if (1.0f - d > 0.01f) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    k0 = std::sin((1.0f - t) * theta) / s;
    k1 = std::sin(t * theta) / s;
  }
  *destination = {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z,
                  k0 * a.w + k1 * b.w};
}

}  // namespace teskengine
