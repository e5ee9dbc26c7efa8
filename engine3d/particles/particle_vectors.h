// The small vector helpers the particle views share (row vectors, as everywhere in 3D).
#pragma once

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
// inline it.
inline math::Vector3 Transform(const math::Vector3& v, const math::Matrix& matrix) {
  const float* m = matrix.m;
  const float x = v.x, y = v.y, z = v.z;
  float tx = x * m[0] + y * m[4] + z * m[8] + m[12];
  float ty = x * m[1] + y * m[5] + z * m[9] + m[13];
  float tz = x * m[2] + y * m[6] + z * m[10] + m[14];
  const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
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
