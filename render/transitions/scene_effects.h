// The screen transitions that place the pictures in a 3D view: the polygon explosion
// (the old picture breaks into 128 spinning triangles that fly past the viewer over the new one)
// and the card flip (the picture turns edge-on about a screen axis and the other one turns in).
// Their geometry is drawn with the 3D engine's shader through IGraphEngine::SetShader3D, set up
// from a draw, a render and a shader parameter set made for each draw.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math_kit.h"
#include "foundation/ref.h"
#include "render/transitions/transition_effects.h"

namespace viewtrans {

// Vertex of the 3D effects (88 bytes; element kinds 1 to 10): a view-space position,
// normal and tangent zero, both colours white, one texture coordinate, the rest zero.
struct SceneVertex {
  float x, y, z;
  float normal[3];
  float tangent[3];
  uint32_t colour0, colour1;
  float u, v;
  uint32_t rest[9];
};
static_assert(sizeof(SceneVertex) == 88);

// The shards' random numbers (0 to 32767) come from one generator of our own, shared by every
// explosion of the process and started from seed 1, so a run of the program breaks its pictures
// the same way every time. Seeding starts the sequence again.
void SeedShardRandom(uint32_t seed);
int32_t NextShardRandom();

// The projection of both effects (45 degrees vertically, depth 0 at `nearZ` to 1 at
// `farZ`), for row vectors.
math::Matrix MakeEffectProjection(float nearZ, float farZ);

class CDXTransitionPolyExplosion final : public CDXTransitionType {
 public:
  struct ShardVertex {
    float localX, localY, localZ;  // from the centre
    float x, y, z;                 // where the last Draw put it (widened, see Draw)
    float u, v;
  };
  struct Shard {
    float centreX, centreY, centreZ;
    int32_t depthSpeed;  // view-space units at progress 1
    ShardVertex vertices[3];
    int32_t turnY, turnX;  // degrees at progress 1
  };
  static constexpr int32_t kSubdivisionDepth = 3;

  ~CDXTransitionPolyExplosion() override;
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Release() override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

  const std::vector<Shard>& shards() const { return shards_; }
  // The view-space depth of the screen plane, and its half width and height there.
  float screenDepth() const { return z_; }
  float halfWidth() const { return -x_; }
  float halfHeight() const { return y_; }

 private:
  struct Corner {
    float x, y, u, v;
  };
  void Subdivide(Corner a, Corner b, Corner c, int32_t depth);
  bool WriteBackground(IGraphEngine* renderer);

  int32_t width_ = 0, height_ = 0;
  float near_ = 1.0f, far_ = 1000.0f;
  math::Matrix projection_{};
  std::vector<Shard> shards_;
  float z_ = 0.0f, x_ = 0.0f, y_ = 0.0f;
  common::Ref<IVertexBuffer> shardBuffer_;
  common::Ref<IVertexBuffer> background_;
};

class CDXTransitionRotate final : public CDXTransitionType {
 public:
  CDXTransitionRotate(bool aroundX, bool reverse) : aroundX_(aroundX), reverse_(reverse) {}
  ~CDXTransitionRotate() override;
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Release() override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

  // The four corners the last Draw wrote (top-left, top-right, bottom-left, bottom-right).
  const math::Vector3* corners() const { return corners_; }

 private:
  bool aroundX_, reverse_;
  int32_t width_ = 0, height_ = 0;
  float near_ = 10.0f, far_ = 100.0f;
  math::Matrix projection_{};
  math::Vector3 corners_[4] = {};
  common::Ref<IVertexBuffer> buffer_;
};

}  // namespace viewtrans
