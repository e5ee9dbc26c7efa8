// The effects of the screen transitions that draw flat, screen-space quads: each gets Create once,
// Draw once per frame with both pictures and the progress, Release at the end, then is deleted.
// Every Draw draws into the current target (cleared to opaque black by the transition) through the
// renderer's transformed-sprite shader: the back layer, then the front layer.
#pragma once

#include <cstdint>

#include "foundation/ref.h"

class IGraphEngine;
class ITexture;
class IVertexBuffer;

namespace viewtrans {

class CDXTransitionType {
 public:
  virtual ~CDXTransitionType() = default;
  virtual bool Create(IGraphEngine* renderer, int32_t width, int32_t height) = 0;
  // Frees the buffers; true also when Create never completed.
  virtual bool Release() = 0;
  virtual bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
                    float progress) = 0;
};

// Vertex of the flat effects (28 bytes; element kinds 0, 4, 6): position in target pixels from
// the top-left, z 0.5, w 1; colour 0xAARRGGBB where only the alpha byte ever varies (the bytes
// in memory read R, G, B, A as the colour element wants because red, green and blue are all
// 0xFF); texture coordinate.
struct TransitionVertex {
  float x, y, z, w;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(TransitionVertex) == 28);

// A dynamic vertex buffer of flat vertices with its vertex count.
class CVertexBuffer {
 public:
  CVertexBuffer() = default;
  ~CVertexBuffer();
  CVertexBuffer(const CVertexBuffer&) = delete;
  CVertexBuffer& operator=(const CVertexBuffer&) = delete;

  bool Create(IGraphEngine* renderer, int32_t count);
  void Free();

  common::Ref<IVertexBuffer> buffer;
  int32_t count = 0;
};

// The shared frame of the two-layer effects: holder A and holder B and the size of the view.
class CDXTransitionLayers : public CDXTransitionType {
 public:
  bool Release() override;

 protected:
  bool CreateLayers(IGraphEngine* renderer, int32_t width, int32_t height, int32_t countA,
                    int32_t countB);

  CVertexBuffer a_, b_;
  int32_t width_ = 0, height_ = 0;
};

// The new picture fades in over the old one.
class CDXTransitionCrossFade final : public CDXTransitionType {
 public:
  ~CDXTransitionCrossFade() override;
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Release() override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  common::Ref<IVertexBuffer> front_;
  common::Ref<IVertexBuffer> back_;
  int32_t width_ = 0, height_ = 0;
};

// Blinds: a front sweeps across the screen with fifteen thinning slats ahead of it, along x
// (LR), along y (TB) or both at once.
class CDXTransitionBlind : public CDXTransitionLayers {
 public:
  enum Axis { kAlongX = 1, kAlongY = 2, kBoth = 3 };
  explicit CDXTransitionBlind(Axis axis) : axis_(axis) {}
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  Axis axis_;
};

// A wipe with a soft edge 254 pixels wide, from one side of the screen.
class CDXTransitionSoftWipe : public CDXTransitionLayers {
 public:
  enum Side { kFromLeft, kFromRight, kFromTop, kFromBottom };
  explicit CDXTransitionSoftWipe(Side side) : side_(side) {}
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  Side side_;
};

class CDXTransitionBlindLR final : public CDXTransitionBlind {
 public:
  CDXTransitionBlindLR() : CDXTransitionBlind(kAlongX) {}
};
class CDXTransitionBlindTB final : public CDXTransitionBlind {
 public:
  CDXTransitionBlindTB() : CDXTransitionBlind(kAlongY) {}
};
class CDXTransitionBlindTBLR final : public CDXTransitionBlind {
 public:
  CDXTransitionBlindTBLR() : CDXTransitionBlind(kBoth) {}
};
class CDXTransitionCrossFadeLR final : public CDXTransitionSoftWipe {
 public:
  CDXTransitionCrossFadeLR() : CDXTransitionSoftWipe(kFromLeft) {}
};
class CDXTransitionCrossFadeRL final : public CDXTransitionSoftWipe {
 public:
  CDXTransitionCrossFadeRL() : CDXTransitionSoftWipe(kFromRight) {}
};
class CDXTransitionCrossFadeTB final : public CDXTransitionSoftWipe {
 public:
  CDXTransitionCrossFadeTB() : CDXTransitionSoftWipe(kFromTop) {}
};
class CDXTransitionCrossFadeBT final : public CDXTransitionSoftWipe {
 public:
  CDXTransitionCrossFadeBT() : CDXTransitionSoftWipe(kFromBottom) {}
};

// Both pictures cross-fade with their rows swinging sideways on sine waves.
class CDXTransitionCrossFadeUneuneY final : public CDXTransitionLayers {
 public:
  CDXTransitionCrossFadeUneuneY(bool scroll, float amplitude)
      : scroll_(scroll), amplitude_(amplitude) {}
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  bool scroll_;
  float amplitude_;
};

// The old picture grows about the centre while it fades out over the new one.
class CDXTransitionZoomInCrossFade final : public CDXTransitionLayers {
 public:
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;
};

// A turning star (five or six points) whose radius follows the square of the progress.
class CDXTransitionZoomStar final : public CDXTransitionLayers {
 public:
  CDXTransitionZoomStar(bool growing, bool sixPointed)
      : growing_(growing), sixPointed_(sixPointed) {}
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  bool growing_, sixPointed_;
};

// One picture turns once about the screen centre while it shrinks away or grows in.
class CDXTransitionRotateZ final : public CDXTransitionLayers {
 public:
  CDXTransitionRotateZ(bool oldOnTop, bool reverse) : oldOnTop_(oldOnTop), reverse_(reverse) {}
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  bool oldOnTop_, reverse_;
};

// The new picture is stretched in from one side while the old one is squeezed out.
class CDXTransitionStretchLR final : public CDXTransitionLayers {
 public:
  explicit CDXTransitionStretchLR(bool fromRight) : fromRight_(fromRight) {}
  bool Create(IGraphEngine* renderer, int32_t width, int32_t height) override;
  bool Draw(IGraphEngine* renderer, ITexture* newPicture, ITexture* oldPicture,
            float progress) override;

 private:
  bool fromRight_;
};

}  // namespace viewtrans
