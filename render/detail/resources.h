// The resources the renderer hands out, on OpenGL: textures made from surfaces, render textures,
// vertex and index buffers, viewports. Each keeps the description it was made from beside its GL
// objects, so that a device reset can drop the GL objects and make them again.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ref.h"
#include "render/graph_engine.h"

namespace graphengined3d11 {

class CGraphEngine;
class CTexture;
class CRenderTarget;
class CVertexBuffer;
class CIndexBuffer;
class CViewport;

// A viewport as the renderer keeps it: top-left origin in target pixels, and a depth range.
struct ViewportRecord {
  float x = 0, y = 0, width = 0, height = 0, minZ = 0, maxZ = 0;
};

// What is bound as render target: a framebuffer (0 = nothing) and whether it has a depth buffer.
struct TargetBinding {
  uint32_t framebuffer = 0;
  bool hasDepth = false;
};

// Hands a resource whose count fell to 1 to its manager in the renderer.
void NoteReleaseCandidate(CGraphEngine* engine, CTexture* object);
void NoteReleaseCandidate(CGraphEngine* engine, CRenderTarget* object);
void NoteReleaseCandidate(CGraphEngine* engine, CVertexBuffer* object);
void NoteReleaseCandidate(CGraphEngine* engine, CIndexBuffer* object);
void NoteReleaseCandidate(CGraphEngine* engine, CViewport* object);

// The reference count every resource shares: a Release that leaves only the renderer's list
// holding the object makes it a garbage-collection candidate.
template <class Impl, class Interface>
class TResource : public common::RefCounted<Interface> {
 public:
  explicit TResource(CGraphEngine* engine) : engine_(engine) {}

  int32_t Release() override {
    const int32_t count = common::RefCounted<Interface>::Release();
    // Still alive: only the last release destroys, and that one leaves 0.
    if (count == 1 && engine_ != nullptr) NoteReleaseCandidate(engine_, static_cast<Impl*>(this));
    return count;
  }

  // The renderer is going away: free the GL objects now and forget it.
  void DetachFromEngine() {
    static_cast<Impl*>(this)->ReleaseDeviceObjects();
    engine_ = nullptr;
  }

 protected:
  CGraphEngine* engine_;
};

class CTexture final : public TResource<CTexture, ITexture> {
 public:
  explicit CTexture(CGraphEngine* engine) : TResource(engine) {}
  ~CTexture() override;

  bool Create(ISurface* surface, bool mipmaps) override;
  void Free() override;
  bool IsCreated() override { return texture_ != 0; }
  bool HasPixel() override { return hasPixel_; }
  bool HasAlpha() override { return hasAlpha_; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetSurfaceWidth() override { return width_; }
  int32_t GetSurfaceHeight() override { return height_; }
  bool Bind(int32_t stage, int32_t filter, uint32_t unused, bool clamp) override;

  // Device reset: drop the GL texture, keep the surface and the sizes.
  void ReleaseDeviceObjects();
  // Made again from the kept surface; the surface is let go when that fails.
  bool Restore();
  bool HasKeptSurface() const { return surface_ != nullptr; }
  uint32_t GetByteEstimate() const { return byteEstimate_; }
  int32_t GetLevelCount() const { return levelCount_; }
  uint32_t GetTextureName() const { return texture_; }

  // Mip levels for a w x h texture: halved while both sides are even and at least 2.
  static int32_t CountLevels(int32_t width, int32_t height);

 private:
  uint32_t texture_ = 0;
  common::Ref<ISurface> surface_;
  int32_t width_ = 0, height_ = 0;
  bool hasPixel_ = false, hasAlpha_ = false, mipmaps_ = false;
  int32_t levelCount_ = 0;
  uint32_t byteEstimate_ = 0;
};

class CRenderTarget final : public TResource<CRenderTarget, IRenderTexture> {
 public:
  explicit CRenderTarget(CGraphEngine* engine) : TResource(engine) {}
  ~CRenderTarget() override;

  bool Create(ISurface*, bool) override { return false; }
  void Free() override;
  bool IsCreated() override { return texture_ != 0; }
  bool HasPixel() override { return hasPixel_; }
  bool HasAlpha() override { return hasAlpha_; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetSurfaceWidth() override { return width_; }
  int32_t GetSurfaceHeight() override { return height_; }
  bool Bind(int32_t stage, int32_t filter, uint32_t unused, bool clamp) override;
  bool CreateTarget(int32_t width, int32_t height, uint32_t levels, int32_t format,
                    int32_t multisampleLevel, bool keep) override;
  bool Begin() override;
  bool End() override;
  bool Unbind(int32_t stage) override;
  bool CopyToSurface(ISurface* destination) override;

  // Device reset: end, drop every GL object, keep the creation parameters.
  void ReleaseDeviceObjects();
  bool Restore();
  uint32_t GetByteEstimate() const;
  int32_t GetSampleCount() const { return samples_; }
  bool IsBegun() const { return begun_; }

 private:
  void DeleteObjects();

  uint32_t texture_ = 0;      // the single-sample texture that is read
  uint32_t framebuffer_ = 0;  // drawn into: the multisample buffers or the texture
  uint32_t colorBuffer_ = 0;  // multisample colour renderbuffer
  uint32_t depthBuffer_ = 0;
  uint32_t resolveFramebuffer_ = 0;  // the texture, when multisampled
  int32_t width_ = 0, height_ = 0;
  uint32_t levels_ = 0;
  int32_t format_ = 0, multisampleLevel_ = 0;
  bool keep_ = false;
  bool hasPixel_ = false, hasAlpha_ = false;
  int32_t samples_ = 0;
  bool begun_ = false;
  TargetBinding savedTarget_;
  ViewportRecord savedViewport_;
};

class CVertexBuffer final : public TResource<CVertexBuffer, IVertexBuffer> {
 public:
  explicit CVertexBuffer(CGraphEngine* engine) : TResource(engine) {}
  ~CVertexBuffer() override;

  bool Create(int32_t count, const uint32_t* kinds, int32_t kindCount, bool flag) override;
  bool CreateWithData(int32_t count, const uint32_t* kinds, int32_t kindCount,
                      const void* data) override;
  void Free() override;
  bool IsCreated() override { return buffer_ != 0; }
  void* Lock() override;
  bool Unlock() override;
  bool Write(const void* vertices, int32_t count) override;
  int32_t GetCount() override { return count_; }
  bool Bind() override;
  bool DrawTriangles(int32_t startVertex, int32_t triangleCount) override;
  bool DrawIndexedTriangles(int32_t, int32_t, int32_t, int32_t startIndex,
                            int32_t triangleCount) override;
  bool DrawTriangleStrip() override;
  bool DrawLineList() override;
  bool HasData() override { return hasData_; }

  void ReleaseDeviceObjects();
  bool Restore();
  uint32_t GetByteSize() const { return byteSize_; }

  // Summed sizes of the element kinds; 0 when one is unknown or there are none.
  static uint32_t VertexStride(const uint32_t* kinds, int32_t kindCount);

 private:
  bool Make(int32_t count, const uint32_t* kinds, int32_t kindCount, const void* data, bool flag);
  void DeleteObjects();

  uint32_t buffer_ = 0;
  uint32_t vertexArray_ = 0;
  std::vector<uint32_t> kinds_;
  uint32_t stride_ = 0;
  std::vector<uint8_t> data_;     // kept for buffers made with data
  std::vector<uint8_t> staging_;  // what Lock hands out
  uint32_t byteSize_ = 0;
  int32_t count_ = 0;
  bool flag_ = false;
  bool hasData_ = false;
  bool locked_ = false;
};

class CIndexBuffer final : public TResource<CIndexBuffer, IIndexBuffer> {
 public:
  explicit CIndexBuffer(CGraphEngine* engine) : TResource(engine) {}
  ~CIndexBuffer() override;

  bool Create(int32_t count, bool is32Bit) override;
  bool CreateWithData(int32_t count, bool is32Bit, const void* data) override;
  void Free() override;
  bool HasData() override { return hasData_; }
  void* Lock() override;
  bool Unlock() override;
  bool IsCreated() override { return count_ > 0; }
  int32_t GetCount() override { return count_; }
  bool Is16Bit() override { return !is32Bit_; }
  bool Bind() override;

  void ReleaseDeviceObjects();
  bool Restore();
  uint32_t GetByteSize() const { return uint32_t(count_) * (is32Bit_ ? 4u : 2u); }

 private:
  bool Make(int32_t count, bool is32Bit, const void* data);
  void DeleteObjects();

  uint32_t buffer_ = 0;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> staging_;
  int32_t count_ = 0;
  bool is32Bit_ = false;
  bool hasData_ = false;
  bool locked_ = false;
};

class CViewport final : public TResource<CViewport, IViewport> {
 public:
  explicit CViewport(CGraphEngine* engine) : TResource(engine) {}
  ~CViewport() override;

  bool Apply() override;
  bool Restore() override;
  int32_t GetX() override { return int32_t(own_.x); }
  int32_t GetY() override { return int32_t(own_.y); }
  int32_t GetWidth() override { return int32_t(own_.width); }
  int32_t GetHeight() override { return int32_t(own_.height); }
  float GetMinZ() override { return own_.minZ; }
  float GetMaxZ() override { return own_.maxZ; }
  void Set(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override;

  // A viewport holds no GL object.
  void ReleaseDeviceObjects() {}

 private:
  ViewportRecord own_;
  ViewportRecord saved_;
  bool applied_ = false;
};

}  // namespace graphengined3d11
