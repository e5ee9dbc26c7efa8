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
  bool IsInitialized() override { return device_created_; }
  bool SetBackBufferSize(int32_t width, int32_t height) override;
  bool IsDeviceLost() override;
  bool ReleaseDeviceObjects() override;
  bool RestoreDeviceObjects() override;
  int32_t GetViewWidth() override { return view_width_; }
  int32_t GetViewHeight() override { return view_height_; }
  int32_t GetBackBufferWidth() override { return back_buffer_width_; }
  int32_t GetBackBufferHeight() override { return back_buffer_height_; }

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
  bool GetMipmapColoring() override { return mipmap_coloring_; }
  void CollectGarbage() override;

  // --- for the resources, the shaders and tests (not part of IGraphEngine) ---

  // GL may be called: the device exists and its window (which owns the context) is alive.
  bool CanCallGL() const;
  int32_t GetTargetWidth() const { return target_width_; }
  int32_t GetTargetHeight() const { return target_height_; }
  void SetTargetSize(int32_t width, int32_t height);
  bool GetAlphaTest() const { return alpha_test_; }
  float GetAlphaReference() const { return alpha_reference_; }
  int32_t GetBlendKind() const { return blend_kind_; }

  TargetBinding GetRenderTarget() const { return current_target_; }
  // Binds the framebuffer for drawing and records it as the current target.
  bool SetRenderTarget(const TargetBinding& target);
  const ViewportRecord& GetViewportRecord() const { return viewport_; }
  void SetViewportRecord(const ViewportRecord& viewport);

  // Cached binds.
  bool SelectSampler(int32_t stage, int32_t filter, bool clamp);
  void BindVertexArray(uint32_t vertexArray, const void* owner);
  const void* GetCurrentVertexBuffer() const { return current_vertex_buffer_; }
  void BindIndexBuffer(uint32_t buffer, bool is32Bit, const void* owner);
  const void* GetCurrentIndexBuffer() const { return current_index_buffer_; }
  bool HasIndexBuffer() const { return current_index_name_ != 0; }
  bool IsIndexBuffer32Bit() const { return current_index_32_bit_; }
  // A vertex or index buffer going away: it must not stay the cached current one.
  void ForgetBuffer(const void* owner);
  // A program of its own (not a pair of shader objects) for the next draws.
  void UseProgram(uint32_t program);
  // Forgets the cached binds (buffers, program, shaders, constant buffers, blend, samplers) so
  // that the next selection of each binds again.
  void ForgetStateCache();
  // The largest sample count the driver makes for render buffers.
  int32_t GetMaxSamples() const { return max_samples_; }

  // Reads the back buffer (row 0 = top) into a 32-bit surface of the back-buffer size.
  bool CopyBackBufferToSurface(ISurface* destination);
  // The sample count of the back buffer (1 without multisampling).
  int32_t GetBackBufferSamples() const { return back_buffer_samples_; }

  // Shader objects, empty, registered like the resources (one reference for the caller).
  CVertexShader* CreateVertexShaderObject();
  CPixelShader* CreatePixelShaderObject();
  // The shaders the next draws use; linked into a program by pair on the first draw.
  void SetCurrentVertexShader(CVertexShader* shader);
  void SetCurrentPixelShader(CPixelShader* shader);
  const CVertexShader* GetCurrentVertexShader() const { return current_vertex_shader_; }
  const CPixelShader* GetCurrentPixelShader() const { return current_pixel_shader_; }
  const CInputLayout* GetCurrentInputLayout() const { return current_input_layout_; }
  // Before every draw: the program of the current pair (linked on first use). False when the pair
  // does not link.
  bool ApplyShaderProgram();
  // A shader going away: its programs are deleted and it is no longer current.
  void ForgetShader(const void* shader);
  size_t GetShaderProgramCount() const { return shader_programs_.size(); }
  // Constant buffers: binding 0 (vertex) or 1 (pixel), skipped when already bound there.
  bool BindConstantBuffer(uint32_t binding, uint32_t buffer, const void* owner);
  void ForgetConstantBuffer(const void* owner);
  const void* GetCurrentConstantBuffer(uint32_t binding) const {
    return binding < 2 ? current_constants_[binding] : nullptr;
  }
  CSpriteShader& GetSpriteShader() { return sprite_shader_; }
  // The 3D shader manager, made on first need (and after every device reset); false when it
  // cannot start.
  bool EnsureShaderManager();
  CShaderManager* GetShaderManager() const { return shader_manager_; }
  const graphengine::CSpecularTableTexture& GetSpecularTable() const { return specular_table_; }
  // Marks the device lost the way a present that finds it removed does, so that the host's
  // release and restore path can be driven without a real loss.
  void SimulateDeviceLoss() { device_lost_ = true; }
  CTransformedSpriteShader& GetTransformedSpriteShader() { return transformed_sprite_shader_; }

  // Garbage-collection candidates, from the resources' Release.
  void AddReleaseCandidate(CTexture* object) { textures_.AddCandidate(object); }
  void AddReleaseCandidate(CRenderTarget* object) { render_textures_.AddCandidate(object); }
  void AddReleaseCandidate(CVertexBuffer* object) { vertex_buffers_.AddCandidate(object); }
  void AddReleaseCandidate(CIndexBuffer* object) { index_buffers_.AddCandidate(object); }
  void AddReleaseCandidate(CViewport* object) { viewports_.AddCandidate(object); }
  void AddReleaseCandidate(CVertexShader* object) { vertex_shaders_.AddCandidate(object); }
  void AddReleaseCandidate(CPixelShader* object) { pixel_shaders_.AddCandidate(object); }

  // Listed objects per kind (tests look at the lists).
  size_t GetTextureCount() const { return textures_.Objects().size(); }
  size_t GetVertexBufferCount() const { return vertex_buffers_.Objects().size(); }
  size_t GetRenderTextureCount() const { return render_textures_.Objects().size(); }
  size_t GetCachedTextureCount() const { return texture_cache_.GetEntryCount(); }
  size_t GetVertexShaderCount() const { return vertex_shaders_.Objects().size(); }
  size_t GetPixelShaderCount() const { return pixel_shaders_.Objects().size(); }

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
  void BindProgram(uint32_t program);
  void DeleteShaderPrograms();
  void DeleteShaderManager();
  uint32_t LinkShaderProgram(const CVertexShader* vertex, const CPixelShader* pixel);
  template <class Impl, class Interface>
  Interface* Register(graphengine::CGraphicsObjectManager<Impl>& manager);

  int32_t view_width_, view_height_;
  int32_t target_width_, target_height_;
  int32_t back_buffer_width_, back_buffer_height_;
  bool initialized_once_ = false;
  platform::HWND window_;
  void* module_;
  IDXOption* options_;
  bool debug_mode_;

  // The device: the back buffer and the state objects that live with it.
  bool device_created_ = false;
  bool device_lost_ = false;
  bool vertical_sync_ = false;
  int32_t back_buffer_samples_ = 1;
  int32_t back_buffer_made_width_ = 0, back_buffer_made_height_ = 0;
  uint32_t back_framebuffer_ = 0, back_color_ = 0, back_depth_ = 0;
  uint32_t resolve_framebuffer_ = 0, resolve_color_ = 0;  // multisampled back buffer only
  uint32_t default_vertex_array_ = 0;
  int32_t max_samples_ = 1;
  bool states_created_ = false;
  std::array<std::array<uint32_t, 5>, 2> samplers_{};  // [clamp][filter]

  // Managers, in the order garbage collection and device resets walk them.
  graphengine::CGraphicsObjectManager<CVertexBuffer> vertex_buffers_;
  graphengine::CGraphicsObjectManager<CIndexBuffer> index_buffers_;
  graphengine::CGraphicsObjectManager<CTexture> textures_;
  graphengine::CGraphicsObjectManager<CRenderTarget> render_textures_;
  graphengine::CGraphicsObjectManager<CViewport> viewports_;
  graphengine::CGraphicsObjectManager<CVertexShader> vertex_shaders_;
  graphengine::CGraphicsObjectManager<CPixelShader> pixel_shaders_;
  graphengine::CTextureManager texture_cache_{this};
  CSpriteShader sprite_shader_;
  CTransformedSpriteShader transformed_sprite_shader_;
  // Programs linked from (vertex, pixel) shader pairs.
  std::map<std::pair<const void*, const void*>, uint32_t> shader_programs_;
  CShaderManager* shader_manager_ = nullptr;
  graphengine::CSpecularTableTexture specular_table_;

  // Render-state caches: what is bound now (null / -1 = unknown).
  TargetBinding current_target_;
  ViewportRecord viewport_;
  const void* current_vertex_buffer_ = nullptr;
  const void* current_index_buffer_ = nullptr;
  uint32_t current_index_name_ = 0;
  bool current_index_32_bit_ = false;
  uint32_t current_program_ = UINT32_MAX;
  CVertexShader* current_vertex_shader_ = nullptr;
  CPixelShader* current_pixel_shader_ = nullptr;
  const CInputLayout* current_input_layout_ = nullptr;
  std::array<const void*, 2> current_constants_{};
  int32_t current_blend_ = -1;
  int32_t current_depth_ = -1;
  std::array<int32_t, 8> current_samplers_{-1, -1, -1, -1, -1, -1, -1, -1};

  int32_t cull_mode_ = 2;
  bool depth_test_ = false, depth_write_ = false, color_write_ = true;
  int32_t blend_kind_ = 0;
  bool alpha_test_ = false;
  float alpha_reference_ = 0;
  std::vector<IDXPlugin*> plugins_;
  bool mipmap_coloring_ = false;
};

// The renderer with one reference for the caller.
IGraphEngine* CreateGraphEngine(int32_t viewWidth, int32_t viewHeight, int32_t backBufferWidth,
                                int32_t backBufferHeight, platform::HWND window, void* module,
                                IDXOption* options, bool debugMode);

}  // namespace graphengined3d11
