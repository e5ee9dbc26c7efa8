// ".bone" files laid down field by field from plain descriptions: the magic "BON" with its NUL,
// version, bone count, one 40-byte record per bone, shape count, then the shape records.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/le_bytes.h"

namespace testsupport {

struct BonBoneDesc {
  int32_t dynamic = 0;
  float angleMinimum[3] = {-180, -180, -180};
  float angleMaximum[3] = {180, 180, 180};
  float damping = 0.5f, mass = 1.0f, hitFactor = 0.2f;
};

struct BonShapeDesc {
  int32_t kind = 0;
  float pointA[3] = {0, 0, 0};
  float pointB[3] = {0, 0, 0};
  float radius = 0;
  int32_t bone = -1;
  std::vector<int32_t> indices;  // written as given, count first
};

struct BonDesc {
  int32_t version = 0;
  std::vector<BonBoneDesc> bones;
  std::vector<BonShapeDesc> shapes;
};

class BonBytes : public LeBytesOf<BonBytes> {
 public:
  BonBytes& Floats(const float (&v)[3]) { return F32(v[0]).F32(v[1]).F32(v[2]); }
  BonBytes& Bone(const BonBoneDesc& b) {
    return I32(b.dynamic).Floats(b.angleMinimum).Floats(b.angleMaximum).F32(b.damping).F32(b.mass)
        .F32(b.hitFactor);
  }
  BonBytes& Shape(const BonShapeDesc& s) {
    I32(s.kind).Floats(s.pointA).Floats(s.pointB).F32(s.radius).I32(s.bone);
    I32(int32_t(s.indices.size()));
    for (int32_t i : s.indices) I32(i);
    return *this;
  }
};

inline std::vector<uint8_t> BuildBON(const BonDesc& desc) {
  BonBytes out;
  out.Chars("BON").U8(0).I32(desc.version).I32(int32_t(desc.bones.size()));
  for (const BonBoneDesc& b : desc.bones) out.Bone(b);
  out.I32(int32_t(desc.shapes.size()));
  for (const BonShapeDesc& s : desc.shapes) out.Shape(s);
  return out.bytes;
}

}  // namespace testsupport
