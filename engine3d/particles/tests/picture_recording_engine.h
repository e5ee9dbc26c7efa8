// A recording graph engine whose textures can be made from pictures: every call goes to the
// recording engine of the render tests, except CreateTexture, which hands out textures that take
// a surface (its size and whether it has alpha) and write their binds into the same record.
#pragma once

#include <string>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "render/graph_engine.h"
#include "tests/support/recording_graph_engine.h"

namespace particletest {

// Wraps a recording engine so that code under test can fill textures from pictures while its calls
// still land in one record. PictureRecordingEngine holds the recorder and forwards to it;
// CreateTexture gives a PictureTexture a number and a plain pointer to that same recorder, so a
// bind is noted in sequence with the forwarded calls. A texture starts without a size and takes it
// in Create, so a test reading width or alpha has to create it first. The texture does not keep
// the recorder alive: the engine has to outlive its last Bind.
class PictureTexture final : public common::RefCounted<ITexture> {
 public:
  PictureTexture(rendertest::RecordingGraphEngine* record, int32_t id) : record_(record), id_(id) {}
  // Reads the size and the alpha flag and keeps neither the surface nor its pixels, so the caller
  // may drop the surface afterwards. The second argument has no effect. A null surface returns
  // false before anything is written, so a texture created earlier keeps its old values and stays
  // created.
  bool Create(ISurface* surface, bool) override {
    if (surface == nullptr) return false;
    width_ = surface->GetWidth();
    height_ = surface->GetHeight();
    alpha_ = surface->HasAlpha();
    created_ = true;
    return true;
  }
  // Clears the flag alone. After a 4 x 4 picture and Free, IsCreated answers false but GetWidth
  // still answers 4; a later Create overwrites the size.
  void Free() override { created_ = false; }
  bool IsCreated() override { return created_; }
  // True even before Create and after Free, so it says nothing about whether a picture was taken;
  // IsCreated does that.
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return alpha_; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  // The surface size equals the texture size, with no rounding up to a power of two: a picture 5
  // wide answers 5 here and in GetWidth.
  int32_t GetSurfaceWidth() override { return width_; }
  int32_t GetSurfaceHeight() override { return height_; }
  // The second texture bound to stage 0 is noted as "Bind picture2 stage 0". Tests that compare
  // the record depend on this exact wording. The other three arguments are not noted, so a test
  // cannot see them, and the bind succeeds even when the texture has no picture.
  bool Bind(int32_t stage, int32_t, uint32_t, bool) override {
    record_->Note("Bind picture" + std::to_string(id_) + " stage " + std::to_string(stage));
    return true;
  }
  // Matches the number in the bind notes, so a test can tell which texture a note belongs to.
  int32_t id() const { return id_; }

 private:
  // Borrowed from the engine that made the texture; no reference is taken.
  rendertest::RecordingGraphEngine* record_;
  int32_t id_;
  int32_t width_ = 0, height_ = 0;
  bool alpha_ = false, created_ = false;
};

class PictureRecordingEngine final : public common::RefCounted<IGraphEngine> {
 public:
  // AdoptRef takes over the reference the new recorder starts with instead of adding one, so the
  // recorder goes away with this engine unless somebody else holds it.
  PictureRecordingEngine()
      : inner_(common::AdoptRef(new rendertest::RecordingGraphEngine(64, 64))) {}
  // Borrowed access for reading the notes; the reference is valid no longer than the recorder
  // itself, so don't keep it past this engine.
  rendertest::RecordingGraphEngine& record() { return *inner_; }
  // While true, CreateTexture answers null, which lets a test drive the failure path of its
  // caller. It is read at each call, so it can be switched midway.
  bool refuseTextures = false;
  // Counts the textures handed out and is not lowered when one is freed or released. It also
  // equals the id of the newest texture.
  int32_t texturesMade = 0;

  // The refusal comes before the count, so refused calls use up no number: one texture, one
  // refusal and another texture give the ids 1 and 2. The caller receives the new texture's first
  // reference and has to release it.
  ITexture* CreateTexture() override {
    if (refuseTextures) return nullptr;
    return new PictureTexture(inner_.get(), ++texturesMade);
  }
  // Goes to the recorder alone. Picture textures are not registered there by this class, so they
  // still answer IsCreated with true after the device is released.
  void ReleaseDevice() override { inner_->ReleaseDevice(); }
  bool Initialize() override { return inner_->Initialize(); }
  bool IsInitialized() override { return inner_->IsInitialized(); }
  bool SetBackBufferSize(int32_t width, int32_t height) override { return inner_->SetBackBufferSize(width, height); }
  bool IsDeviceLost() override { return inner_->IsDeviceLost(); }
  bool ReleaseDeviceObjects() override { return inner_->ReleaseDeviceObjects(); }
  bool RestoreDeviceObjects() override { return inner_->RestoreDeviceObjects(); }
  int32_t GetViewWidth() override { return inner_->GetViewWidth(); }
  int32_t GetViewHeight() override { return inner_->GetViewHeight(); }
  int32_t GetBackBufferWidth() override { return inner_->GetBackBufferWidth(); }
  int32_t GetBackBufferHeight() override { return inner_->GetBackBufferHeight(); }
  bool AddPlugin(IDXPlugin* plugin) override { return inner_->AddPlugin(plugin); }
  bool RemovePlugin(IDXPlugin* plugin) override { return inner_->RemovePlugin(plugin); }
  bool IsAnyPluginDrawing() override { return inner_->IsAnyPluginDrawing(); }
  void DetachAllPlugins() override { inner_->DetachAllPlugins(); }
  void ClearPlugins() override { inner_->ClearPlugins(); }
  IIndexBuffer* CreateIndexBuffer() override { return inner_->CreateIndexBuffer(); }
  IRenderTexture* CreateRenderTexture() override { return inner_->CreateRenderTexture(); }
  IVertexBuffer* CreateVertexBuffer() override { return inner_->CreateVertexBuffer(); }
  IViewport* CreateViewport() override { return inner_->CreateViewport(); }
  // These textures come from the recorder: they are not PictureTexture objects, are not counted in
  // texturesMade and ignore refuseTextures.
  ITexture* GetSurfaceTexture(ISurface* surface, bool mipmaps) override { return inner_->GetSurfaceTexture(surface, mipmaps); }
  bool ClearColor(uint32_t argb) override { return inner_->ClearColor(argb); }
  bool Clear(uint32_t argb, float depth) override { return inner_->Clear(argb, depth); }
  bool PreparePlugins() override { return inner_->PreparePlugins(); }
  bool BeginBackBuffer() override { return inner_->BeginBackBuffer(); }
  bool DrawPlugins() override { return inner_->DrawPlugins(); }
  bool UnbindResources() override { return inner_->UnbindResources(); }
  bool Present() override { return inner_->Present(); }
  bool CaptureToSurface(ISurface* destination) override { return inner_->CaptureToSurface(destination); }
  bool IsRenderTextureFormatSupported(int32_t format) override { return inner_->IsRenderTextureFormatSupported(format); }
  int32_t GetMultisampleLevel() override { return inner_->GetMultisampleLevel(); }
  bool IsMultisampleLevelSupported(int32_t level) override { return inner_->IsMultisampleLevelSupported(level); }
  bool CheckRenderCapability() override { return inner_->CheckRenderCapability(); }
  bool IsFilterShaderAvailable() override { return inner_->IsFilterShaderAvailable(); }
  bool IsAnisotropicFilterSupported() override { return inner_->IsAnisotropicFilterSupported(); }
  uint32_t GetMaxAnisotropy() override { return inner_->GetMaxAnisotropy(); }
  bool NeedsHalfPixelOffset() override { return inner_->NeedsHalfPixelOffset(); }
  bool IsShadowMapAvailable() override { return inner_->IsShadowMapAvailable(); }
  bool CheckZMapCapability() override { return inner_->CheckZMapCapability(); }
  bool IsDepthOfFieldAvailable() override { return inner_->IsDepthOfFieldAvailable(); }
  bool IsSSAOAvailable() override { return inner_->IsSSAOAvailable(); }
  void ResetRenderState() override { inner_->ResetRenderState(); }
  // Neighbouring parameters share types, so two swapped arguments would still compile and would
  // quietly put wrong values in the record. Keep the order of the declaration when changing it.
  bool SetSpriteShader(uint32_t a0, bool projective, int32_t blendMode, bool textureAlpha, uint32_t mulColor, uint32_t addColor, uint32_t yuv, bool clipper, float clipLeft, float clipTop, float clipRight, float clipBottom, float clipperWidth, float clipperHeight, int32_t width, int32_t height) override { return inner_->SetSpriteShader(a0, projective, blendMode, textureAlpha, mulColor, addColor, yuv, clipper, clipLeft, clipTop, clipRight, clipBottom, clipperWidth, clipperHeight, width, height); }
  bool SetTransformedSpriteShader(bool texture, bool vertexColor, bool vertexAlpha, bool textureAlpha, bool backBufferSize, uint32_t color) override { return inner_->SetTransformedSpriteShader(texture, vertexColor, vertexAlpha, textureAlpha, backBufferSize, color); }
  bool SetBlendKind(int32_t kind) override { return inner_->SetBlendKind(kind); }
  bool SetAlphaTest(bool enable, int32_t ref) override { return inner_->SetAlphaTest(enable, ref); }
  bool SetDepthTest(bool enable) override { return inner_->SetDepthTest(enable); }
  bool SetDepthWrite(bool enable) override { return inner_->SetDepthWrite(enable); }
  bool SetColorWrite(bool enable) override { return inner_->SetColorWrite(enable); }
  bool SetCullMode(int32_t mode) override { return inner_->SetCullMode(mode); }
  bool SetShader3D(const IRenderParam* render, const IDrawParam* draw, const IShaderParam* shader) override { return inner_->SetShader3D(render, draw, shader); }
  bool SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal, int32_t width, int32_t height) override { return inner_->SetBlurFilter(g, w, taps, horizontal, width, height); }
  bool SetDepthOfFieldFilter(float f1, float f2, float f3, float f4, float width, float height) override { return inner_->SetDepthOfFieldFilter(f1, f2, f3, f4, width, height); }
  bool SetSSAOFilter(int32_t w1, int32_t h1, float fov, float s4, float s5, float s6, float s7, float s8, float s9, float s10, float s11, int32_t w2, int32_t h2) override { return inner_->SetSSAOFilter(w1, h1, fov, s4, s5, s6, s7, s8, s9, s10, s11, w2, h2); }
  bool SetBicubicFilter(uint32_t a0, uint32_t a1, int32_t sourceWidth, int32_t sourceHeight) override { return inner_->SetBicubicFilter(a0, a1, sourceWidth, sourceHeight); }
  bool ResetShaderState() override { return inner_->ResetShaderState(); }
  uint32_t GetVideoMemoryUsage() override { return inner_->GetVideoMemoryUsage(); }
  bool SetMipmapColoring(bool on) override { return inner_->SetMipmapColoring(on); }
  bool GetMipmapColoring() override { return inner_->GetMipmapColoring(); }
  void CollectGarbage() override { inner_->CollectGarbage(); }

 private:
  // The one owning reference held here; the picture textures point at the same object without
  // owning it.
  common::Ref<rendertest::RecordingGraphEngine> inner_;
};

}  // namespace particletest
