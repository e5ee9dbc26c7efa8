// The models of the motion-object tests, built from POL bytes: a two-bone strip (both-sided) along
// X and long plain strips for the index width; plus the strip's bind-pose offsets and a hand-posed
// skeleton for it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/sqt.h"
#include "engine3d/motion_render/bone.h"
#include "foundation/math_kit.h"
#include "tests/support/pol_writer.h"

namespace motiontest {

struct PolyRelease {
  void operator()(teskengine::CPolyData* data) const { data->Release(); }
};
using PolyPtr = std::unique_ptr<teskengine::CPolyData, PolyRelease>;

// File units are inches; the model keeps metres.
inline float Inches(float metres) { return metres / teskengine::CPolyData::kPOLScale; }

inline PolyPtr LoadPol(const testsupport::PolDesc& desc) {
  PolyPtr data(new teskengine::CPolyData("model", nullptr, nullptr));
  const std::vector<uint8_t> bytes = testsupport::WritePol(desc);
  if (!data->Load(bytes.data(), bytes.size(), nullptr, 0, "model.pol", nullptr, nullptr, false))
    return nullptr;
  return data;
}

// The strip: x from 0 to 2, y from -halfWidth to halfWidth, z = 0, as three pairs of vertices.
// The pairs at x = 0 and 1 follow bone 0, the tip pair at x = 2 bone 1. Bone 0 ("Root") sits at
// the origin, bone 1 (its child) at the joint x = 1.
constexpr float kHalfWidth = 0.2f;

inline testsupport::PolDesc StripDesc(bool withBones = true) {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  testsupport::PolObjectDesc o;
  o.name = "strip(both)";
  for (int i = 0; i < 3; ++i) {
    for (int side = 0; side < 2; ++side) {
      testsupport::PolVertexDesc v;
      v.x = Inches(float(i));
      v.y = Inches(side == 0 ? -kHalfWidth : kHalfWidth);
      if (withBones) v.weights = {{i == 2 ? 1 : 0, 1.0f}};
      o.vertices.push_back(v);
      o.uv1.push_back({0.5f * float(i), float(side)});
    }
  }
  o.colours = {0xFFFFFFFFu};
  const uint32_t faces[4][3] = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
  for (const auto& f : faces) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) face.vertex[c] = face.uv1[c] = f[c];
    o.faces.push_back(face);
  }
  d.objects = {o};
  if (withBones) {
    testsupport::PolBoneDesc root;
    root.name = "Root";
    root.id = 0;
    testsupport::PolBoneDesc joint;
    joint.name = "joint";
    joint.id = 1;
    joint.parent = 0;
    joint.t[0] = Inches(1.0f);
    d.bones = {root, joint};
  }
  return d;
}

// A strip of `vertices` distinct corners: faces (i, i + 1, i + 2) over a zigzag, no bones.
inline testsupport::PolDesc LongStripDesc(int32_t vertices) {
  testsupport::PolDesc d;
  d.materials = {{"plain"}};
  testsupport::PolObjectDesc o;
  o.name = "long";
  o.vertices.resize(size_t(vertices));
  o.uv1.resize(size_t(vertices));
  for (int32_t i = 0; i < vertices; ++i) {
    o.vertices[size_t(i)].x = float(i / 2);
    o.vertices[size_t(i)].y = float(i % 2);
    o.uv1[size_t(i)] = {0.0f, 0.0f};
  }
  o.colours = {0xFFFFFFFFu};
  for (int32_t i = 0; i + 2 < vertices; ++i) {
    testsupport::PolFaceDesc face;
    for (int c = 0; c < 3; ++c) {
      face.vertex[c] = uint32_t(i + c);
      face.uv1[c] = uint32_t(i + c);
    }
    o.faces.push_back(face);
  }
  d.objects = {o};
  return d;
}

// The strip's skeleton with bone 1 turned by `degrees` about Z at the joint; world matrices out.
inline std::vector<math::Matrix> StripPose(float degrees) {
  teskengine::CBoneList bones;
  const int32_t parents[2] = {-1, 0};
  bones.Create(parents);
  bones.GetBone(0)->local = teskengine::CSQT();
  teskengine::CSQT joint;
  const float half = degrees * 3.1415927f / 360.0f;
  joint.rotation = {0.0f, 0.0f, std::sin(half), std::cos(half)};
  joint.translation = {1.0f, 0.0f, 0.0f};
  bones.GetBone(1)->local = joint;
  std::vector<math::Matrix> out(2);
  bones.UpdateWorldMatrices(out.data());
  return out;
}

// The offsets of the strip: the inverse of each bone's bind-pose world matrix.
inline std::vector<math::Matrix> StripOffsets() {
  const std::vector<math::Matrix> bind = StripPose(0.0f);
  std::vector<math::Matrix> out(bind.size());
  for (size_t i = 0; i < bind.size(); ++i) math::MatrixInverse(&bind[i], &out[i]);
  return out;
}

}  // namespace motiontest
