// The 3D helpers of math3d.h.
#include "engine3d/core/math3d.h"

#include <cmath>

namespace teskengine {
namespace {

// Builds and converts the vectors, packed colours, matrices and Euler angles of the 3D engine on
// top of the math kit's rotations and conversions. The matrix builders fill all sixteen elements,
// so a destination needs no preparation. Cross and Dot serve the view matrix, whose axes also
// depend on how Vector3Normalize treats a zero vector.
math::Vector3 Cross(const math::Vector3& a, const math::Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const math::Vector3& a, const math::Vector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Truncation toward zero first, then the two limits; a NaN or a value far outside int range
// lands on a limit instead of an undefined conversion.
uint32_t ChannelByte(float channel) {
  const float scaled = channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return uint32_t(int32_t(scaled));
}

}  // namespace

math::Vector3* Vector3Normalize(const math::Vector3* source, math::Vector3* destination) {
  const math::Vector3 v = *source;
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0f) {
    *destination = v;
    return destination;
  }
  const float r = 1.0f / length;
  *destination = {v.x * r, v.y * r, v.z * r};
  return destination;
}

bool Vector4NotEqual(const Vector4* a, const Vector4* b) {
  return !(a->x == b->x) || !(a->y == b->y) || !(a->z == b->z) || !(a->w == b->w);
}

uint32_t ColorToARGB(float r, float g, float b, float a) {
  // Half intensity gives 127, since 127.5 is truncated: r 1, g 0.5, b 0, a 1 packs to 0xFFFF7F00.
  return ChannelByte(a) << 24 | ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

math::Matrix* MatrixTranslation(math::Matrix* destination, const math::Vector3* t) {
  math::MatrixIdentity(destination);
  destination->m[12] = t->x;
  destination->m[13] = t->y;
  destination->m[14] = t->z;
  return destination;
}

math::Matrix* MatrixScaling(math::Matrix* destination, const math::Vector3* s) {
  for (float& e : destination->m) e = 0.0f;
  destination->m[0] = s->x;
  destination->m[5] = s->y;
  destination->m[10] = s->z;
  destination->m[15] = 1.0f;
  return destination;
}

math::Matrix* MatrixLookAt(math::Matrix* destination, const math::Vector3* eye,
                           const math::Vector3* target, const math::Vector3* up) {
  // The axes are built in order: z from eye to target, x = up x z, then y = z x x, which needs no
  // normalizing because z and x are perpendicular unit vectors. An up parallel to the view
  // direction, or a target equal to the eye, leaves zero axes and a singular matrix.
  math::Vector3 z{target->x - eye->x, target->y - eye->y, target->z - eye->z};
  Vector3Normalize(&z, &z);
  math::Vector3 x = Cross(*up, z);
  Vector3Normalize(&x, &x);
  const math::Vector3 y = Cross(z, x);
  float* m = destination->m;
  m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0.0f;
  m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0.0f;
  m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0.0f;
  // The eye must land on the origin, hence the negated dot products. With the eye at (0, 0, -5),
  // looking at the origin with up (0, 1, 0), m[14] is 5, so the origin lies 5 in front.
  m[12] = -Dot(x, *eye), m[13] = -Dot(y, *eye), m[14] = -Dot(z, *eye), m[15] = 1.0f;
  return destination;
}

bool IsMatrixFinite(const math::Matrix* m) {
  for (float e : m->m) {
    if (!std::isfinite(e)) return false;
  }
  return true;
}

math::Matrix* MatrixInverse(const math::Matrix* source, math::Matrix* destination, bool* finite) {
  // Worked out in a local first, so source and destination may be the same matrix.
  math::Matrix result;
  math::MatrixInverse(source, &result);
  *destination = result;
  if (finite != nullptr) *finite = IsMatrixFinite(destination);
  return destination;
}

void QuaternionFromEulerAngles(math::Quaternion* destination, const math::Vector3* degrees) {
  math::Matrix m, ry, rz;
  math::MatrixRotationX(&m, degrees->x);
  math::MatrixRotationY(&ry, degrees->y);
  math::MatrixRotationZ(&rz, degrees->z);
  math::MatrixMultiply(&m, &ry);
  math::MatrixMultiply(&m, &rz);
  math::QuaternionFromMatrix(&m, destination);
}

math::Vector3* QuaternionToEulerAngles(const math::Quaternion* q, math::Vector3* degrees) {
  math::Matrix matrix;
  math::MatrixFromQuaternion(q, &matrix);
  const float* m = matrix.m;
  // Y comes back only within -90 to 90 degrees, so angles may return as a different triple for the
  // same rotation: (0, 120, 0) becomes 60 for Y with X and Z at 180, up to sign.
  const float y = std::asin(-m[2]);
  float c = std::cos(y);
  if (c == 0.0f) c = 0.0001f;
  const float k = 1.0f / c;
  const float x = std::atan2(k * m[6], k * m[10]);
  const float z = std::atan2(k * m[1], k * m[0]);
  constexpr float kToDegrees = 180.0f * 0.31830987f;
  *degrees = {x * kToDegrees, y * kToDegrees, z * kToDegrees};
  return degrees;
}

void CopyMatrixToRecord(const math::Matrix& m, float* record) {
  for (int row = 0; row < 4; ++row) {
    // The translation in elements 12 to 14 lands in 3, 7 and 11. The record must not overlap m,
    // because elements are written before their mirror elements are read.
    for (int column = 0; column < 4; ++column) record[4 * column + row] = m.m[4 * row + column];
  }
}

}  // namespace teskengine
