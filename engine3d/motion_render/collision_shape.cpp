// Capsule overlap and the sphere mesh (collision_shape.h).
#include "engine3d/motion_render/collision_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/core/math3d.h"
#include "engine3d/motion_render/floor_grid.h"
#include "engine3d/motion_render/motion_object.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "render/graph_engine.h"
#include "render/render_param.h"

namespace teskengine {
namespace {

// Measures how close two line segments come, which decides whether two capsules overlap, and
// builds and draws a unit sphere mesh. Create fills a vertex and an index buffer, Update refills
// whichever lost its data and sets the world matrix, and Draw submits the mesh with that matrix
// once Create has succeeded. Both fill steps rely on the same vertex numbering: top pole, rings
// from top to bottom, bottom pole.
constexpr float kEpsilon = 1.1920929e-7f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

float SegmentClosestDistanceSquared(const math::Vector3& p0, const math::Vector3& p1,
                                    const math::Vector3& q0, const math::Vector3& q1, float& s,
                                    float& t) {
  const math::Vector3 d1 = Vec3Sub(p1, p0), d2 = Vec3Sub(q1, q0), r = Vec3Sub(p0, q0);
  const float a = Vec3Dot(d1, d1), e = Vec3Dot(d2, d2), f = Vec3Dot(d2, r);
  // The limit applies to squared lengths, so a segment shorter than about 0.00035 counts as a
  // point. These branches keep the code from dividing by a or e when they are near zero.
  if (a <= kEpsilon && e <= kEpsilon) {
    s = t = 0.0f;
  } else if (a <= kEpsilon) {
    s = 0.0f;
    t = Clamp01(f / e);
  } else {
    const float c = Vec3Dot(d1, r);
    if (e <= kEpsilon) {
      t = 0.0f;
      s = Clamp01(-c / a);
    } else {
      const float b = Vec3Dot(d1, d2);
      // den is zero for parallel segments, where s starts at 0 and the clamping of t below
      // corrects it. For p from (0,0,0) to (2,0,0) and q from (1,0,1) to (1,0,3), a = e = 4, b = 0
      // and c = f = -2: s = 8/16 = 0.5, t = -0.5 clamps to 0, and the squared distance is 1.
      const float den = a * e - b * b;
      s = den != 0.0f ? Clamp01((b * f - c * e) / den) : 0.0f;
      t = (b * s + f) / e;
      // Once t is clamped, the old s no longer gives the closest point, so it is solved again for
      // the end of q that t landed on.
      if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
      }
    }
  }
  const math::Vector3 c1{p0.x + d1.x * s, p0.y + d1.y * s, p0.z + d1.z * s};
  const math::Vector3 c2{q0.x + d2.x * t, q0.y + d2.y * t, q0.z + d2.z * t};
  const math::Vector3 d = Vec3Sub(c1, c2);
  return Vec3Dot(d, d);
}

bool CCapsule::Intersects(const CCapsule& other) const {
  const float r = radius + other.radius;
  float s = 0.0f, t = 0.0f;
  const float d = SegmentClosestDistanceSquared(p0, p1, other.p0, other.p1, s, t);
  return r * r >= d;
}

// ---- CSphere

CSphere::CSphere() { math::MatrixIdentity(&world_); }

CSphere::~CSphere() { Release(); }

void CSphere::Release() {
  if (vertices_ != nullptr) vertices_->Release();
  if (indices_ != nullptr) indices_->Release();
  vertices_ = nullptr;
  indices_ = nullptr;
  built_ = false;
}

bool CSphere::Create(int32_t, int32_t, IGraphEngine* graph) {
  Release();
  stacks_ = kStacks;
  slices_ = kSlices;
  if (graph == nullptr) return false;
  vertices_ = graph->CreateVertexBuffer();
  if (vertices_ == nullptr) return false;
  if (!vertices_->Create(kVertexCount, kMeshVertexKinds, 10, true)) return false;
  if (!FillVertices()) return false;
  indices_ = graph->CreateIndexBuffer();
  if (indices_ == nullptr) return false;
  if (!indices_->Create(kIndexCount, false)) return false;
  if (!FillIndices()) return false;
  built_ = true;
  return true;
}

bool CSphere::FillVertices() {
  auto* out = static_cast<MeshVertex*>(vertices_->Lock());
  if (out == nullptr) return false;
  const int32_t count = (stacks_ - 2) * slices_ + 2;
  std::memset(out, 0, sizeof(MeshVertex) * size_t(count));
  auto put = [&](int32_t index, const math::Vector3& p) {
    MeshVertex& v = out[index];
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    math::Vector3 n = p;
    Vector3Normalize(&n, &n);
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
    v.color0 = kColour;
    v.color1 = 0xFFFFFFFFu;
  };
  int32_t next = 0;
  put(next++, {0.0f, 1.0f, 0.0f});
  for (int32_t i = 1; i <= stacks_ - 2; ++i) {
    math::Matrix rz;
    // Ring i lies i x 12 degrees from the top pole (180 / 15). Only y of the turned vector is
    // used, so the turning direction does not matter; ring 1 gets y = 0.978 and radius 0.208.
    math::MatrixRotationZ(&rz, float(i) * 180.0f / float(stacks_ - 1));
    const math::Vector3 up{0.0f, 1.0f, 0.0f};
    math::Vector3 turned;
    math::TransformVector3(&up, &turned, &rz);
    const float y = turned.y;
    const float r = std::sqrt(1.0f - y * y);
    for (int32_t j = 0; j < slices_; ++j) {
      const float phi = float(j) * 360.0f / float(slices_) * 3.1415927f * (1.0f / 180.0f);
      put(next++, {r * std::sin(phi), y, r * std::cos(phi)});
    }
  }
  put(next++, {0.0f, -1.0f, 0.0f});
  return vertices_->Unlock();
}

bool CSphere::FillIndices() {
  auto* out = static_cast<uint16_t*>(indices_->Lock());
  if (out == nullptr) return false;
  const int32_t vertexCount = (stacks_ - 2) * slices_ + 2;
  int32_t n = 0;
  auto tri = [&](int32_t a, int32_t b, int32_t c) {
    out[n++] = uint16_t(a);
    out[n++] = uint16_t(b);
    out[n++] = uint16_t(c);
  };
  // The modulo closes the ring without a duplicated seam vertex: j = 15 gives 0, 16, 1.
  for (int32_t j = 0; j < slices_; ++j) tri(0, j + 1, (j + 1) % slices_ + 1);
  // The 14 rings leave 13 bands of 16 quads. With the two caps that is 16 + 416 + 16 = 448
  // triangles, exactly the 1344 indices the buffer holds.
  for (int32_t k = 0; k <= stacks_ - 4; ++k) {
    const int32_t base = slices_ * k + 1, next = base + slices_;
    for (int32_t j = 0; j < slices_; ++j) {
      const int32_t a = base + j, b = next + j, c = next + (j + 1) % slices_,
                    d = base + (j + 1) % slices_;
      tri(a, b, c);
      tri(a, c, d);
    }
  }
  // The lowest ring starts at vertex 209 and the bottom pole is vertex 225.
  const int32_t last = vertexCount - 1, first = vertexCount - slices_ - 1;
  for (int32_t j = 0; j < slices_; ++j) tri(first + (j + 1) % slices_, first + j, last);
  return indices_->Unlock();
}

bool CSphere::Update(const CSphereVolume& volume) {
  if (vertices_ != nullptr && !vertices_->HasData() && !FillVertices()) return false;
  if (indices_ != nullptr && !indices_->HasData() && !FillIndices()) return false;
  // The scale comes before the move: with row vectors the reverse order would scale the centre by
  // the radius too.
  world_ = MatrixScalingUniform(volume.radius);
  const math::Vector3 centre{volume.x, volume.y, volume.z};
  math::Matrix move;
  MatrixTranslation(&move, &centre);
  math::MatrixMultiply(&world_, &move);
  return true;
}

bool CSphere::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  // Having nothing to draw counts as success; false is kept for a missing renderer or graph and
  // for failed calls.
  if (vertices_ == nullptr || indices_ == nullptr || pass != 4 || !built_) return true;
  if (renderer == nullptr || graph == nullptr) return false;
  CDrawParam draw;
  CopyMatrixToRecord(world_, draw.worldMatrix);
  draw.mulAlpha = 0.5f;
  if (!graph->SetBlendKind(kBlendAlpha) || !graph->SetDepthTest(true) ||
      !graph->SetDepthWrite(false))
    return false;
  if (!renderer->SetupDraw(draw)) return false;
  if (!vertices_->Bind() || !indices_->Bind()) return false;
  return vertices_->DrawIndexedTriangles(0, 0, vertices_->GetCount(), 0,
                                         indices_->GetCount() / 3);
}

}  // namespace teskengine
