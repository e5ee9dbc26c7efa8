// The sprite engine: the one 2D drawing plug-in of the renderer. The parts engine fills its
// current sprite list each frame; the script builds the frame (PirrowSpriteEngine.DrawFrame) and
// the renderer draws it when the host updates the screen. Beside drawing it counts frames per
// second, limits the frame rate, skips frames on request, keeps a snapshot of the last built frame
// as the old picture of a screen transition, and renders frames into surfaces for captures.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ref.h"
#include "render/graph_engine.h"
#include "render/sprites/sprite.h"
#include "render/transitions/view_transition.h"

class IEncodeCG;
class IMainWindow2;
class IMemory;
class ITimer;

namespace pirrow {

class CClassicStageEngine;

// Frames per second over windows of at least one second.
class CFPS {
 public:
  virtual ~CFPS() = default;
  // The timer's time, or the engine clock when there is no timer.
  uint32_t GetTime();
  void CountFrame();

  ITimer* timer = nullptr;
  uint32_t frames = 0;
  uint32_t lastTime = 0;
  float framesPerSecond = 0.0f;
};

// The engine's face towards the renderer.
class CDXPlugin final : public common::RefCounted<IDXPlugin> {
 public:
  explicit CDXPlugin(CClassicStageEngine* owner) : owner_(owner) {}
  ~CDXPlugin() override;

  bool Prepare() override { return true; }
  bool Draw() override;
  bool Detach() override;
  bool IsDrawing() override { return true; }

  common::Ref<IGraphEngine> renderer;

 private:
  CClassicStageEngine* owner_;
};

// The current list and its snapshot, with a list renderer each.
class CSceneRenderer {
 public:
  CSceneRenderer() = default;
  virtual ~CSceneRenderer();
  CSceneRenderer(const CSceneRenderer&) = delete;
  CSceneRenderer& operator=(const CSceneRenderer&) = delete;

  bool Build(IGraphEngine* renderer, int32_t offsetX, int32_t offsetY, int32_t viewWidth,
             int32_t viewHeight);
  bool Draw(IGraphEngine* renderer);
  static bool PrepareSprites(const SpriteList& list, IGraphEngine* renderer);
  bool TakeSnapshot();
  void ClearSnapshot();
  void ClearSprites();
  // Drops the buffers, the transition and both lists; nothing is built afterwards.
  void Clear();

  bool built = false;
  CSpriteListRenderer currentRenderer;
  CSpriteListRenderer snapshotRenderer;
  common::Ref<IViewTransitionD3D9> transition;  // null after Clear
  SpriteList current;
  SpriteList snapshot;
};

// The sprite engine. Its state is its own: the parts engine, the script library and the host
// reach it through the methods below.
class CClassicStageEngine {
 public:
  // The frame limiter's window: frames counted since start (engine milliseconds), and the sleep
  // it adds to every frame (milliseconds).
  struct LimiterWindow {
    uint32_t frames = 0;
    uint32_t start = 0;
    uint32_t sleep = 0;
  };

  CClassicStageEngine() = default;
  virtual ~CClassicStageEngine();
  CClassicStageEngine(const CClassicStageEngine&) = delete;
  CClassicStageEngine& operator=(const CClassicStageEngine&) = delete;

  bool Init();
  bool CreateRenderObjects();

  // ---- collecting a frame (the parts engine) ----
  // Empties the current list (each entry's reference is released): a new frame's sprites follow.
  void BeginFrame();
  // Appends the sprite to the current list with a reference of its own; the list order is the
  // drawing order. False (nothing held) without a scene or for null.
  bool QueueSprite(CSprite* sprite) {
    if (scene_ == nullptr || sprite == nullptr) return false;
    scene_->current.push_back(common::RetainRef(sprite));
    return true;
  }
  // The sprites collected for the next frame (empty without a scene).
  const SpriteList& GetQueuedSprites() const;
  // Releases the drawables of the snapshot's sprites (see the free function).
  void ReleaseSpriteResources();
  void SetViewOffset(int32_t x, int32_t y) { viewOffsetX_ = x, viewOffsetY_ = y; }
  int32_t GetViewOffsetX() const { return viewOffsetX_; }
  int32_t GetViewOffsetY() const { return viewOffsetY_; }
  // The CG encoder of captures (null before Init).
  IEncodeCG* GetEncoder() const { return encoder_.get(); }
  // Puts another encoder in place and hands the held one (and its reference) to the caller.
  IEncodeCG* ExchangeEncoder(IEncodeCG* encoder);

  // ---- frames, pacing and transitions (the script library) ----
  bool DrawFrame();
  bool BuildView();
  bool DrawView();
  bool BeginTransition(int32_t type);
  bool UpdateTransition(float progress);
  // A transition frame the script moves on: it counts towards the limiter as a built frame
  // does, then the transition is updated.
  bool StepTransition(float progress);
  bool EndTransition();
  void WaitNextFrame();
  // One limiter step; returns the milliseconds it would sleep (and sleeps them).
  uint32_t LimitFrameRate();
  void SetKeepSnapshot(bool keep);
  bool GetKeepSnapshot() const { return keepSnapshot_; }
  void SetLimiterEnabled(bool enabled);
  bool GetLimiterEnabled() const { return limiterEnabled_; }
  void SetPauseWhileInactive(bool pause) { pauseWhileInactive_ = pause; }
  bool GetPauseWhileInactive() const { return pauseWhileInactive_; }
  void SetSkipMode(bool skip) { skipMode_ = skip; }
  bool GetSkipMode() const { return skipMode_; }
  void SetSkipAllowed(bool allowed) { skipAllowed_ = allowed; }
  bool GetSkipAllowed() const { return skipAllowed_; }
  void SetDrawSuspended(bool suspended) { drawSuspended_ = suspended; }
  bool GetDrawSuspended() const { return drawSuspended_; }
  void SetDrawForced(bool forced) { drawForced_ = forced; }
  bool GetDrawForced() const { return drawForced_; }
  float GetFPS() const { return fps_.framesPerSecond; }

  int32_t ViewWidth();
  int32_t ViewHeight();

  // ---- looking inside (tests and measurements) ----
  const CSceneRenderer* GetScene() const { return scene_; }
  CDXPlugin* GetPlugin() const { return plugin_.get(); }
  const CFPS& GetFrameCounter() const { return fps_; }
  // The clock of the frame counter (Init gives it the host's timer).
  void SetFrameTimer(ITimer* timer) { fps_.timer = timer; }
  const LimiterWindow& GetLimiterWindow() const { return limiter_; }
  // Starts the limiter from the given window.
  void SetLimiterWindow(const LimiterWindow& window) { limiter_ = window; }
  // Sleeps of the limiter and the pacing; tests replace it to run without waiting.
  void SetSleep(void (*sleep)(uint32_t ms)) { sleep_ = sleep; }

 private:
  friend class CDXPlugin;
  friend bool CaptureScreen(ISurface* target);

  void Sleep(uint32_t ms);
  uint32_t Now();

  IMainWindow2* mainWindow_ = nullptr;
  common::Ref<IEncodeCG> encoder_;
  ITimer* timer_ = nullptr;
  int32_t viewOffsetX_ = 0, viewOffsetY_ = 0;
  CSceneRenderer* scene_ = nullptr;
  bool keepSnapshot_ = true;
  common::Ref<CDXPlugin> plugin_;
  CFPS fps_;
  LimiterWindow limiter_;
  bool pauseWhileInactive_ = false;
  bool limiterEnabled_ = true;
  bool skipMode_ = false;
  bool skipAllowed_ = true;
  bool drawSuspended_ = false;
  bool drawForced_ = false;
  int32_t skipCounter_ = 0;
  int32_t skipInterval_ = 10;
  void (*sleep_)(uint32_t ms) = nullptr;
};

// The component step "sprite engine": a new engine in the global pointer (true also when it
// could not be made), and its teardown.
bool CreateSpriteEngine();
void DestroySpriteEngine();
CClassicStageEngine* GetSpriteEngine();

// Builds the frame and renders it off-screen into the target at its size (screenshots and the
// parts engine's captures). False for a null target or without engine, main system or renderer.
bool CaptureScreen(ISurface* target);

// Writes the block into the file; the old file stays whole when the write fails.
bool WriteMemoryToFile(const std::string& path, IMemory* memory);

// Releases the drawables of the snapshot's sprites, so that no copy keeps a 3D view alive.
void ReleaseSpriteResources(CSceneRenderer* scene);

}  // namespace pirrow

// The PirrowSpriteEngine script library: functions 0 to 20 return true, others false.
bool PirrowSpriteEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace pirrow {
bool RegisterPirrowSpriteEngineLibrary();
}  // namespace pirrow
