// The small vector helpers the particle views share (row vectors, as everywhere in 3D).
#pragma once

#include <cstring>

#include "engine3d/particles/particle_effect.h"
#include "foundation/math_kit.h"

namespace teskengine::particlemath {

inline math::Vector3 Sub(const math::Vector3& a, const math::Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline math::Vector3 Add(const math::Vector3& a, const math::Vector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline math::Vector3 Scale(const math::Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline math::Vector3 Cross(const math::Vector3& a, const math::Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Length 1; a vector of length 0 stays as it is.
inline math::Vector3 Normalised(math::Vector3 v) {
  math::NormalizeVector3(&v);
  return v;
}
inline bool IsZero(const math::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
inline math::Vector3 PosOf(const CEmitterPos& p) { return {p.x, p.y, p.z}; }
// v as a point under m (divided by w when w is neither 1 nor 0).
// The same arithmetic as math::TransformVector3, written here so that the per-particle loops
// inline it: the four columns are worked out side by side, each lane with the same products and
// sums in the same order as one column alone, so the results are the same to the bit.
inline math::Vector3 Transform(const math::Vector3& v, const math::Matrix& matrix) {
  using Row = float __attribute__((vector_size(16)));
  Row r0, r1, r2, r3;
  std::memcpy(&r0, matrix.m + 0, sizeof r0);
  std::memcpy(&r1, matrix.m + 4, sizeof r1);
  std::memcpy(&r2, matrix.m + 8, sizeof r2);
  std::memcpy(&r3, matrix.m + 12, sizeof r3);
  Row t = Row{v.x, v.x, v.x, v.x} * r0;
  t = t + Row{v.y, v.y, v.y, v.y} * r1;
  t = t + Row{v.z, v.z, v.z, v.z} * r2;
  t = t + r3;
  float tx = t[0], ty = t[1], tz = t[2];
  const float w = t[3];
  if (w != 1.0f && w != 0.0f) {
    const float r = 1.0f / w;
    tx *= r;
    ty *= r;
    tz *= r;
  }
  return {tx, ty, tz};
}
inline math::Matrix RotationFrom(const math::Quaternion& q) {
  math::Matrix m;
  math::MatrixFromQuaternion(&q, &m);
  return m;
}

}  // namespace teskengine::particlemath
