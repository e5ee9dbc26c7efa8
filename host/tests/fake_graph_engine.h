// A renderer stand-in for the presenter's tests: every call the presenter makes is written to one
// log in order, each answer can be set to fail, and the resources it hands out (render texture,
// viewport, vertex buffer) log into the same list. The vertex buffer keeps what was written to it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "foundation/ref.h"
#include "render/graph_engine.h"

namespace hosttest {

// The engine and every resource it creates hold a reference to the same CallLog, so calls on
// different objects land in one list in the order they really happened. The log must therefore
// outlive all of them.
struct CallLog {
  std::vector<std::string> calls;
  std::set<std::string> failing;  // operation names that answer false (or null)

  // The entry is recorded before the answer is looked up, so a call that is set to fail still
  // shows in the log. The lookup uses the bare name: with "rt.CreateTarget" in failing, a call
  // logged as "rt.CreateTarget(640,480,1,2)" answers false whatever its arguments are.
  bool Call(const std::string& entry, const std::string& name) {
    calls.push_back(entry);
    return failing.count(name) == 0;
  }
  bool Call(const std::string& name) { return Call(name, name); }
};

// Common base of the fakes. It supplies the reference counting and puts a per-object prefix before
// each operation, so "Bind" becomes "rt.Bind" on the render texture and "quad.Bind" on the vertex
// buffer. To make one fail, a test must name it with its prefix.
template <class Interface>
class LoggedObject : public common::RefCounted<Interface> {
 public:
  explicit LoggedObject(CallLog& log, std::string prefix) : log_(log), prefix_(std::move(prefix)) {}

 protected:
  bool Log(const std::string& op) { return log_.Call(prefix_ + op); }
  // Arguments go into the logged entry only; the name checked against failing is prefix and
  // operation without them.
  bool Log(const std::string& op, const std::string& args) {
    return log_.Call(prefix_ + op + args, prefix_ + op);
  }
  CallLog& log_;
  std::string prefix_;
};

class FakeRenderTexture : public LoggedObject<IRenderTexture> {
 public:
  using LoggedObject::LoggedObject;
  bool Create(ISurface*, bool) override { return false; }
  void Free() override {}
  // There is no separate created flag: a texture counts as created once a successful CreateTarget
  // has stored a width above zero.
  bool IsCreated() override { return width > 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return true; }
  int32_t GetWidth() override { return width; }
  int32_t GetHeight() override { return height; }
  int32_t GetSurfaceWidth() override { return width; }
  int32_t GetSurfaceHeight() override { return height; }
  bool Bind(int32_t stage, int32_t filter, uint32_t unused, bool clamp) override {
    return Log("Bind", FormatToString("(%d,%d,%u,%d)", stage, filter, unused, int(clamp)));
  }
  // A failing call leaves the old width and height in place, so IsCreated keeps its earlier
  // answer. The arguments ms and keep do not appear in the log entry.
  bool CreateTarget(int32_t w, int32_t h, uint32_t levels, int32_t format, int32_t ms,
                    bool keep) override {
    if (!Log("CreateTarget", FormatToString("(%d,%d,%u,%d)", w, h, levels, format))) return false;
    width = w;
    height = h;
    return true;
  }
  bool Begin() override { return Log("Begin"); }
  bool End() override { return Log("End"); }
  // Answers true without an entry, so a test cannot see this call in the log.
  bool Unbind(int32_t) override { return true; }
  bool CopyToSurface(ISurface*) override { return false; }
  int32_t width = 0, height = 0;
};

class FakeViewport : public LoggedObject<IViewport> {
 public:
  using LoggedObject::LoggedObject;
  bool Apply() override { return Log("Apply"); }
  bool Restore() override { return Log("Restore"); }
  int32_t GetX() override { return x; }
  int32_t GetY() override { return y; }
  int32_t GetWidth() override { return w; }
  int32_t GetHeight() override { return h; }
  float GetMinZ() override { return minZ; }
  float GetMaxZ() override { return maxZ; }
  // Set returns nothing, so the answer from Log is dropped and the values are stored even when
  // "vp.Set" is listed as failing. The getters then report them.
  void Set(int32_t x_, int32_t y_, int32_t w_, int32_t h_, float min_, float max_) override {
    Log("Set", FormatToString("(%d,%d,%d,%d,%g,%g)", x_, y_, w_, h_, min_, max_));
    x = x_, y = y_, w = w_, h = h_, minZ = min_, maxZ = max_;
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  float minZ = 0, maxZ = 0;
};

class FakeVertexBuffer : public LoggedObject<IVertexBuffer> {
 public:
  using LoggedObject::LoggedObject;
  // Logs the vertex count and the list of kinds, then sizes the byte store from them. For n = 4
  // and kinds 0, 4, 1 the entry is "quad.Create(4,[0,4,1])", the stride is 16 + 4 + 8 = 28 and the
  // store holds 112 bytes. A failing call changes nothing.
  bool Create(int32_t n, const uint32_t* kinds, int32_t kindCount, bool) override {
    std::string k;
    // The comma is written before every kind but the first, so the list has no trailing separator.
    for (int32_t i = 0; i < kindCount; ++i) k += FormatToString(i ? ",%u" : "%u", kinds[i]);
    if (!Log("Create", FormatToString("(%d,[%s])", n, k))) return false;
    count = n;
    stride = 0;
    // Kind 0 takes 16 bytes, kind 4 takes 4 and every other kind takes 8. FloatAt and Write depend
    // on this sum matching the layout of the vertices the caller passes.
    for (int32_t i = 0; i < kindCount; ++i) stride += kinds[i] == 0 ? 16 : kinds[i] == 4 ? 4 : 8;
    // Creating again discards the earlier contents: all bytes start at zero.
    bytes.assign(size_t(count * stride), 0);
    return true;
  }
  bool CreateWithData(int32_t, const uint32_t*, int32_t, const void*) override { return false; }
  void Free() override {}
  bool IsCreated() override { return count > 0; }
  // Hands out the store itself, so what the caller writes through the pointer is at once visible
  // to FloatAt. A later Create may move the store and leave the pointer invalid.
  void* Lock() override { return Log("Lock") ? bytes.data() : nullptr; }
  // The write is counted before the answer is given, so HasData turns true even if "quad.Unlock"
  // is set to fail.
  bool Unlock() override {
    ++writes;
    return Log("Unlock");
  }
  // The call is logged first, so a count outside 0 to count is still on record when it is refused.
  // Vertices are copied to the start of the store, and those past n keep their old bytes. With n =
  // 0 nothing is copied, but the call succeeds and counts as a write.
  bool Write(const void* vertices, int32_t n) override {
    if (!Log("Write") || n < 0 || n > count) return false;
    if (n > 0) std::memcpy(bytes.data(), vertices, size_t(n * stride));
    ++writes;
    return true;
  }
  int32_t GetCount() override { return count; }
  bool Bind() override { return Log("Bind"); }
  bool DrawTriangles(int32_t, int32_t) override { return false; }
  bool DrawIndexedTriangles(int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
  bool DrawTriangleStrip() override { return Log("DrawTriangleStrip"); }
  bool DrawLineList() override { return false; }
  // True after the first Unlock or successful Write; Create alone only provides zeroed bytes.
  bool HasData() override { return writes > 0; }

  // Vertex i's float at byte offset `at` within the vertex.
  float FloatAt(int i, int at) const {
    float f;
    // Copied rather than read through a cast pointer, because the store is plain bytes. With a
    // stride of 28, vertex 2 at offset 16 is read from byte 72. Nothing checks the range, so i
    // must be below count and at + 4 must not pass the stride.
    std::memcpy(&f, bytes.data() + i * stride + at, 4);
    return f;
  }
  int32_t count = 0, stride = 0, writes = 0;
  std::vector<uint8_t> bytes;
};

class FakeGraphEngine : public LoggedObject<IGraphEngine> {
 public:
  // The empty prefix leaves the engine's own operations under their plain names, such as
  // "Present", while its resources use "rt.", "quad." and "vp.".
  explicit FakeGraphEngine(CallLog& log) : LoggedObject(log, "") {}
  // Lets a test see when the last reference has gone. The flag belongs to the test and must still
  // exist at that moment.
  ~FakeGraphEngine() override {
    if (destroyed) *destroyed = true;
  }

  void ReleaseDevice() override {}
  bool Initialize() override {
    if (!Log("Initialize")) return false;
    initialized = true;
    return true;
  }
  bool IsInitialized() override { return initialized; }
  bool SetBackBufferSize(int32_t, int32_t) override { return true; }
  bool IsDeviceLost() override { return deviceLost; }
  // Together with RestoreDeviceObjects this plays a device reset: release clears initialized, and
  // restore sets it again and clears deviceLost. If either is set to fail, both flags stay as they
  // were, so the presenter goes on seeing a lost or released device.
  bool ReleaseDeviceObjects() override {
    if (!Log("ReleaseDeviceObjects")) return false;
    initialized = false;
    return true;
  }
  bool RestoreDeviceObjects() override {
    if (!Log("RestoreDeviceObjects")) return false;
    initialized = true;
    deviceLost = false;
    return true;
  }
  int32_t GetViewWidth() override { return 0; }
  int32_t GetViewHeight() override { return 0; }
  int32_t GetBackBufferWidth() override { return 0; }
  int32_t GetBackBufferHeight() override { return 0; }
  bool AddPlugin(IDXPlugin*) override { return true; }
  bool RemovePlugin(IDXPlugin*) override { return true; }
  bool IsAnyPluginDrawing() override { return anyDrawing; }
  void DetachAllPlugins() override { Log("DetachAllPlugins"); }
  void ClearPlugins() override {}
  IIndexBuffer* CreateIndexBuffer() override { return nullptr; }
  // When creation is set to fail, renderTexture keeps pointing at the previous texture, if there
  // was one. On success it is replaced, so a test that needs the earlier texture must save its
  // pointer first. The other two resource creators work the same way.
  IRenderTexture* CreateRenderTexture() override {
    if (!Log("CreateRenderTexture")) return nullptr;
    renderTexture = new FakeRenderTexture(log_, "rt.");
    return renderTexture;
  }
  ITexture* CreateTexture() override { return nullptr; }
  IVertexBuffer* CreateVertexBuffer() override {
    if (!Log("CreateVertexBuffer")) return nullptr;
    vertexBuffer = new FakeVertexBuffer(log_, "quad.");
    return vertexBuffer;
  }
  IViewport* CreateViewport() override {
    if (!Log("CreateViewport")) return nullptr;
    viewport = new FakeViewport(log_, "vp.");
    return viewport;
  }
  ITexture* GetSurfaceTexture(ISurface*, bool) override { return nullptr; }
  // The colour is logged as eight hexadecimal digits with leading zeros, so 0xFF0000 appears as
  // "ClearColor(00FF0000)".
  bool ClearColor(uint32_t argb) override {
    return Log("ClearColor", FormatToString("(%08X)", argb));
  }
  bool Clear(uint32_t, float) override { return false; }
  bool PreparePlugins() override { return Log("PreparePlugins"); }
  bool BeginBackBuffer() override { return Log("BeginBackBuffer"); }
  bool DrawPlugins() override { return Log("DrawPlugins"); }
  bool UnbindResources() override { return Log("UnbindResources"); }
  bool Present() override { return Log("Present"); }
  // The capture hook runs only when the operation succeeds, and it is how a test puts pixels into
  // the destination. Without a hook the call still answers true and leaves the surface untouched.
  bool CaptureToSurface(ISurface* destination) override {
    if (!Log("CaptureToSurface")) return false;
    if (capture) capture(destination);
    return true;
  }
  bool IsRenderTextureFormatSupported(int32_t) override { return true; }
  int32_t GetMultisampleLevel() override { return 0; }
  bool IsMultisampleLevelSupported(int32_t) override { return true; }
  bool CheckRenderCapability() override { return true; }
  bool IsFilterShaderAvailable() override { return filterShader; }
  bool IsAnisotropicFilterSupported() override { return true; }
  uint32_t GetMaxAnisotropy() override { return 16; }
  bool NeedsHalfPixelOffset() override { return halfPixel; }
  bool IsShadowMapAvailable() override { return true; }
  bool CheckZMapCapability() override { return true; }
  bool IsDepthOfFieldAvailable() override { return true; }
  bool IsSSAOAvailable() override { return true; }
  void ResetRenderState() override { Log("ResetRenderState"); }
  // The entry leaves out the first argument and the six floats, so a test cannot check those
  // through the log. The two colours are padded to eight digits, but yuv is not: a value of 1 is
  // logged as "1".
  bool SetSpriteShader(uint32_t, bool projective, int32_t blendMode, bool textureAlpha,
                       uint32_t mulColor, uint32_t addColor, uint32_t yuv, bool clipper, float,
                       float, float, float, float, float, int32_t width, int32_t height) override {
    return Log(
        "SetSpriteShader",
        FormatToString("(%d,%d,%d,%08X,%08X,%X,%d,%d,%d)", int(projective), blendMode,
                       int(textureAlpha), mulColor, addColor, yuv, int(clipper), width, height));
  }
  bool SetTransformedSpriteShader(bool a, bool b, bool c, bool d, bool e, uint32_t color) override {
    return Log("SetTransformedSpriteShader", FormatToString("(%d,%d,%d,%d,%d,%08X)", int(a), int(b),
                                                            int(c), int(d), int(e), color));
  }
  bool SetBlendKind(int32_t kind) override {
    return Log("SetBlendKind", FormatToString("(%d)", kind));
  }
  bool SetAlphaTest(bool, int32_t) override { return true; }
  bool SetDepthTest(bool on) override {
    return Log("SetDepthTest", FormatToString("(%d)", int(on)));
  }
  bool SetDepthWrite(bool on) override {
    return Log("SetDepthWrite", FormatToString("(%d)", int(on)));
  }
  bool SetColorWrite(bool) override { return true; }
  bool SetCullMode(int32_t) override { return true; }
  // Only the name is logged here and in the blur, depth of field and SSAO filters below; their
  // arguments leave no trace.
  bool SetShader3D(const IRenderParam*, const IDrawParam*, const IShaderParam*) override {
    return Log("SetShader3D");
  }
  bool SetBlurFilter(bool, bool, int32_t, bool, int32_t, int32_t) override {
    return Log("SetBlurFilter");
  }
  bool SetDepthOfFieldFilter(float, float, float, float, float, float) override {
    return Log("SetDepthOfFieldFilter");
  }
  bool SetSSAOFilter(int32_t, int32_t, float, float, float, float, float, float, float, float,
                     float, int32_t, int32_t) override {
    return Log("SetSSAOFilter");
  }
  bool SetBicubicFilter(uint32_t a, uint32_t b, int32_t w, int32_t h) override {
    return Log("SetBicubicFilter", FormatToString("(%u,%u,%d,%d)", a, b, w, h));
  }
  bool ResetShaderState() override { return Log("ResetShaderState"); }
  uint32_t GetVideoMemoryUsage() override { return 0; }
  bool SetMipmapColoring(bool) override { return true; }
  bool GetMipmapColoring() override { return false; }
  void CollectGarbage() override {}

  // The fields from here to halfPixel are the state the presenter reads through the getters. Tests
  // set them directly, and reading them adds nothing to the log.
  bool initialized = false;
  bool deviceLost = false;
  bool anyDrawing = true;
  bool filterShader = true;
  bool halfPixel = false;
  bool* destroyed = nullptr;
  std::function<void(ISurface*)> capture;
  // The last resources handed out (owned by whoever holds them).
  FakeRenderTexture* renderTexture = nullptr;
  // These plain pointers hold no reference and are not cleared when a resource is freed, so they
  // may be followed only while someone still holds the object.
  FakeViewport* viewport = nullptr;
  FakeVertexBuffer* vertexBuffer = nullptr;
};

}  // namespace hosttest
