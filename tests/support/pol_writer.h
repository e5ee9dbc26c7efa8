// POL model files written field by field from plain descriptions, for versions 0 to 5: the
// header, the material tree (flat children up to version 3, recursive entries from 4), the object
// slots (with the nested lists of versions 0 and 1, written empty), then the bones. Fields a
// version lacks are left out; the description's values are written as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/le_bytes.h"

namespace testsupport {

struct PolTextureDesc {
  std::string name;
  uint32_t kind = 1;
  float scaleU = 1.0f, scaleV = 1.0f;  // version 3 on
};

struct PolMaterialDesc {
  std::string name;
  bool hasChildren = false;  // versions 4 and 5 write it; earlier ones a non-empty child list
  std::vector<PolTextureDesc> textures = {};
  std::vector<PolMaterialDesc> children = {};
};

struct PolWeightDesc {
  int32_t bone = 0;
  float weight = 1.0f;
};

struct PolVertexDesc {
  float x = 0, y = 0, z = 0;
  std::vector<PolWeightDesc> weights = {};
};

struct PolFaceDesc {
  uint32_t vertex[3] = {0, 1, 2};
  uint32_t uv1[3] = {0, 1, 2};
  uint32_t uv2[3] = {0, 1, 2};  // written when the object has second-set coordinates
  uint32_t uv3[3] = {0, 1, 2};  // written when it has third-set coordinates
  uint32_t colour[3] = {0, 0, 0};
  uint32_t alpha[3] = {0, 0, 0};   // written when the object has alpha bytes
  uint32_t corner[3] = {0, 0, 0};  // written when it has corner bytes
  float normal[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  uint32_t subMaterial = 0;
};

struct PolObjectDesc {
  std::string name = "mesh";
  uint32_t material = 0;
  bool emptySlotBefore = false;  // an 0xFFFFFFFF slot written ahead of this object
  std::vector<PolVertexDesc> vertices;
  std::vector<std::array<float, 2>> uv1, uv2, uv3;
  std::vector<uint32_t> colours;                // version 2 on
  std::vector<std::array<float, 3>> realColours;  // versions 0 and 1
  std::vector<uint8_t> alphas, cornerBytes;
  std::vector<PolFaceDesc> faces;
};

// A flat rectangle in the plane z about the centre (cx, cy), of half sides hx and hy, in one vertex
// colour (0xAARRGGBB): four corners, texture coordinates all 0, two faces. Every coordinate is
// divided by `unit`, the model's scale, when it is written into the object.
inline PolObjectDesc FlatPlate(std::string name, float cx, float cy, float z, float hx, float hy,
                               uint32_t colour, float unit) {
  PolObjectDesc o;
  o.name = std::move(name);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& c : corners) {
    PolVertexDesc v;
    v.x = (cx + c[0] * hx) / unit;
    v.y = (cy + c[1] * hy) / unit;
    v.z = z / unit;
    o.vertices.push_back(v);
    o.uv1.push_back({0.0f, 0.0f});
  }
  o.colours = {colour};
  const uint32_t faces[2][3] = {{0, 2, 1}, {1, 2, 3}};
  for (const auto& f : faces) {
    PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    o.faces.push_back(face);
  }
  return o;
}

struct PolBoneDesc {
  std::string name;
  uint32_t id = 0, parent = 0xFFFFFFFFu;
  float t[3] = {0, 0, 0};
  float q[4] = {0, 0, 0, 1};  // x, y, z, w; written w first
};

struct PolDesc {
  int32_t version = 5;
  std::vector<PolMaterialDesc> materials;
  std::vector<PolObjectDesc> objects;
  std::vector<PolBoneDesc> bones;
};

class PolBytes : public LeBytesOf<PolBytes> {
 public:
  explicit PolBytes(int32_t v) : version(v) {}
  PolBytes& Textures(const std::vector<PolTextureDesc>& textures) {
    U32(uint32_t(textures.size()));
    for (const PolTextureDesc& t : textures) {
      Text(t.name).U32(t.kind);
      if (version >= 3) F32(t.scaleU).F32(t.scaleV);
    }
    return *this;
  }
  PolBytes& Material(const PolMaterialDesc& m) {
    if (version >= 4) {
      Text(m.name).U32(m.hasChildren ? 1 : 0).Textures(m.textures).I32(int32_t(m.children.size()));
      for (const PolMaterialDesc& c : m.children) Material(c);
    } else {
      Text(m.name).Textures(m.textures).U32(uint32_t(m.children.size()));
      for (const PolMaterialDesc& c : m.children) Text(c.name).Textures(c.textures);
    }
    return *this;
  }
  PolBytes& Count(int32_t n) { return version <= 1 ? I32(n) : U16(uint16_t(int16_t(n))); }
  PolBytes& UVs(const std::vector<std::array<float, 2>>& uvs) {
    U32(uint32_t(uvs.size()));
    for (const auto& uv : uvs) F32(uv[0]).F32(uv[1]);
    return *this;
  }
  PolBytes& Three(const uint32_t (&w)[3]) { return U32(w[0]).U32(w[1]).U32(w[2]); }
  PolBytes& Object(const PolObjectDesc& o) {
    Text(o.name).U32(o.material).I32(int32_t(o.vertices.size()));
    for (const PolVertexDesc& v : o.vertices) {
      F32(v.x).F32(v.y).F32(v.z).Count(int32_t(v.weights.size()));
      for (const PolWeightDesc& w : v.weights) Count(w.bone).F32(w.weight);
    }
    UVs(o.uv1);
    if (version >= 1) UVs(o.uv2);
    if (version >= 3) UVs(o.uv3);
    if (version <= 1) {
      U32(uint32_t(o.realColours.size()));
      for (const auto& c : o.realColours) F32(c[0]).F32(c[1]).F32(c[2]);
    } else {
      U32(uint32_t(o.colours.size()));
      for (uint32_t c : o.colours) U32(c);
      U32(uint32_t(o.alphas.size()));
      for (uint8_t a : o.alphas) U8(a);
    }
    if (version >= 3) {
      U32(uint32_t(o.cornerBytes.size()));
      for (uint8_t b : o.cornerBytes) U8(b);
    }
    U32(uint32_t(o.faces.size()));
    for (const PolFaceDesc& f : o.faces) {
      Three(f.vertex).Three(f.uv1);
      if (version >= 1 && !o.uv2.empty()) Three(f.uv2);
      if (version >= 3 && !o.uv3.empty()) Three(f.uv3);
      Three(f.colour);
      if (version >= 2 && !o.alphas.empty()) Three(f.alpha);
      if (version >= 3 && !o.cornerBytes.empty()) Three(f.corner);
      for (const auto& n : f.normal) F32(n[0]).F32(n[1]).F32(n[2]);
      U32(f.subMaterial);
    }
    return *this;
  }
  int32_t version;
};

inline std::vector<uint8_t> WritePol(const PolDesc& d) {
  PolBytes out(d.version);
  // Room for a small model's bytes up front. Without it GCC 12 takes the first growth of the
  // empty list, inlined into an optimised build, for a write past its end and warns.
  out.bytes.reserve(4096);
  out.Text("POL").I32(d.version).U32(uint32_t(d.materials.size()));
  for (const PolMaterialDesc& m : d.materials) out.Material(m);
  uint32_t slots = 0;
  for (const PolObjectDesc& o : d.objects) slots += o.emptySlotBefore ? 2 : 1;
  out.U32(slots);
  for (const PolObjectDesc& o : d.objects) {
    if (o.emptySlotBefore) out.U32(0xFFFFFFFFu);
    out.U32(0).Object(o);
    if (d.version <= 1) out.U32(1).I32(0);
  }
  out.U32(uint32_t(d.bones.size()));
  for (const PolBoneDesc& b : d.bones) {
    out.Text(b.name).U32(b.id).U32(b.parent).F32(b.t[0]).F32(b.t[1]).F32(b.t[2]);
    out.F32(b.q[3]).F32(b.q[0]).F32(b.q[1]).F32(b.q[2]);
  }
  return out.bytes;
}

}  // namespace testsupport
