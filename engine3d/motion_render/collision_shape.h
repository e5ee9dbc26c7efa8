// Small collision values and one drawable: CCapsule, a segment with a radius whose overlap test
// the route smoothing uses, and CSphere, the translucent 16 x 16 sphere mesh drawn at a sphere
// volume (a motion object's shadow sphere). The sphere volumes themselves live beside the shadow
// map (renderer/shadow_map.h), the clip box beside the face packs of the core.
#pragma once

#include <cstdint>

#include "engine3d/core/draw_instance.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "foundation/math_kit.h"

class IGraphEngine;
class IIndexBuffer;
class IVertexBuffer;

namespace teskengine {

class CCapsule {
 public:
  CCapsule() = default;
  CCapsule(const math::Vector3& a, const math::Vector3& b) : p0(a), p1(b) {}
  virtual ~CCapsule() = default;

  // True when the capsules touch or overlap: the squared distance between the closest points of
  // the two axes is at most the squared sum of the radii.
  bool Intersects(const CCapsule& other) const;

  math::Vector3 p0{0.0f, 0.0f, 0.0f};
  math::Vector3 p1{0.0f, 0.0f, 0.0f};
  float radius = 0.25f;
};

// The closest points of two segments by the clamped segment-segment method: s along p0..p1,
// t along q0..q1. Returns the squared distance between them.
float SegmentClosestDistanceSquared(const math::Vector3& p0, const math::Vector3& p1,
                                    const math::Vector3& q0, const math::Vector3& q1, float& s,
                                    float& t);

class CSphere : public CDrawInstance {
 public:
  static constexpr int32_t kStacks = 16;
  static constexpr int32_t kSlices = 16;
  static constexpr int32_t kVertexCount = (kStacks - 2) * kSlices + 2;   // 226
  static constexpr int32_t kIndexCount = (kStacks - 2) * kSlices * 6;    // 1344
  static constexpr uint32_t kColour = 0x80FF0000u;

  CSphere();
  ~CSphere() override;
  CSphere(const CSphere&) = delete;
  CSphere& operator=(const CSphere&) = delete;

  // Releases the buffers and builds both again on `graph`; the first two values are not used.
  bool Create(int32_t unused1, int32_t unused2, IGraphEngine* graph);
  // Refills a buffer that lost its data, then places the unit sphere: scaled by the volume's
  // radius and moved to its centre.
  bool Update(const CSphereVolume& volume);
  // Pass 4 only, translucent (half alpha), depth tested without depth writes.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  bool IsAlpha() override { return true; }
  float GetDepth() override { return 0.0f; }
  uint32_t Query(int32_t) override { return 0; }
  void Release();

  bool built() const { return built_; }
  const math::Matrix& world() const { return world_; }
  IVertexBuffer* vertexBuffer() const { return vertices_; }
  IIndexBuffer* indexBuffer() const { return indices_; }

 private:
  bool FillVertices();
  bool FillIndices();

  int32_t stacks_ = 0;
  int32_t slices_ = 0;
  IVertexBuffer* vertices_ = nullptr;  // one reference
  IIndexBuffer* indices_ = nullptr;    // one reference
  bool built_ = false;
  math::Matrix world_;
};

}  // namespace teskengine
