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

  IGraphEngine* renderer = nullptr;  // one reference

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
  IViewTransitionD3D9* transition = nullptr;  // one reference; null after Clear
  SpriteList current;
  SpriteList snapshot;
};

class CClassicStageEngine {
 public:
  CClassicStageEngine() = default;
  virtual ~CClassicStageEngine();
  CClassicStageEngine(const CClassicStageEngine&) = delete;
  CClassicStageEngine& operator=(const CClassicStageEngine&) = delete;

  bool Init();
  bool CreateRenderObjects();

  bool DrawFrame();
  bool BuildView();
  bool DrawView();
  bool BeginTransition(int32_t type);
  bool UpdateTransition(float progress);
  bool EndTransition();
  void WaitNextFrame();
  // One limiter step; returns the milliseconds it would sleep (and sleeps them).
  uint32_t LimitFrameRate();
  void SetKeepSnapshot(bool keep);
  void SetLimiterEnabled(bool enabled);

  int32_t ViewWidth();
  int32_t ViewHeight();

  IMainWindow2* mainWindow = nullptr;
  IEncodeCG* encoder = nullptr;
  ITimer* timer = nullptr;
  int32_t viewOffsetX = 0, viewOffsetY = 0;
  CSceneRenderer* scene = nullptr;
  bool keepSnapshot = true;
  CDXPlugin* plugin = nullptr;
  CFPS fps;
  uint32_t limiterFrames = 0;
  uint32_t limiterStart = 0;
  bool pauseWhileInactive = false;
  bool limiterEnabled = true;
  uint32_t limiterSleep = 0;
  bool skipMode = false;
  bool skipAllowed = true;
  bool drawSuspended = false;
  bool drawForced = false;
  int32_t skipCounter = 0;
  int32_t skipInterval = 10;
  // Sleeps of the limiter and the pacing; tests replace it to run without waiting.
  void (*sleep)(uint32_t ms) = nullptr;

 private:
  void Sleep(uint32_t ms);
  uint32_t Now();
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
