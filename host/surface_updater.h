// The presenter of the game window: it owns the renderer (through its factory) and puts the
// rendered view on the window every frame, directly when the client area has the view size, else
// drawn into a view-sized render texture and stretched onto the back buffer, centred, with black
// borders. It also maps mouse positions between client and view coordinates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ref.h"
#include "platform/win_types.h"
#include "render/graph_engine.h"

namespace tarn {

class CSurfaceUpdater;

// The renderer options (anti-alias level, vertical sync); a changed value rebuilds the device.
class CDXOption : public IDXOption {
 public:
  explicit CDXOption(CSurfaceUpdater* presenter = nullptr) : presenter_(presenter) {}

  // Index 0 or 1. An unchanged value is true at once; a changed one is stored and the result is
  // the device rebuild's.
  bool SetOption(uint32_t index, uint32_t value) override;
  bool GetOption(uint32_t index, uint32_t* value) override;

  uint32_t option0 = 0;
  uint32_t option1 = 0;

 private:
  CSurfaceUpdater* presenter_;
};

// Makes the one renderer of the process on first request and keeps a reference to it.
class CGraphEngineFactory {
 public:
  // (view width, view height, back-buffer width, back-buffer height, window, instance, options,
  // debug) -> a new renderer with one reference, or null.
  using Creator = std::function<IGraphEngine*(int32_t, int32_t, int32_t, int32_t, platform::HWND,
                                              void*, IDXOption*, bool)>;

  CGraphEngineFactory();
  virtual ~CGraphEngineFactory();
  CGraphEngineFactory(const CGraphEngineFactory&) = delete;
  CGraphEngineFactory& operator=(const CGraphEngineFactory&) = delete;

  // Creates the renderer on the first call; every call adds a reference for the caller (who
  // releases it). Null when the renderer cannot be made.
  IGraphEngine* GetGraphEngine(platform::HWND hwnd, void* instance, int32_t viewWidth,
                               int32_t viewHeight, int32_t clientWidth, int32_t clientHeight,
                               bool debug, IDXOption* options);
  // The renderer when it exists, without a reference.
  IGraphEngine* Get() const { return graphEngine_.get(); }
  // Detaches every plug-in and lets go of the renderer (the destructor and the shutdown).
  void Drop();
  // The renderer binds everything again at its next use: another GL context (a tool window's)
  // drew in between.
  void ForgetRendererState();

  // Replaceable for tests; defaults to the real renderer.
  Creator creator;

 private:
  common::Ref<IGraphEngine> graphEngine_;
};

// The render objects of the stretched present: the render texture the plug-ins draw into, its
// viewport, and the quad that puts it on the back buffer.
class CSurfaceD3DUpdater {
 public:
  // The quad's vertex: position (x, y in back-buffer pixels, z, rhw), colour, texture coordinate.
  struct QuadVertex {
    float x, y, z, rhw;
    uint8_t color[4];
    float u, v;
  };
  static_assert(sizeof(QuadVertex) == 28);

  CSurfaceD3DUpdater() = default;
  virtual ~CSurfaceD3DUpdater();
  CSurfaceD3DUpdater(const CSurfaceD3DUpdater&) = delete;
  CSurfaceD3DUpdater& operator=(const CSurfaceD3DUpdater&) = delete;

  // Keeps a reference to the renderer and makes the render objects for these sizes. A render
  // texture is made only when `needTexture`; its failure shows a notice.
  bool SetUp(int32_t viewWidth, int32_t viewHeight, bool needTexture, int32_t clientWidth,
             int32_t clientHeight, IGraphEngine* engine, uint32_t presentMode);
  // Releases every render object and the renderer and zeroes the sizes.
  void Clear();
  // Writes the four vertices of the quad; false without a quad or when it cannot be locked.
  bool FillQuad();

  bool IsSetUp() const { return engine != nullptr; }

  common::Ref<IGraphEngine> engine;
  common::Ref<IRenderTexture> renderTexture;
  common::Ref<IViewport> viewport;
  int32_t viewWidth = 0, viewHeight = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t displayWidth = 0, displayHeight = 0;
  common::Ref<IVertexBuffer> quad;
  bool scaled = false;
  uint32_t presentMode = 0;
  bool needTexture = false;
};

class CSurfaceUpdater {
 public:
  CSurfaceUpdater();
  virtual ~CSurfaceUpdater();
  CSurfaceUpdater(const CSurfaceUpdater&) = delete;
  CSurfaceUpdater& operator=(const CSurfaceUpdater&) = delete;

  // Puts the current frame on the window. True when there was nothing to do.
  bool Present(platform::HWND hwnd, void* instance, uint32_t presentMode, bool debugFlag);
  // A client position to the view; false outside the picture.
  bool ClientToView(int32_t x, int32_t y, int32_t* vx, int32_t* vy) const;
  // A view position to the client; false when it falls outside the client area.
  bool ViewToClient(int32_t vx, int32_t vy, int32_t* x, int32_t* y) const;
  // Drops the render objects and resets the renderer's device (an option changed).
  bool RebuildDevice();
  // Captures the view through the renderer's plug-ins and writes it as a BMP file.
  bool CaptureToBitmapFile(const std::string& path);

  void SetViewSize(int32_t width, int32_t height) {
    viewWidth_ = width;
    viewHeight_ = height;
  }
  void SetClientSize(int32_t width, int32_t height) {
    clientWidth_ = width;
    clientHeight_ = height;
  }
  int32_t ViewWidth() const { return viewWidth_; }
  int32_t ViewHeight() const { return viewHeight_; }
  int32_t ClientWidth() const { return clientWidth_; }
  int32_t ClientHeight() const { return clientHeight_; }
  // The size of the picture on the window (the view fitted into the client area).
  int32_t GetDisplayWidth() const;
  int32_t GetDisplayHeight() const;

  bool IsRebuilding() const { return rebuilding_; }
  void SetRebuilding(bool rebuilding) { rebuilding_ = rebuilding; }
  bool IsFailed() const { return failed_; }
  void ClearD3D() { d3d_.Clear(); }

  // The renderer when it exists, without a reference.
  IGraphEngine* GraphEngine() const { return factory_.Get(); }
  CGraphEngineFactory& Factory() { return factory_; }
  CDXOption* DXOption() { return &dxOption_; }
  const CSurfaceD3DUpdater& D3D() const { return d3d_; }

 private:
  bool PrepareTarget(platform::HWND hwnd, void* instance, uint32_t presentMode, bool debugFlag);
  bool PresentDirect(IGraphEngine* engine);
  bool PresentThroughTexture(IGraphEngine* engine);
  bool IsMappedThroughDisplay() const { return d3d_.IsSetUp() && !failed_; }

  CSurfaceD3DUpdater d3d_;
  CGraphEngineFactory factory_;
  CDXOption dxOption_;
  bool failed_ = false;
  bool rebuilding_ = false;
  int32_t viewWidth_ = 0, viewHeight_ = 0;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
};

// The picture on the screen into the view-sized target, the one way the host reads the screen
// back (screenshots, the script's capture). Through the sprite engine when there is one, which
// builds its frame first: after a presented frame the view is already drawn, and a plain capture
// of the renderer's plug-ins would find nothing to draw.
bool CaptureView(IGraphEngine* engine, ISurface* target);

}  // namespace tarn
