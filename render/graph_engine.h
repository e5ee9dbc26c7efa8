// The renderer's interfaces: the engine object every drawing subsystem and the host's presenter
// talk to (IGraphEngine), the plug-ins it draws each frame (IDXPlugin), the host's options
// (IDXOption) and the resources it hands out (textures, render textures, vertex and index buffers,
// viewports).
//
// Coordinates follow the engine's convention everywhere: pixel (0, 0) is the top-left of a
// target, row 0 of a texture or of a read-back surface is its top row.
#pragma once

#include <cstdint>

#include "foundation/interface.h"
#include "foundation/surface.h"

class IDrawParam;
class IRenderParam;
class IShaderParam;

inline constexpr InterfaceID IID_IGraphEngine =
    MakeInterfaceID("0C03E68B-24CE-459D-96F1-EE307D3B9DFF");
inline constexpr InterfaceID IID_IDXOption =
    MakeInterfaceID("7D53FB48-B44D-4D8A-AAD7-307EB0837501");

// Vertex element kinds: a vertex is its elements in list order, each right after the previous.
enum VertexElementKind : uint32_t {
  kElementPosition4 = 0,       // float x, y, z, w (16 bytes)
  kElementPosition3 = 1,       // float x, y, z (12)
  kElementNormal = 2,          // float x, y, z (12)
  kElementTangent = 3,         // float x, y, z (12)
  kElementColor0 = 4,          // bytes R, G, B, A (4)
  kElementColor1 = 5,          // bytes R, G, B, A (4)
  kElementTexCoord0 = 6,       // float u, v (8)
  kElementTexCoord1 = 7,       // float u, v (8)
  kElementTexCoord2 = 8,       // float u, v (8)
  kElementBlendIndices0 = 9,   // 4 unsigned bytes (4)
  kElementBlendWeight = 10,    // float x 4 (16)
  kElementBlendIndices1 = 11,  // one int32, padded to 16 bytes
};
inline constexpr uint32_t kElementKindCount = 12;

// Render-texture format kinds of IRenderTexture::CreateTarget.
enum RenderTextureFormat : int32_t {
  kRenderTextureRGBA8 = 1,    // bytes R, G, B, A
  kRenderTextureRGBA16F = 2,  // four half floats
  kRenderTextureRG16F = 3,    // two half floats
  kRenderTextureR32F = 4,     // one float
};

// Blend kinds of IGraphEngine::SetBlendKind: how a drawn colour combines with the target.
enum BlendKind : int32_t {
  kBlendOpaque = 0,        // no blending: the source replaces the target
  kBlendAlpha = 1,         // src * a + dst * (1 - a)
  kBlendAdd = 2,           // src + dst
  kBlendAlphaAdd = 3,      // src * a + dst
  kBlendScreen = 4,        // src * (1 - dst) + dst
  kBlendMultiply = 5,      // dst * src
  kBlendInverseAlpha = 6,  // src * (1 - a)
};

// Sampler filters of ITexture::Bind.
enum SamplerFilter : int32_t {
  kFilterPoint = 0,
  kFilterLinear = 1,
  kFilterAnisotropic4 = 2,
  kFilterAnisotropic8 = 3,
  kFilterAnisotropic16 = 4,
};

// The host's renderer options. Index 0: anti-alias level (0 none, 1 to 4 = 2, 4, 8, 16 samples);
// index 1: vertical sync (1 on). Owned by the host and never released by the renderer.
class IDXOption {
 public:
  virtual bool SetOption(uint32_t index, uint32_t value) = 0;
  virtual bool GetOption(uint32_t index, uint32_t* value) = 0;
  virtual ~IDXOption() = default;
};

// Something the renderer draws every frame, in attach order.
class IDXPlugin : public IInterface {
 public:
  // Before every frame; false stops the frame.
  virtual bool Prepare() = 0;
  // Draws into the target bound now.
  virtual bool Draw() = 0;
  // Drops the drawing state, removes itself with RemovePlugin and releases its renderer.
  virtual bool Detach() = 0;
  virtual bool IsDrawing() = 0;
};

class ITexture : public IInterface {
 public:
  // From a 32-bit surface (R, G, B, A bytes, rows top-down); keeps a reference on the surface so
  // that the texture can be made again after a device reset.
  virtual bool Create(ISurface* surface, bool mipmaps) = 0;
  virtual void Free() = 0;
  virtual bool IsCreated() = 0;
  virtual bool HasPixel() = 0;
  virtual bool HasAlpha() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetSurfaceWidth() = 0;
  virtual int32_t GetSurfaceHeight() = 0;
  // Stage 0 to 7; filter a SamplerFilter; clamp or wrap addressing. The third argument is unused.
  virtual bool Bind(int32_t stage, int32_t filter, uint32_t unused, bool clamp) = 0;
};

// A texture that can be drawn into and read back. Create answers false.
class IRenderTexture : public ITexture {
 public:
  // format: a RenderTextureFormat; multisampleLevel 1 to 4 asks for 2, 4, 8, 16 samples.
  // levels and keep are remembered for a device reset and change nothing else.
  virtual bool CreateTarget(int32_t width, int32_t height, uint32_t levels, int32_t format,
                            int32_t multisampleLevel, bool keep) = 0;
  // Makes it the render target with a viewport over all of it (target and viewport saved).
  virtual bool Begin() = 0;
  // Restores the saved target and viewport (and resolves a multisampled target).
  virtual bool End() = 0;
  virtual bool Unbind(int32_t stage) = 0;
  // Into a 32-bit surface of the same size, row 0 = top row, 4 bytes per pixel unchanged.
  virtual bool CopyToSurface(ISurface* destination) = 0;
};

class IVertexBuffer : public IInterface {
 public:
  // A writable buffer of `count` vertices of the given element kinds (filled through Lock).
  virtual bool Create(int32_t count, const uint32_t* kinds, int32_t kindCount, bool flag) = 0;
  // A fixed buffer, kept in memory too so that a device reset brings it back.
  virtual bool CreateWithData(int32_t count, const uint32_t* kinds, int32_t kindCount,
                              const void* data) = 0;
  virtual void Free() = 0;
  virtual bool IsCreated() = 0;
  virtual void* Lock() = 0;
  virtual bool Unlock() = 0;
  // Fills the first `count` vertices from the caller's memory, as Lock, a copy and Unlock would,
  // without a CPU copy of the buffer: a caller that writes its vertices into an area of its own,
  // kept from frame to frame, hands them over here. False for a fixed buffer or a count over the
  // buffer's.
  virtual bool Write(const void* vertices, int32_t count) = 0;
  virtual int32_t GetCount() = 0;
  virtual bool Bind() = 0;
  virtual bool DrawTriangles(int32_t startVertex, int32_t triangleCount) = 0;
  // The first three arguments are unused.
  virtual bool DrawIndexedTriangles(int32_t, int32_t, int32_t, int32_t startIndex,
                                    int32_t triangleCount) = 0;
  virtual bool DrawTriangleStrip() = 0;
  virtual bool DrawLineList() = 0;
  // False until written (and again after a device reset for a buffer filled through Lock).
  virtual bool HasData() = 0;
};

class IIndexBuffer : public IInterface {
 public:
  virtual bool Create(int32_t count, bool is32Bit) = 0;
  virtual bool CreateWithData(int32_t count, bool is32Bit, const void* data) = 0;
  virtual void Free() = 0;
  virtual bool HasData() = 0;
  virtual void* Lock() = 0;
  virtual bool Unlock() = 0;
  virtual bool IsCreated() = 0;
  virtual int32_t GetCount() = 0;
  virtual bool Is16Bit() = 0;
  virtual bool Bind() = 0;
};

// A rectangle of the current target (top-left origin) and a depth range.
class IViewport : public IInterface {
 public:
  // False when already applied; saves the viewport in effect and sets this one.
  virtual bool Apply() = 0;
  // Puts the saved viewport back (when applied).
  virtual bool Restore() = 0;
  virtual int32_t GetX() = 0;
  virtual int32_t GetY() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual float GetMinZ() = 0;
  virtual float GetMaxZ() = 0;
  // Takes effect at the next Apply.
  virtual void Set(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) = 0;
};

class IGraphEngine : public IInterface {
 public:
  virtual void ReleaseDevice() = 0;
  // Creates the device on the window (true at once when it exists).
  virtual bool Initialize() = 0;
  virtual bool IsInitialized() = 0;
  // Used at the next device creation.
  virtual bool SetBackBufferSize(int32_t width, int32_t height) = 0;
  virtual bool IsDeviceLost() = 0;
  // A device reset, always as a pair: drops every resource's GPU objects and the device, then
  // makes them again from what each resource kept.
  virtual bool ReleaseDeviceObjects() = 0;
  virtual bool RestoreDeviceObjects() = 0;
  virtual int32_t GetViewWidth() = 0;
  virtual int32_t GetViewHeight() = 0;
  virtual int32_t GetBackBufferWidth() = 0;
  virtual int32_t GetBackBufferHeight() = 0;

  // Plug-ins: no references are held.
  virtual bool AddPlugin(IDXPlugin* plugin) = 0;
  virtual bool RemovePlugin(IDXPlugin* plugin) = 0;
  virtual bool IsAnyPluginDrawing() = 0;
  virtual void DetachAllPlugins() = 0;
  virtual void ClearPlugins() = 0;

  // New empty resources; the caller receives one reference.
  virtual IIndexBuffer* CreateIndexBuffer() = 0;
  virtual IRenderTexture* CreateRenderTexture() = 0;
  virtual ITexture* CreateTexture() = 0;
  virtual IVertexBuffer* CreateVertexBuffer() = 0;
  virtual IViewport* CreateViewport() = 0;
  // The cached texture of a surface (one reference for the caller), or null.
  virtual ITexture* GetSurfaceTexture(ISurface* surface, bool mipmaps) = 0;

  // argb = 0xAARRGGBB.
  virtual bool ClearColor(uint32_t argb) = 0;
  // ClearColor, then depth to 1.0; false without a depth buffer bound. depth is unused.
  virtual bool Clear(uint32_t argb, float depth) = 0;

  // The frame: PreparePlugins, ResetRenderState, BeginBackBuffer, DrawPlugins, UnbindResources,
  // Present.
  virtual bool PreparePlugins() = 0;
  virtual bool BeginBackBuffer() = 0;
  virtual bool DrawPlugins() = 0;
  virtual bool UnbindResources() = 0;
  virtual bool Present() = 0;
  // Draws the plug-ins into a render texture of the destination's size and copies it there.
  virtual bool CaptureToSurface(ISurface* destination) = 0;

  virtual bool IsRenderTextureFormatSupported(int32_t format) = 0;
  virtual int32_t GetMultisampleLevel() = 0;
  virtual bool IsMultisampleLevelSupported(int32_t level) = 0;
  virtual bool CheckRenderCapability() = 0;
  virtual bool IsFilterShaderAvailable() = 0;
  virtual bool IsAnisotropicFilterSupported() = 0;
  virtual uint32_t GetMaxAnisotropy() = 0;
  virtual bool NeedsHalfPixelOffset() = 0;
  virtual bool IsShadowMapAvailable() = 0;
  virtual bool CheckZMapCapability() = 0;
  virtual bool IsDepthOfFieldAvailable() = 0;
  virtual bool IsSSAOAvailable() = 0;

  virtual void ResetRenderState() = 0;

  // Sprites: vertices of kinds 1, 6, 7 (x, y, z in clip space; u, v; w of the position). Pixel
  // shader from the options: blend mode 0 normal, 1 additive, 2 multiply, 3 screen (others
  // fail); colours 0xAARRGGBB (multiply: rgb and alpha; add: rgb); yuv non-zero reads the texture
  // as Y at uv and Cb, Cr at uv / 2; the clipper discards outside (left, top, right, bottom) in
  // target pixels and multiplies alpha by the stage-1 texture's alpha, sampled over a clipper of
  // clipperWidth x clipperHeight. W x H is the target size. The blend kind follows: normal 0 when
  // opaque else 1; additive 2 when opaque else 3; multiply 5; screen 4 (opaque = no texture
  // alpha, multiply alpha 255, no clipper). The first argument is unused.
  virtual bool SetSpriteShader(uint32_t, bool projective, int32_t blendMode, bool textureAlpha,
                               uint32_t mulColor, uint32_t addColor, uint32_t yuv, bool clipper,
                               float clipLeft, float clipTop, float clipRight, float clipBottom,
                               float clipperWidth, float clipperHeight, int32_t width,
                               int32_t height) = 0;
  // Pre-transformed quads: vertices of kinds 0, 4, 6 (x, y in target pixels, z, w; colour;
  // u, v). rgb = (texture ? T.rgb : 1) * (vertexColor ? V.rgb : 1) * colour.rgb;
  // a = (texture && textureAlpha ? T.a : 1) * (vertexAlpha ? V.a : 1). Pixel space is the
  // back-buffer size when backBufferSize is true, else the view size. Blend kind 1 with
  // vertexAlpha, else 0.
  virtual bool SetTransformedSpriteShader(bool texture, bool vertexColor, bool vertexAlpha,
                                          bool textureAlpha, bool backBufferSize,
                                          uint32_t color) = 0;
  virtual bool SetBlendKind(int32_t kind) = 0;
  virtual bool SetAlphaTest(bool enable, int32_t ref) = 0;
  virtual bool SetDepthTest(bool enable) = 0;
  virtual bool SetDepthWrite(bool enable) = 0;
  virtual bool SetColorWrite(bool enable) = 0;
  // 0: no culling; 1: back faces culled; 2: the default state.
  virtual bool SetCullMode(int32_t mode) = 0;

  // The shaders and constants of one 3D draw (mesh or shadow map) from the scene's render
  // parameters, the draw's parameters and the wanted shader; binds the specular table at stage 7
  // for the specular option.
  virtual bool SetShader3D(const IRenderParam* render, const IDrawParam* draw,
                           const IShaderParam* shader) = 0;
  // A number that changes with every 3D or filter set-up and every reset of the shader state.
  virtual uint64_t GetShader3DStamp() const { return 0; }
  // A mesh draw that differs from the last set-up only in its world matrix: the caller promises
  // that the draw's other values, the scene's and the wanted shader are those of the set-up after
  // which GetShader3DStamp() answered `stamp`. Only what follows the world matrix is made again.
  // False (nothing set) when the engine cannot take the short way; SetShader3D then does it all.
  virtual bool SetShader3DWorld(const IRenderParam*, const IDrawParam*, const IShaderParam*,
                                uint64_t) {
    return false;
  }
  // Full-screen filter passes over quads laid out like the transformed sprites (the source at
  // stage 0). Blur: `taps` samples along x (horizontal) or y over width x height; g and w pick the
  // weighting variants.
  virtual bool SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal, int32_t width,
                             int32_t height) = 0;
  // Depth of field: focus f1, range f2, f3 and f4 the lens values; width x height the target.
  virtual bool SetDepthOfFieldFilter(float f1, float f2, float f3, float f4, float width,
                                     float height) = 0;
  // Ambient occlusion over a w1 x h1 depth picture with the camera's vertical field of view in
  // degrees; s4 to s11 the pass's scalars; w2 x h2 the target.
  virtual bool SetSSAOFilter(int32_t w1, int32_t h1, float fov, float s4, float s5, float s6,
                             float s7, float s8, float s9, float s10, float s11, int32_t w2,
                             int32_t h2) = 0;
  // A bicubic stretch of the texture bound at stage 0 (sourceWidth x sourceHeight of picture)
  // over the back buffer, for quads drawn like the transformed sprites. The first two arguments
  // are unused.
  virtual bool SetBicubicFilter(uint32_t, uint32_t, int32_t sourceWidth, int32_t sourceHeight) = 0;
  virtual bool ResetShaderState() = 0;
  virtual uint32_t GetVideoMemoryUsage() = 0;
  virtual bool SetMipmapColoring(bool on) = 0;
  virtual bool GetMipmapColoring() = 0;
  // Destroys the resources that only the renderer still holds.
  virtual void CollectGarbage() = 0;
};
