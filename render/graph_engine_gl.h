// The renderer on OpenGL 3.3 core: the window's GL context is its device, an off-screen
// framebuffer of the back-buffer size is its back buffer (shown in the window by Present), and
// every resource it hands out is listed in an object manager for garbage collection and device
// resets.
//
// Every target keeps its rows top-down in memory (row 0 = the top row), the same as surfaces and
// textures made from them, so read-backs and render textures need no flip; only Present turns the
// picture over for the window.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "foundation/ref.h"
#include "platform/win_types.h"
#include "platform/window.h"
#include "render/detail/object_manager.h"
#include "render/detail/resources.h"
#include "render/detail/sprite_programs.h"
#include "render/detail/texture_cache.h"
#include "render/graph_engine.h"
#include "render/pass_constants.h"

namespace graphengined3d11 {

class CShaderManager;

class CGraphEngine final : public common::RefCounted<IGraphEngine> {
 public:
  // Makes no GL object: Initialize does.
  CGraphEngine(int32_t viewWidth, int32_t viewHeight, int32_t backBufferWidth,
               int32_t backBufferHeight, platform::HWND window, void* module, IDXOption* options,
               bool debugMode);
  ~CGraphEngine() override;
  CGraphEngine(const CGraphEngine&) = delete;
  CGraphEngine& operator=(const CGraphEngine&) = delete;

  void ReleaseDevice() override;
  bool Initialize() override;
  bool IsInitialized() override { return deviceCreated_; }
  bool SetBackBufferSize(int32_t width, int32_t height) override;
  bool IsDeviceLost() override;
  bool ReleaseDeviceObjects() override;
  bool RestoreDeviceObjects() override;
  int32_t GetViewWidth() override { return viewWidth_; }
  int32_t GetViewHeight() override { return viewHeight_; }
  int32_t GetBackBufferWidth() override { return backBufferWidth_; }
  int32_t GetBackBufferHeight() override { return backBufferHeight_; }

  bool AddPlugin(IDXPlugin* plugin) override;
  bool RemovePlugin(IDXPlugin* plugin) override;
  bool IsAnyPluginDrawing() override;
  void DetachAllPlugins() override;
  void ClearPlugins() override { plugins_.clear(); }

  IIndexBuffer* CreateIndexBuffer() override;
  IRenderTexture* CreateRenderTexture() override;
  ITexture* CreateTexture() override;
  IVertexBuffer* CreateVertexBuffer() override;
  IViewport* CreateViewport() override;
  ITexture* GetSurfaceTexture(ISurface* surface, bool mipmaps) override;

  bool ClearColor(uint32_t argb) override;
  bool Clear(uint32_t argb, float depth) override;

  bool PreparePlugins() override;
  bool BeginBackBuffer() override;
  bool DrawPlugins() override;
  bool UnbindResources() override;
  bool Present() override;
  bool CaptureToSurface(ISurface* destination) override;

  bool IsRenderTextureFormatSupported(int32_t) override { return true; }
  int32_t GetMultisampleLevel() override;
  bool IsMultisampleLevelSupported(int32_t) override { return true; }
  bool CheckRenderCapability() override { return true; }
  bool IsFilterShaderAvailable() override { return true; }
  bool IsAnisotropicFilterSupported() override { return true; }
  uint32_t GetMaxAnisotropy() override { return 16; }
  bool NeedsHalfPixelOffset() override { return false; }
  bool IsShadowMapAvailable() override { return true; }
  bool CheckZMapCapability() override { return IsFilterShaderAvailable(); }
  bool IsDepthOfFieldAvailable() override { return true; }
  bool IsSSAOAvailable() override { return IsFilterShaderAvailable(); }

  void ResetRenderState() override;
  bool SetSpriteShader(uint32_t, bool projective, int32_t blendMode, bool textureAlpha,
                       uint32_t mulColor, uint32_t addColor, uint32_t yuv, bool clipper,
                       float clipLeft, float clipTop, float clipRight, float clipBottom,
                       float clipperWidth, float clipperHeight, int32_t width,
                       int32_t height) override;
  bool SetTransformedSpriteShader(bool texture, bool vertexColor, bool vertexAlpha,
                                  bool textureAlpha, bool backBufferSize, uint32_t color) override;
  bool SetBlendKind(int32_t kind) override;
  bool SetAlphaTest(bool enable, int32_t ref) override;
  bool SetDepthTest(bool enable) override;
  bool SetDepthWrite(bool enable) override;
  bool SetColorWrite(bool enable) override;
  bool SetCullMode(int32_t mode) override;
  bool SetShader3D(const IRenderParam* render, const IDrawParam* draw,
                   const IShaderParam* shader) override;
  uint64_t GetShader3DStamp() const override;
  bool SetShader3DWorld(const IRenderParam* render, const IDrawParam* draw,
                        const IShaderParam* shader, uint64_t stamp) override;
  bool SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal, int32_t width,
                     int32_t height) override;
  bool SetDepthOfFieldFilter(float f1, float f2, float f3, float f4, float width,
                             float height) override;
  bool SetSSAOFilter(int32_t w1, int32_t h1, float fov, float s4, float s5, float s6, float s7,
                     float s8, float s9, float s10, float s11, int32_t w2, int32_t h2) override;
  bool SetBicubicFilter(uint32_t, uint32_t, int32_t sourceWidth, int32_t sourceHeight) override;
  bool ResetShaderState() override;
  uint32_t GetVideoMemoryUsage() override;
  bool SetMipmapColoring(bool on) override;
  bool GetMipmapColoring() override { return mipmapColoring_; }
  void CollectGarbage() override;

  // --- for the resources, the shaders and tests (not part of IGraphEngine) ---

  // GL may be called: the device exists and its window (which owns the context) is alive. Asked
  // before every GL call: the window list is searched again only when it has changed.
  bool CanCallGL() const {
    if (!deviceCreated_ || window_ == nullptr) return false;
    if (platform::WindowListGeneration() != windowCheck_.generation ||
        window_ != windowCheck_.window) {
      return CheckWindow();
    }
    return windowCheck_.alive;
  }
  int32_t GetTargetWidth() const { return targetWidth_; }
  int32_t GetTargetHeight() const { return targetHeight_; }
  void SetTargetSize(int32_t width, int32_t height);
  bool GetAlphaTest() const { return alphaTest_; }
  float GetAlphaReference() const { return alphaReference_; }
  int32_t GetBlendKind() const { return blendKind_; }

  TargetBinding GetRenderTarget() const { return currentTarget_; }
  // Binds the framebuffer for drawing and records it as the current target.
  bool SetRenderTarget(const TargetBinding& target);
  const ViewportRecord& GetViewportRecord() const { return viewport_; }
  void SetViewportRecord(const ViewportRecord& viewport);

  // Cached binds.
  bool SelectSampler(int32_t stage, int32_t filter, bool clamp);
  void BindVertexArray(uint32_t vertexArray, const void* owner);
  const void* GetCurrentVertexBuffer() const { return currentVertexBuffer_; }
  void BindIndexBuffer(uint32_t buffer, bool is32Bit, const void* owner);
  const void* GetCurrentIndexBuffer() const { return currentIndexBuffer_; }
  bool HasIndexBuffer() const { return currentIndexName_ != 0; }
  bool IsIndexBuffer32Bit() const { return currentIndex32Bit_; }
  // A vertex or index buffer going away: it must not stay the cached current one.
  void ForgetBuffer(const void* owner);
  // A program of its own (not a pair of shader objects) for the next draws.
  void UseProgram(uint32_t program);
  // Forgets the cached binds (buffers, program, shaders, constant buffers, blend, samplers) so
  // that the next selection of each binds again.
  void ForgetStateCache();
  // The largest sample count the driver makes for render buffers.
  int32_t GetMaxSamples() const { return maxSamples_; }

  // Reads the back buffer (row 0 = top) into a 32-bit surface of the back-buffer size.
  bool CopyBackBufferToSurface(ISurface* destination);
  // The sample count of the back buffer (1 without multisampling).
  int32_t GetBackBufferSamples() const { return backBufferSamples_; }

  // Shader objects, empty, registered like the resources (one reference for the caller).
  CVertexShader* CreateVertexShaderObject();
  CPixelShader* CreatePixelShaderObject();
  // The shaders the next draws use; linked into a program by pair on the first draw.
  void SetCurrentVertexShader(CVertexShader* shader);
  void SetCurrentPixelShader(CPixelShader* shader);
  const CVertexShader* GetCurrentVertexShader() const { return currentVertexShader_; }
  const CPixelShader* GetCurrentPixelShader() const { return currentPixelShader_; }
  const CInputLayout* GetCurrentInputLayout() const { return currentInputLayout_; }
  // Before every draw: the program of the current pair (linked on first use). False when the pair
  // does not link. The pair of the draw before is answered in place.
  bool ApplyShaderProgram() {
    if (currentTarget_.framebuffer == backFramebuffer_ && !backBufferStorageMade_) {
      EnsureBackBufferStorage();
    }
    if (currentVertexShader_ == nullptr || currentPixelShader_ == nullptr) return true;
    if (currentVertexShader_ != lastPairVertex_ || currentPixelShader_ != lastPairPixel_) {
      return ApplyOtherShaderProgram();
    }
    BindProgram(lastPairProgram_);
    return true;
  }
  // Gives the back buffer's attachments their size when the back buffer is the target (or read).
  void EnsureBackBufferStorage();
  // A shader going away: its programs are deleted and it is no longer current.
  void ForgetShader(const void* shader);
  size_t GetShaderProgramCount() const { return shaderPrograms_.size(); }
  // Constant buffers: binding 0 (vertex) or 1 (pixel), skipped when already bound there.
  bool BindConstantBuffer(uint32_t binding, uint32_t buffer, const void* owner) {
    if (binding >= 2 || !CanCallGL()) return false;
    if (currentConstants_[binding] != owner) BindOtherConstantBuffer(binding, buffer, owner);
    return true;
  }
  void ForgetConstantBuffer(const void* owner);
  // Makes `buffer` (of `owner`) the one at the general uniform point, where constant buffers are
  // written; skipped when the owner's is known to be there already.
  void BindUniformWriteBuffer(uint32_t buffer, const void* owner) {
    if (owner == nullptr || owner != uniformWriteOwner_) BindOtherUniformWriteBuffer(buffer, owner);
  }
  const void* GetCurrentConstantBuffer(uint32_t binding) const {
    return binding < 2 ? currentConstants_[binding] : nullptr;
  }
  CSpriteShader& GetSpriteShader() { return spriteShader_; }
  // The 3D shader manager, made on first need (and after every device reset); false when it
  // cannot start.
  bool EnsureShaderManager();
  CShaderManager* GetShaderManager() const { return shaderManager_; }
  const graphengine::CSpecularTableTexture& GetSpecularTable() const { return specularTable_; }
  // Marks the device lost the way a present that finds it removed does, so that the host's
  // release and restore path can be driven without a real loss.
  void SimulateDeviceLoss() { deviceLost_ = true; }
  CTransformedSpriteShader& GetTransformedSpriteShader() { return transformedSpriteShader_; }

  // Garbage-collection candidates, from the resources' Release.
  void AddReleaseCandidate(CTexture* object) { textures_.AddCandidate(object); }
  void AddReleaseCandidate(CRenderTarget* object) { renderTextures_.AddCandidate(object); }
  void AddReleaseCandidate(CVertexBuffer* object) { vertexBuffers_.AddCandidate(object); }
  void AddReleaseCandidate(CIndexBuffer* object) { indexBuffers_.AddCandidate(object); }
  void AddReleaseCandidate(CViewport* object) { viewports_.AddCandidate(object); }
  void AddReleaseCandidate(CVertexShader* object) { vertexShaders_.AddCandidate(object); }
  void AddReleaseCandidate(CPixelShader* object) { pixelShaders_.AddCandidate(object); }

  // Listed objects per kind (tests look at the lists).
  size_t GetTextureCount() const { return textures_.Objects().size(); }
  size_t GetVertexBufferCount() const { return vertexBuffers_.Objects().size(); }
  size_t GetRenderTextureCount() const { return renderTextures_.Objects().size(); }
  size_t GetCachedTextureCount() const { return textureCache_.GetEntryCount(); }
  size_t GetVertexShaderCount() const { return vertexShaders_.Objects().size(); }
  size_t GetPixelShaderCount() const { return pixelShaders_.Objects().size(); }

 private:
  bool CreateDevice(int32_t samples, bool verticalSync);
  void ReleaseDeviceGL();
  bool CreateStates();
  void ClearStates();
  bool SelectBlend();
  bool SelectDepth();
  void ApplyCullMode();
  // After code outside the renderer used the context (the window's overlay at swap time).
  void RestoreGLState();
  void BindProgram(uint32_t program) {
    if (program == currentProgram_ || !CanCallGL()) return;
    BindOtherProgram(program);
  }
  void BindOtherProgram(uint32_t program);
  void BindOtherConstantBuffer(uint32_t binding, uint32_t buffer, const void* owner);
  void BindOtherUniformWriteBuffer(uint32_t buffer, const void* owner);
  // CanCallGL's look at the window list when it has changed.
  bool CheckWindow() const;
  // ApplyShaderProgram for a pair other than the last one's.
  bool ApplyOtherShaderProgram();
  void DeleteShaderPrograms();
  // Forgets the pair ApplyShaderProgram answers in place.
  void ForgetLastPair() {
    lastPairVertex_ = nullptr;
    lastPairPixel_ = nullptr;
    lastPairProgram_ = 0;
  }
  void DeleteShaderManager();
  uint32_t LinkShaderProgram(const CVertexShader* vertex, const CPixelShader* pixel);
  template <class Impl, class Interface>
  Interface* Register(graphengine::CGraphicsObjectManager<Impl>& manager);

  int32_t viewWidth_, viewHeight_;
  int32_t targetWidth_, targetHeight_;
  int32_t backBufferWidth_, backBufferHeight_;
  bool initializedOnce_ = false;
  platform::HWND window_;
  // CanCallGL's last look at the window list: the window, the list's generation, the answer.
  struct WindowCheck {
    platform::HWND window = nullptr;
    uint64_t generation = 0;
    bool alive = false;
  };
  mutable WindowCheck windowCheck_;
  void* module_;
  IDXOption* options_;
  bool debugMode_;

  // The device: the back buffer and the state objects that live with it.
  bool deviceCreated_ = false;
  bool deviceLost_ = false;
  bool verticalSync_ = false;
  int32_t backBufferSamples_ = 1;
  int32_t backBufferMadeWidth_ = 0, backBufferMadeHeight_ = 0;
  // The back buffer's colour and depth storage is given its size at the first draw, clear or read
  // of it (EnsureBackBufferStorage): until then it is one pixel, and a start-up that draws nothing
  // does not fill 1024 x 768 x 8 bytes.
  bool backBufferStorageMade_ = false;
  uint32_t backFramebuffer_ = 0, backColor_ = 0, backDepth_ = 0;
  uint32_t resolveFramebuffer_ = 0, resolveColor_ = 0;  // multisampled back buffer only
  uint32_t defaultVertexArray_ = 0;
  int32_t maxSamples_ = 1;
  bool statesCreated_ = false;
  std::array<std::array<uint32_t, 5>, 2> samplers_{};  // [clamp][filter]

  // Managers, in the order garbage collection and device resets walk them.
  graphengine::CGraphicsObjectManager<CVertexBuffer> vertexBuffers_;
  graphengine::CGraphicsObjectManager<CIndexBuffer> indexBuffers_;
  graphengine::CGraphicsObjectManager<CTexture> textures_;
  graphengine::CGraphicsObjectManager<CRenderTarget> renderTextures_;
  graphengine::CGraphicsObjectManager<CViewport> viewports_;
  graphengine::CGraphicsObjectManager<CVertexShader> vertexShaders_;
  graphengine::CGraphicsObjectManager<CPixelShader> pixelShaders_;
  graphengine::CTextureManager textureCache_{this};
  CSpriteShader spriteShader_;
  CTransformedSpriteShader transformedSpriteShader_;
  // Programs linked from (vertex, pixel) shader pairs.
  std::map<std::pair<const void*, const void*>, uint32_t> shaderPrograms_;
  // The pair of the last ApplyShaderProgram and its program (null: none), until either shader
  // or the programs go.
  const void* lastPairVertex_ = nullptr;
  const void* lastPairPixel_ = nullptr;
  uint32_t lastPairProgram_ = 0;
  CShaderManager* shaderManager_ = nullptr;
  graphengine::CSpecularTableTexture specularTable_;

  // Render-state caches: what is bound now (null / -1 = unknown).
  TargetBinding currentTarget_;
  ViewportRecord viewport_;
  const void* currentVertexBuffer_ = nullptr;
  const void* currentIndexBuffer_ = nullptr;
  uint32_t currentIndexName_ = 0;
  bool currentIndex32Bit_ = false;
  uint32_t currentProgram_ = UINT32_MAX;
  CVertexShader* currentVertexShader_ = nullptr;
  CPixelShader* currentPixelShader_ = nullptr;
  const CInputLayout* currentInputLayout_ = nullptr;
  std::array<const void*, 2> currentConstants_{};
  // The owner of the buffer at the general uniform point as far as known (null: not known).
  const void* uniformWriteOwner_ = nullptr;
  int32_t currentBlend_ = -1;
  int32_t currentDepth_ = -1;
  std::array<int32_t, 8> currentSamplers_{-1, -1, -1, -1, -1, -1, -1, -1};

  int32_t cullMode_ = 2;
  bool depthTest_ = false, depthWrite_ = false, colorWrite_ = true;
  int32_t blendKind_ = 0;
  bool alphaTest_ = false;
  float alphaReference_ = 0;
  std::vector<IDXPlugin*> plugins_;
  bool mipmapColoring_ = false;
};

// The renderer with one reference for the caller.
IGraphEngine* CreateGraphEngine(int32_t viewWidth, int32_t viewHeight, int32_t backBufferWidth,
                                int32_t backBufferHeight, platform::HWND window, void* module,
                                IDXOption* options, bool debugMode);

}  // namespace graphengined3d11
