// The presenter: renderer options, the renderer's factory, the stretch objects and the present.
#include "host/surface_updater.h"

#include <algorithm>
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "host/bitmap_file.h"
#include "image/canvas_maker.h"
#include "platform/tool_window.h"
#include "render/graph_engine_gl.h"
#include "render/sprites/sprite_engine.h"

namespace tarn {

namespace {

// Doubles from 1 until the size fits: 800 gives 1024, 1024 stays 1024, and zero or a negative size
// gives 1. The loop stops at 1 << 30 because one more doubling would overflow int32_t.
int32_t PowerOfTwoAtLeast(int32_t size) {
  int32_t p = 1;
  while (p < size && p < (1 << 30)) p *= 2;
  return p;
}

// The picture's offset inside the client area along one axis (never negative).
int32_t CentredOffset(int32_t client, int32_t picture) {
  // The halving drops an odd pixel: 1000 and 801 give 99. A picture larger than the client area
  // starts at 0 and is cut off at the right or bottom.
  return std::max((client - picture) / 2, 0);
}

// The view fitted into the client area, keeping its aspect ratio.
void FitDisplay(int32_t viewW, int32_t viewH, int32_t clientW, int32_t clientH, int32_t& displayW,
                int32_t& displayH) {
  // Without a view there is no aspect ratio, and the divisions below would divide by zero.
  if (viewW < 1 || viewH < 1) {
    displayW = clientW;
    displayH = clientH;
    return;
  }
  // Tries the full client width first and falls back to the full client height when the result is
  // too tall. An 800 x 600 view in 1920 x 1080 would need height 1440, so it becomes 1440 x 1080;
  // in 1280 x 1024 it becomes 1280 x 960. The products are 64-bit so that large sizes cannot
  // overflow.
  const int64_t height = int64_t(viewH) * clientW / viewW;
  if (height > clientH) {
    displayW = int32_t(int64_t(viewW) * clientH / viewH);
    displayH = clientH;
  } else {
    displayW = clientW;
    displayH = int32_t(height);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDXOption

bool CDXOption::SetOption(uint32_t index, uint32_t value) {
  uint32_t* slot = index == 0 ? &option0 : index == 1 ? &option1 : nullptr;
  if (slot == nullptr) return false;
  // An unchanged value returns early, which spares a needless release and restore of the device
  // objects.
  if (*slot == value) return true;
  *slot = value;
  // The slot is written before the rebuild, so the renderer, which was given this object at
  // creation, can read the new value while it restores. Without a presenter the value is just
  // stored.
  return presenter_ == nullptr || presenter_->RebuildDevice();
}

bool CDXOption::GetOption(uint32_t index, uint32_t* value) {
  if (index > 1 || value == nullptr) return false;
  *value = index == 0 ? option0 : option1;
  return true;
}

// ---------------------------------------------------------------------------------------------
// CGraphEngineFactory

CGraphEngineFactory::CGraphEngineFactory() : creator(graphengined3d11::CreateGraphEngine) {}

CGraphEngineFactory::~CGraphEngineFactory() {
  Drop();
}

// The renderer is created on the first successful call and kept. While it is held, later calls
// return it and ignore their size, window and debug arguments.
IGraphEngine* CGraphEngineFactory::GetGraphEngine(platform::HWND hwnd, void* instance,
                                                  int32_t viewWidth, int32_t viewHeight,
                                                  int32_t clientWidth, int32_t clientHeight,
                                                  bool debug, IDXOption* options) {
  if (graphEngine_ == nullptr) {
    if (!creator) return nullptr;
    graphEngine_ = common::AdoptRef(
        creator(viewWidth, viewHeight, clientWidth, clientHeight, hwnd, instance, options, debug));
    if (graphEngine_ == nullptr) return nullptr;
  }
  // The copy adds a reference and Detach hands it to the caller, who must adopt or release it, as
  // PrepareTarget does. The factory's own reference stays in place.
  return common::Ref<IGraphEngine>(graphEngine_).Detach();
}

void CGraphEngineFactory::ForgetRendererState() {
  // The cast gives null both when there is no renderer and when `creator` made one of another
  // class; in either case nothing is done.
  if (auto* engine = dynamic_cast<graphengined3d11::CGraphEngine*>(graphEngine_.get()))
    engine->ForgetStateCache();
}

void CGraphEngineFactory::Drop() {
  if (graphEngine_ == nullptr) return;
  // Plugins are detached while the renderer is certain to be alive. The reset then gives up the
  // factory's reference alone; d3d_ may hold another, which is why ~CSurfaceUpdater clears d3d_
  // first.
  graphEngine_->DetachAllPlugins();
  graphEngine_.reset();
}

// ---------------------------------------------------------------------------------------------
// CSurfaceD3DUpdater

CSurfaceD3DUpdater::~CSurfaceD3DUpdater() {
  Clear();
}

void CSurfaceD3DUpdater::Clear() {
  // The objects made by the renderer are released before the reference to the renderer itself.
  quad.reset();
  viewport.reset();
  renderTexture.reset();
  engine.reset();
  viewWidth = viewHeight = 0;
  textureWidth = textureHeight = 0;
  clientWidth = clientHeight = 0;
  displayWidth = displayHeight = 0;
  scaled = false;
  needTexture = false;
}

// Starts from an empty state and fills it step by step. A failure part-way leaves the earlier
// steps in place; PrepareTarget then sets failed_, so Present does not draw with them.
bool CSurfaceD3DUpdater::SetUp(int32_t viewW, int32_t viewH, bool needTex, int32_t clientW,
                               int32_t clientH, IGraphEngine* renderer, uint32_t mode) {
  Clear();
  if (renderer == nullptr) return false;
  engine = common::RetainRef(renderer);
  viewWidth = viewW;
  viewHeight = viewH;
  // The texture is rounded up to powers of two and the view takes its top-left part: 800 x 600
  // lives in a 1024 x 1024 texture. The viewport below and the texture coordinates in FillQuad
  // both rely on that placement.
  textureWidth = PowerOfTwoAtLeast(viewW);
  textureHeight = PowerOfTwoAtLeast(viewH);
  clientWidth = clientW;
  clientHeight = clientH;
  FitDisplay(viewW, viewH, clientW, clientH, displayWidth, displayHeight);
  // The client area can differ from the view without scaling: 800 x 600 in a 1000 x 600 client
  // fits at its own size and is merely centred, 100 pixels from the left.
  scaled = displayWidth != viewW || displayHeight != viewH;
  needTexture = needTex;

  if (needTex) {
    renderTexture = common::AdoptRef(engine->CreateRenderTexture());
    if (renderTexture == nullptr) return false;
    if (!renderTexture->CreateTarget(textureWidth, textureHeight, 1, kRenderTextureRGBA8, 0,
                                     false)) {
      return usernotice::ShowError(
          FormatToString(ENGINE_TEXT("レンダリングターゲットの作成に失敗しました\n(%d x %d)"),
                         textureWidth, textureHeight));
    }
    viewport = common::AdoptRef(engine->CreateViewport());
    if (viewport == nullptr) return false;
    viewport->Set(0, 0, viewW, viewH, 0.0f, 1.0f);
  }

  quad = common::AdoptRef(engine->CreateVertexBuffer());
  if (quad == nullptr) return false;
  // The order and sizes of these elements must match QuadVertex, because FillQuad copies its array
  // into the buffer as raw bytes.
  static constexpr uint32_t kKinds[] = {kElementPosition4, kElementColor0, kElementTexCoord0};
  const bool created = quad->Create(4, kKinds, 3, false);
  const bool filled = created && FillQuad();
  presentMode = mode;
  return created && filled;
}

bool CSurfaceD3DUpdater::FillQuad() {
  if (quad == nullptr || engine == nullptr) return false;
  float x0 = float(CentredOffset(clientWidth, displayWidth));
  float y0 = float(CentredOffset(clientHeight, displayHeight));
  // The right and bottom edges are computed from x0 and y0, so this moves the whole quad by half a
  // pixel and keeps its size.
  if (engine->NeedsHalfPixelOffset()) {
    x0 -= 0.5f;
    y0 -= 0.5f;
  }
  const float w = float(scaled ? displayWidth : viewWidth);
  const float h = float(scaled ? displayHeight : viewHeight);
  // The share of the texture the view covers: 800 / 1024 = 0.78125 and 600 / 1024 = 0.5859375.
  // Going up to 1.0 would show the unused rest of the texture.
  const float u1 = textureWidth > 0 ? float(viewWidth) / float(textureWidth) : 0.0f;
  const float v1 = textureHeight > 0 ? float(viewHeight) / float(textureHeight) : 0.0f;

  // Triangle-strip order: top-left, top-right, bottom-left, bottom-right.
  const QuadVertex vertices[4] = {
      {x0, y0, 0.5f, 1.0f, {255, 255, 255, 255}, 0.0f, 0.0f},
      {x0 + w, y0, 0.5f, 1.0f, {255, 255, 255, 255}, u1, 0.0f},
      {x0, y0 + h, 0.5f, 1.0f, {255, 255, 255, 255}, 0.0f, v1},
      {x0 + w, y0 + h, 0.5f, 1.0f, {255, 255, 255, 255}, u1, v1},
  };
  void* memory = quad->Lock();
  if (memory == nullptr) return false;
  std::memcpy(memory, vertices, sizeof(vertices));
  return quad->Unlock();
}

// ---------------------------------------------------------------------------------------------
// CSurfaceUpdater

CSurfaceUpdater::CSurfaceUpdater() : dxOption_(this) {
  // A tool window draws on its own GL context; the renderer's cached binds then name nothing
  // of the game's context for sure, so they are made again.
  platform::SetToolWindowAfterDrawHook([this] { factory_.ForgetRendererState(); });
}

CSurfaceUpdater::~CSurfaceUpdater() {
  // The hook captured `this`, so it must be gone before the members are destroyed; a tool window
  // drawing later would otherwise call into a dead object.
  platform::SetToolWindowAfterDrawHook(nullptr);
  // The render objects go before the renderer they came from.
  d3d_.Clear();
  factory_.Drop();
}

int32_t CSurfaceUpdater::GetDisplayWidth() const {
  return IsMappedThroughDisplay() ? d3d_.displayWidth : viewWidth_;
}

int32_t CSurfaceUpdater::GetDisplayHeight() const {
  return IsMappedThroughDisplay() ? d3d_.displayHeight : viewHeight_;
}

// Undoes the centring, then the stretch. With an 800 x 600 view shown as 1440 x 1080 in a 1920 x
// 1080 client, the offset is 240, so client (960, 540) becomes 720 * 800 / 1440 = 400 and 540 *
// 600 / 1080 = 300. Points on the border give false and leave the outputs alone.
bool CSurfaceUpdater::ClientToView(int32_t x, int32_t y, int32_t* vx, int32_t* vy) const {
  if (vx == nullptr || vy == nullptr) return false;
  if (IsMappedThroughDisplay()) {
    const int32_t px = x - CentredOffset(d3d_.clientWidth, d3d_.displayWidth);
    const int32_t py = y - CentredOffset(d3d_.clientHeight, d3d_.displayHeight);
    // Passing this test also proves that both display sizes are at least 1, so the divisions below
    // cannot divide by zero.
    if (px < 0 || py < 0 || px >= d3d_.displayWidth || py >= d3d_.displayHeight) return false;
    *vx = int32_t(int64_t(px) * d3d_.viewWidth / d3d_.displayWidth);
    *vy = int32_t(int64_t(py) * d3d_.viewHeight / d3d_.displayHeight);
    return true;
  }
  const int32_t px = x - CentredOffset(clientWidth_, viewWidth_);
  const int32_t py = y - CentredOffset(clientHeight_, viewHeight_);
  if (px < 0 || py < 0 || px >= viewWidth_ || py >= viewHeight_) return false;
  *vx = px;
  *vy = py;
  return true;
}

// The reverse of ClientToView: with the same sizes, view x 400 becomes 400 * 1440 / 800 + 240 =
// 960. Both directions round down, so a round trip on a shrunken picture need not return the same
// pixel.
bool CSurfaceUpdater::ViewToClient(int32_t vx, int32_t vy, int32_t* x, int32_t* y) const {
  if (x == nullptr || y == nullptr) return false;
  int32_t cx = 0;
  int32_t cy = 0;
  int32_t clientW = clientWidth_;
  int32_t clientH = clientHeight_;
  if (IsMappedThroughDisplay()) {
    if (d3d_.viewWidth < 1 || d3d_.viewHeight < 1) return false;
    clientW = d3d_.clientWidth;
    clientH = d3d_.clientHeight;
    cx = int32_t(int64_t(vx) * d3d_.displayWidth / d3d_.viewWidth) +
         CentredOffset(clientW, d3d_.displayWidth);
    cy = int32_t(int64_t(vy) * d3d_.displayHeight / d3d_.viewHeight) +
         CentredOffset(clientH, d3d_.displayHeight);
  } else {
    cx = vx + CentredOffset(clientW, viewWidth_);
    cy = vy + CentredOffset(clientH, viewHeight_);
  }
  // The limit is the client area and not the picture, so a view point outside the view is accepted
  // while it falls on the border: x -100 gives -180 + 240 = 60.
  if (cx < 0 || cy < 0 || cx >= clientW || cy >= clientH) return false;
  *x = cx;
  *y = cy;
  return true;
}

bool CSurfaceUpdater::RebuildDevice() {
  // Present returns early while this is set, so no frame is drawn with the device objects gone.
  // d3d_ is cleared first because its texture and quad belong to the device; the zeroed sizes make
  // the next PrepareTarget set it up again.
  rebuilding_ = true;
  d3d_.Clear();
  IGraphEngine* engine = factory_.Get();
  if (engine != nullptr && engine->IsInitialized()) {
    // A failed release leaves `rebuilding_` set: nothing is presented until a switch succeeds.
    if (!engine->ReleaseDeviceObjects()) return false;
    if (!engine->RestoreDeviceObjects()) {
      // Unlike after a failed release, presenting is allowed again here.
      rebuilding_ = false;
      return usernotice::ShowError(ENGINE_TEXT("Direct3Dの再構築に失敗しました"));
    }
  }
  rebuilding_ = false;
  return true;
}

bool CSurfaceUpdater::PrepareTarget(platform::HWND hwnd, void* instance, uint32_t presentMode,
                                    bool debugFlag) {
  // Set once SetUp has failed, so that its error notice does not come back with every frame.
  if (failed_) return false;
  IGraphEngine* current = factory_.Get();
  const bool deviceCreated = current != nullptr && current->IsInitialized();
  const bool drawing = current != nullptr && current->IsAnyPluginDrawing();
  const bool sameSize = clientWidth_ == viewWidth_ && clientHeight_ == viewHeight_;
  // With equal sizes, option1 at 0 and no renderer in use there is nothing to prepare, and no
  // renderer is created. Different sizes or a non-zero option1 go on and create one even when no
  // plugin draws.
  if (sameSize && (current == nullptr || (!deviceCreated && !drawing)) && dxOption_.option1 == 0) {
    return true;
  }

  // Both flags were read before Initialize below. The call that first initialises the device
  // therefore sets up without a texture; the next one sees a different needTexture and sets up
  // again with it.
  const bool needTexture = deviceCreated && drawing && !sameSize;
  // Compares the inputs SetUp built its objects from, so a change of size or present mode rebuilds
  // them and an ordinary frame does not. A new SetUp input belongs in this test too.
  if (d3d_.IsSetUp() && d3d_.needTexture == needTexture && d3d_.viewWidth == viewWidth_ &&
      d3d_.viewHeight == viewHeight_ && d3d_.clientWidth == clientWidth_ &&
      d3d_.clientHeight == clientHeight_ && d3d_.presentMode == presentMode) {
    return true;
  }

  auto engine = common::AdoptRef(factory_.GetGraphEngine(
      hwnd, instance, viewWidth_, viewHeight_, clientWidth_, clientHeight_, debugFlag, &dxOption_));
  if (engine == nullptr) return false;
  // Must succeed before SetUp, which creates device objects. A failure here does not set failed_,
  // so the next Present tries again.
  bool ok = engine->Initialize();
  if (ok && !d3d_.SetUp(viewWidth_, viewHeight_, needTexture, clientWidth_, clientHeight_,
                        engine.get(), presentMode)) {
    failed_ = true;
    ok = false;
  }
  return ok;
}

bool CSurfaceUpdater::Present(platform::HWND hwnd, void* instance, uint32_t presentMode,
                              bool debugFlag) {
  // Nothing to show counts as success, so callers see false for real drawing or device failures.
  if (rebuilding_ || viewWidth_ < 1 || viewHeight_ < 1) return true;

  IGraphEngine* engine = factory_.Get();
  if (!failed_ && engine != nullptr && engine->IsDeviceLost()) {
    if (!engine->ReleaseDeviceObjects() || !engine->RestoreDeviceObjects()) return false;
    // The reset lost what was written into the quad.
    if (d3d_.quad != nullptr && d3d_.quad->GetCount() > 0) d3d_.FillQuad();
  }

  // The result is not needed: the state read back below decides whether to draw. The renderer is
  // fetched again because this call may just have created it.
  PrepareTarget(hwnd, instance, presentMode, debugFlag);

  engine = factory_.Get();
  if (failed_ || engine == nullptr || !engine->IsInitialized() || !engine->IsAnyPluginDrawing()) {
    return true;
  }
  // Whenever the client area differs from the view the picture goes through the render texture,
  // so that it sits where ClientToView expects it: centred, stretched only when `scaled`.
  if (d3d_.renderTexture != nullptr && d3d_.engine == engine) return PresentThroughTexture(engine);
  // Reached when the sizes match, or while the texture has not been set up yet.
  return PresentDirect(engine);
}

bool CSurfaceUpdater::PresentDirect(IGraphEngine* engine) {
  if (!engine->PreparePlugins()) return false;
  engine->ResetRenderState();
  if (!engine->BeginBackBuffer()) return false;
  // A plugin failure does not end the frame early: resources are still unbound and the back buffer
  // is still presented before false is returned.
  const bool drawn = engine->DrawPlugins();
  engine->UnbindResources();
  const bool presented = engine->Present();
  return drawn && presented;
}

// Draws in two passes: the plugins draw at view size into the texture, then the quad puts that
// texture on the back buffer at its centred, possibly stretched place.
bool CSurfaceUpdater::PresentThroughTexture(IGraphEngine* engine) {
  IRenderTexture* texture = d3d_.renderTexture.get();
  IViewport* viewport = d3d_.viewport.get();
  if (viewport == nullptr || d3d_.quad == nullptr) return false;

  if (!engine->PreparePlugins()) return false;
  engine->ResetRenderState();
  if (!engine->BeginBackBuffer()) return false;
  // Clears the back buffer before the texture becomes the target, so the border around the picture
  // holds no remains of earlier frames.
  if (!engine->ClearColor(0)) return false;
  if (!texture->Begin()) return false;
  if (!viewport->Apply()) {
    texture->End();
    return false;
  }
  if (!engine->DrawPlugins()) {
    // Undoes the viewport and the target in reverse order, then presents the cleared back buffer
    // so the frame is still finished.
    viewport->Restore();
    texture->End();
    engine->UnbindResources();
    engine->Present();
    return false;
  }
  viewport->Restore();
  if (!texture->End()) return false;

  // A local copy, because the fallback from 1 to 0 must not reach d3d_.presentMode; PrepareTarget
  // would see a mode change and set everything up again on the next frame.
  uint32_t mode = d3d_.presentMode;
  bool shaderApplied = false;
  if (mode == 1) {
    if (engine->IsFilterShaderAvailable()) {
      if (!engine->SetBicubicFilter(uint32_t(d3d_.viewWidth), uint32_t(d3d_.viewHeight),
                                    d3d_.textureWidth, d3d_.textureHeight)) {
        return false;
      }
      shaderApplied = true;
    } else {
      mode = 0;
    }
  }
  if (!shaderApplied &&
      !engine->SetTransformedSpriteShader(true, false, false, false, true, 0xFFFFFFFFu)) {
    return false;
  }
  // The plugins may have left blending or depth states behind; the quad has to replace what is
  // under it, whatever its depth.
  if (!engine->SetBlendKind(kBlendOpaque) || !engine->SetDepthTest(false) ||
      !engine->SetDepthWrite(false)) {
    return false;
  }
  if (mode == 0 && !texture->Bind(0, kFilterLinear, 0, true)) return false;
  // Point sampling gives the bicubic shader unblended texels, since it does the filtering itself;
  // mode 0 leaves the smoothing to the linear sampler.
  if (mode == 1 && !texture->Bind(0, kFilterPoint, 0, true)) return false;
  if (!d3d_.quad->Bind() || !d3d_.quad->DrawTriangleStrip()) return false;
  if (mode == 1) engine->ResetShaderState();
  if (!engine->UnbindResources()) return false;
  return engine->Present();
}

// The surface has the view's size, so the picture file does not depend on how far the window
// stretches the view. The file is written after a successful capture, so a failed one leaves an
// existing file alone.
bool CSurfaceUpdater::CaptureToBitmapFile(const std::string& path) {
  IGraphEngine* engine = factory_.Get();
  if (engine == nullptr) return false;
  common::Ref<ISurface> surface;
  {
    const auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
    if (maker == nullptr) return false;
    surface = common::AdoptRef(maker->CreateSurface(viewWidth_, viewHeight_, 32));
  }
  if (surface == nullptr) return false;
  return CaptureView(engine, surface.get()) && WriteBitmapFile(path, surface.get());
}

bool CaptureView(IGraphEngine* engine, ISurface* target) {
  // An existing sprite engine takes precedence, and `engine` is then not used and may be null.
  if (pirrow::GetSpriteEngine() != nullptr) return pirrow::CaptureScreen(target);
  return engine != nullptr && engine->CaptureToSurface(target);
}

}  // namespace tarn
