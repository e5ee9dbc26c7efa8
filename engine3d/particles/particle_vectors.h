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
inline math::Vector3 Transform(const math::Vector3& v, const math::Matrix& m) {
  math::Vector3 out;
  math::TransformVector3(&v, &out, &m);
  return out;
}
inline math::Matrix RotationFrom(const math::Quaternion& q) {
  math::Matrix m;
  math::MatrixFromQuaternion(&q, &m);
  return m;
}

}  // namespace teskengine::particlemath
