// Bit-exact comparison of built polygon data, for tests and fuzz targets that build one model two
// ways (the texture coordinates are compared as bytes, so -0 and NaN must match exactly).
#pragma once

#include <cstring>

#include "engine3d/core/model/poly_data.h"

namespace testsupport {

inline bool SameCorner(const teskengine::CPolyVertex& p, const teskengine::CPolyVertex& q) {
  return p.positionIndex == q.positionIndex && p.normalIndex == q.normalIndex &&
         std::memcmp(p.boneIndex, q.boneIndex, sizeof p.boneIndex) == 0 && p.colour == q.colour &&
         std::memcmp(p.uv1, q.uv1, sizeof p.uv1) == 0 &&
         std::memcmp(p.uv2, q.uv2, sizeof p.uv2) == 0 &&
         std::memcmp(p.uv3, q.uv3, sizeof p.uv3) == 0 && p.cornerByte == q.cornerByte;
}

}  // namespace testsupport
