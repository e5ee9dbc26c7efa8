// Bit-exact comparison of built polygon data, for tests and fuzz targets that build one model two
// ways (the texture coordinates are compared as bytes, so -0 and NaN must match exactly).
#pragma once

#include <cstring>
#include <string>

#include "engine3d/core/model/poly_data.h"

namespace testsupport {

inline bool SameCorner(const teskengine::CPolyVertex& p, const teskengine::CPolyVertex& q) {
  return p.positionIndex == q.positionIndex && p.normalIndex == q.normalIndex &&
         p.colour == q.colour && std::memcmp(p.uv1, q.uv1, sizeof p.uv1) == 0 &&
         std::memcmp(p.uv2, q.uv2, sizeof p.uv2) == 0 &&
         std::memcmp(p.uv3, q.uv3, sizeof p.uv3) == 0 && p.cornerByte == q.cornerByte;
}

// Whether two builds of one model made the same records, field by field: positions, normal keys,
// the meshes with their bone lists and every corner of every face, and the info text. The first
// difference found is described in `difference` when given (corner padding is never compared).
inline bool SameBuild(const teskengine::CPolyData& a, const teskengine::CPolyData& b,
                      std::string* difference = nullptr) {
  auto differ = [&](const std::string& what) {
    if (difference != nullptr) *difference = what;
    return false;
  };
  if (a.positions.size() != b.positions.size()) return differ("position count");
  for (size_t i = 0; i < a.positions.size(); ++i) {
    if (std::memcmp(&a.positions[i], &b.positions[i], sizeof a.positions[i]) != 0) {
      return differ("position " + std::to_string(i));
    }
  }
  const auto& keys = a.normalKeys.keys;
  const auto& otherKeys = b.normalKeys.keys;
  if (keys.size() != otherKeys.size()) return differ("normal key count");
  for (size_t i = 0; i < keys.size(); ++i) {
    if (std::memcmp(&keys[i], &otherKeys[i], sizeof keys[i]) != 0) {
      return differ("normal key " + std::to_string(i));
    }
  }
  if (a.meshes.size() != b.meshes.size()) return differ("mesh count");
  for (size_t m = 0; m < a.meshes.size(); ++m) {
    const teskengine::CPolyMesh& x = *a.meshes[m];
    const teskengine::CPolyMesh& y = *b.meshes[m];
    const std::string mesh = "mesh " + std::to_string(m);
    if (x.name != y.name || x.materialIndex != y.materialIndex ||
        x.subMaterialIndex != y.subMaterialIndex || x.hasUV2 != y.hasUV2 ||
        x.hasUV3 != y.hasUV3 || x.isSprite != y.isSprite) {
      return differ(mesh + ": name, material or switches");
    }
    if (x.usedBones != y.usedBones) return differ(mesh + ": bone list");
    if (x.faces.size() != y.faces.size()) return differ(mesh + ": face count");
    for (size_t f = 0; f < x.faces.size(); ++f) {
      if (x.faces[f].backFace != y.faces[f].backFace) {
        return differ(mesh + " face " + std::to_string(f) + ": back side");
      }
      for (int c = 0; c < 3; ++c) {
        if (!SameCorner(x.faces[f].corners[c], y.faces[f].corners[c])) {
          return differ(mesh + " face " + std::to_string(f) + " corner " + std::to_string(c));
        }
      }
    }
  }
  if (a.GetFaceCount() != b.GetFaceCount()) return differ("face count");
  if (a.GetInfoText() != b.GetInfoText()) return differ("info text");
  return true;
}

}  // namespace testsupport
