// The small building blocks of the 3D post effects: an owned render texture with its size
// (CRenderTarget), a screen-space quad in its own vertex buffer (CSprite) and a separable two-pass
// blur of a texture through two targets (CBlurBuffer). The blurred picture is target B's texture.
#pragma once

#include <cstdint>

#include "render/graph_engine.h"

namespace teskengine {

// The 28-byte vertex of a screen quad: pixel position, z 0.5, reciprocal w 1, ARGB, u, v.
struct SpriteVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);
inline constexpr uint32_t kSpriteVertexKinds[3] = {kElementPosition4, kElementColor0,
                                                   kElementTexCoord0};

// The largest side of a target made here. Sizes come from script settings (the viewport): larger
// ones, and sides below 1, are refused before anything is allocated.
inline constexpr int32_t kMaxTargetSide = 8192;

class CRenderTarget {
 public:
  CRenderTarget() = default;
  CRenderTarget(const CRenderTarget&) = delete;
  CRenderTarget& operator=(const CRenderTarget&) = delete;
  virtual ~CRenderTarget() { Release(); }

  // format: 1 RGBA8, 2 RGBA16F, 3 RG16F, 4 R32F; multisample 0 to 4. A refused creation is
  // reported; a size outside 1..kMaxTargetSide is refused silently, before anything is made.
  bool Create(int32_t width, int32_t height, int32_t format, int32_t multisample, bool flag,
              IGraphEngine* graph);
  void Release();
  bool BeginRender();
  bool EndRender();

  IRenderTexture* texture() const { return texture_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool created() const { return created_; }

 private:
  IRenderTexture* texture_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  bool flag_ = false;
  int32_t multisample_ = 0;
  bool created_ = false;
};

class CSprite {
 public:
  CSprite() = default;
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;
  virtual ~CSprite() { Release(); }

  bool Create(IGraphEngine* graph, float width, float height, uint8_t flag, float u, float v,
              float x = 0.0f, float y = 0.0f);
  bool Fill(float x, float y, float width, float height, uint32_t color, float u, float v,
            IGraphEngine* graph);
  bool Draw();
  // Refills a buffer that lost its data (after a device reset); true when nothing is built.
  bool Restore(IGraphEngine* graph);
  void Release();

  IVertexBuffer* buffer() const { return buffer_; }
  float width() const { return width_; }
  float height() const { return height_; }
  bool built() const { return built_; }

 private:
  IVertexBuffer* buffer_ = nullptr;
  float x_ = 0.0f, y_ = 0.0f, width_ = 0.0f, height_ = 0.0f;
  uint8_t flag_ = 0;
  uint32_t color_ = 0xFFFFFFFFu;
  float u_ = 1.0f, v_ = 1.0f;
  bool built_ = false;
};

class CBlurBuffer {
 public:
  bool Create(int32_t format, int32_t width, int32_t height, int32_t taps, IGraphEngine* graph,
              bool g, bool w);
  // Horizontal pass from `source` into A, vertical pass from A into B.
  bool Blur(IGraphEngine* graph, ITexture* source, int32_t width, int32_t height);
  bool Restore(IGraphEngine* graph);
  void Release();

  IRenderTexture* result() const { return targetB_.texture(); }
  CRenderTarget& targetA() { return targetA_; }
  CRenderTarget& targetB() { return targetB_; }
  int32_t taps() const { return taps_; }

 private:
  bool g_ = false, w_ = false;
  int32_t taps_ = 3;
  CRenderTarget targetA_, targetB_;
  CSprite sprite_;
};

// Held while a locked vertex buffer is filled; nothing else.
class CWriteVB {
 public:
  virtual ~CWriteVB() = default;
};

}  // namespace teskengine
