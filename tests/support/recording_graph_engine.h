// A graph engine that draws nothing and writes down, in call order, every state change, texture
// bind, target switch, shader set-up, filter call and draw it receives, so that a test of the 3D
// passes can compare what a frame did with the order it should have. Resources it hands out are
// its own small fakes; each has a number (in creation order) that the records name. Switches let
// a test refuse chosen calls (a creation, a bind) to drive the failure paths.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "render/graph_engine.h"

namespace rendertest {

class RecordingGraphEngine;

// Common part of the fakes: a number and the engine that records for it.
class RecordingResource {
 public:
  RecordingResource(RecordingGraphEngine* engine, int32_t id) : engine_(engine), id_(id) {}
  int32_t Id() const { return id_; }

 protected:
  RecordingGraphEngine* engine_;
  int32_t id_;
};

class RecordingTexture final : public common::RefCounted<IRenderTexture>, public RecordingResource {
 public:
  using RecordingResource::RecordingResource;
  bool Create(ISurface*, bool) override { return false; }
  void Free() override { created_ = false; }
  bool IsCreated() override { return created_; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return true; }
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
  bool CopyToSurface(ISurface*) override { return false; }

  int32_t format = 0, multisampleLevel = 0;
  bool keep = false;
  bool secondFlag = false;

 private:
  bool created_ = false, begun_ = false;
  int32_t width_ = 0, height_ = 0;
};

class RecordingVertexBuffer final : public common::RefCounted<IVertexBuffer>,
                                    public RecordingResource {
 public:
  using RecordingResource::RecordingResource;
  bool Create(int32_t count, const uint32_t* kinds, int32_t kindCount, bool flag) override;
  bool CreateWithData(int32_t count, const uint32_t* kinds, int32_t kindCount,
                      const void* data) override;
  void Free() override;
  bool IsCreated() override { return !memory.empty(); }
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
  bool HasData() override { return hasData; }

  std::vector<uint8_t> memory;
  std::vector<uint32_t> kinds;
  int32_t stride = 0;
  bool hasData = false;

 private:
  int32_t count_ = 0;
};

class RecordingIndexBuffer final : public common::RefCounted<IIndexBuffer>,
                                   public RecordingResource {
 public:
  using RecordingResource::RecordingResource;
  bool Create(int32_t count, bool is32Bit) override;
  bool CreateWithData(int32_t count, bool is32Bit, const void* data) override;
  void Free() override { memory.clear(); }
  bool HasData() override { return hasData; }
  void* Lock() override { return memory.empty() ? nullptr : memory.data(); }
  bool Unlock() override {
    hasData = true;
    return true;
  }
  bool IsCreated() override { return !memory.empty(); }
  int32_t GetCount() override { return count_; }
  bool Is16Bit() override { return !is32Bit_; }
  bool Bind() override;

  std::vector<uint8_t> memory;
  bool hasData = false;

 private:
  int32_t count_ = 0;
  bool is32Bit_ = false;
};

class RecordingViewport final : public common::RefCounted<IViewport>, public RecordingResource {
 public:
  using RecordingResource::RecordingResource;
  bool Apply() override;
  bool Restore() override;
  int32_t GetX() override { return x_; }
  int32_t GetY() override { return y_; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  float GetMinZ() override { return minZ_; }
  float GetMaxZ() override { return maxZ_; }
  void Set(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override;

 private:
  bool applied_ = false;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float minZ_ = 0.0f, maxZ_ = 1.0f;
};

// The shader wanted by one SetShader3D call, kept as its values.
struct RecordedShader3D {
  uint32_t kind = 0, level = 0;
  bool shadowMode = false, texture = false, lighting = false, skinned = false, edge = false;
  int32_t drawTextureId = -1;  // the draw's main texture (a recording texture), -1 none
  const float* lightMatrix = nullptr;
};

class RecordingGraphEngine : public common::RefCounted<IGraphEngine> {
 public:
  RecordingGraphEngine(int32_t screenWidth = 320, int32_t screenHeight = 240)
      : screenWidth_(screenWidth), screenHeight_(screenHeight) {}

  // ---- what was recorded
  // One line per call, e.g. "SetDepthTest 0", "Bind t3 stage 5 filter 1 clamp 1",
  // "Begin t3", "Clear ffffffff", "SetShader3D kind 1", "SetBlurFilter g0 w1 taps 3 h1 64x64",
  // "DrawStrip v2", "DrawIndexed v4 0 32".
  std::vector<std::string> calls;
  std::vector<RecordedShader3D> shaders;
  void Note(std::string line) { calls.push_back(std::move(line)); }
  // The calls from the first one that starts with `from` (all when empty).
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
  // Whether `expected` occurs in `calls` in this order (other calls may lie between).
  bool HasInOrder(const std::vector<std::string>& expected) const;
  int32_t Count(const std::string& prefix) const;

  // ---- switches
  bool anisotropy = true;
  uint32_t maxAnisotropy = 16;
  bool level3 = true;
  bool halfPixelOffset = false;
  bool refuseTargets = false;           // CreateTarget answers false
  int32_t refuseTargetAfter = -1;       // CreateTarget answers false from this many successes on
  bool refuseVertexBuffers = false;     // CreateVertexBuffer gives null
  bool refuseShader3D = false;          // SetShader3D answers false
  std::map<int32_t, bool> refuseStage;  // Bind on that stage answers false
  int32_t maxTextureSize = 8192;

  // ---- IGraphEngine
  void ReleaseDevice() override {}
  bool Initialize() override { return true; }
  bool IsInitialized() override { return true; }
  bool SetBackBufferSize(int32_t, int32_t) override { return true; }
  bool IsDeviceLost() override { return false; }
  bool ReleaseDeviceObjects() override { return true; }
  bool RestoreDeviceObjects() override { return true; }
  int32_t GetViewWidth() override { return screenWidth_; }
  int32_t GetViewHeight() override { return screenHeight_; }
  int32_t GetBackBufferWidth() override { return screenWidth_; }
  int32_t GetBackBufferHeight() override { return screenHeight_; }
  bool AddPlugin(IDXPlugin*) override { return true; }
  bool RemovePlugin(IDXPlugin*) override { return true; }
  bool IsAnyPluginDrawing() override { return false; }
  void DetachAllPlugins() override {}
  void ClearPlugins() override {}
  IIndexBuffer* CreateIndexBuffer() override;
  IRenderTexture* CreateRenderTexture() override;
  ITexture* CreateTexture() override;
  IVertexBuffer* CreateVertexBuffer() override;
  IViewport* CreateViewport() override;
  ITexture* GetSurfaceTexture(ISurface*, bool) override { return nullptr; }
  bool ClearColor(uint32_t argb) override;
  bool Clear(uint32_t argb, float depth) override;
  bool PreparePlugins() override { return true; }
  bool BeginBackBuffer() override { return true; }
  bool DrawPlugins() override { return true; }
  bool UnbindResources() override { return true; }
  bool Present() override { return true; }
  bool CaptureToSurface(ISurface*) override { return false; }
  bool IsRenderTextureFormatSupported(int32_t format) override {
    return format >= 1 && format <= 4;
  }
  int32_t GetMultisampleLevel() override { return 0; }
  bool IsMultisampleLevelSupported(int32_t level) override { return level >= 0 && level <= 4; }
  bool CheckRenderCapability() override { return level3; }
  bool IsFilterShaderAvailable() override { return true; }
  bool IsAnisotropicFilterSupported() override { return anisotropy; }
  uint32_t GetMaxAnisotropy() override { return maxAnisotropy; }
  bool NeedsHalfPixelOffset() override { return halfPixelOffset; }
  bool IsShadowMapAvailable() override { return true; }
  bool CheckZMapCapability() override { return true; }
  bool IsDepthOfFieldAvailable() override { return true; }
  bool IsSSAOAvailable() override { return level3; }
  void ResetRenderState() override { Note("ResetRenderState"); }
  bool SetSpriteShader(uint32_t, bool, int32_t, bool, uint32_t, uint32_t, uint32_t, bool, float,
                       float, float, float, float, float, int32_t, int32_t) override {
    Note("SetSpriteShader");
    return true;
  }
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
  bool SetBicubicFilter(uint32_t, uint32_t, int32_t, int32_t) override { return true; }
  bool ResetShaderState() override {
    Note("ResetShaderState");
    return true;
  }
  uint32_t GetVideoMemoryUsage() override { return 0; }
  bool SetMipmapColoring(bool) override { return true; }
  bool GetMipmapColoring() override { return false; }
  void CollectGarbage() override {}

  // The filter values of the last SSAO and depth-of-field set-ups.
  std::vector<float> lastSSAO, lastDOF;

  // Ids of the resources made so far, by kind.
  int32_t nextId = 1;
  int32_t targetsCreated = 0;

 private:
  int32_t screenWidth_, screenHeight_;
};

}  // namespace rendertest
