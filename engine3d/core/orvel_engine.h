// One 3D engine: a scene model and, while the engine is drawn, a scene view. It advances the model
// once per frame with a clamped time step, builds and draws the view when the sprite engine asks,
// drops and re-creates the view's device objects on suspend and resume, and writes and reads its
// state inside the save of the 3D layer sprite. Main thread only; loading jobs run on the shared
// worker.
//
// The engine image (little-endian): u32 version (0), the model image, the view use-worker switch
// (one byte, set only when it is 1), suspended (one byte, set only when it is 1).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine3d/core/scene/orvel_model.h"
#include "foundation/thread.h"

class IComponentSupplier;
class IGraphEngine;
class ITimer;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace teskengine {

class CGameTextureManager;
class CResourceManager;

// What the engine asks of its scene view: all device objects of an engine belong to its view,
// so destroying the view is how the engine lets go of them.
class IOrvelSceneView {
 public:
  virtual ~IOrvelSceneView() = default;
  virtual void SetManagers(CResourceManager* resources, CGameTextureManager* gameTextures) = 0;
  // The view's own switch and that of its instance views.
  virtual void SetUseWorker(bool use) = 0;
  virtual bool Init(COrvelModel* model, IGraphEngine* renderer) = 0;
  virtual bool Build(uint32_t stepMs) = 0;
  virtual bool Draw() = 0;
  // In step with the model.
  virtual bool IsReady() = 0;
  // Instance views or surface textures still loading.
  virtual bool IsLoading() = 0;
  virtual void SetLoaded() = 0;
  // Adds the drawn frame's colour bytes to 256 counters (not cleared first); false when the
  // view cannot draw one.
  virtual bool GetColorHistogram(int32_t* counters) {
    (void)counters;
    return false;
  }
};

// Makes the view of an engine (with the shared worker).
using SceneViewMaker = std::function<IOrvelSceneView*(thread::CWorkerThreadManager* worker)>;
// The maker every new engine starts with; none until a view implementation registers one.
void SetDefaultSceneViewMaker(SceneViewMaker maker);
SceneViewMaker GetDefaultSceneViewMaker();

// The engine clock and the last model build.
class CTimer {
 public:
  virtual ~CTimer() = default;
  ITimer* clock = nullptr;
  uint32_t lastBuildMs = 0;  // 0: no build yet
  uint32_t stepMs = 0;
};

class COrvelEngine {
 public:
  static constexpr uint32_t kImageVersion = 0;
  static constexpr uint32_t kMaxStepMs = 100;

  explicit COrvelEngine(thread::CWorkerThreadManager* worker);
  virtual ~COrvelEngine();
  COrvelEngine(const COrvelEngine&) = delete;
  COrvelEngine& operator=(const COrvelEngine&) = delete;

  // Starts from nothing (Clear), records the calling thread as the error log's main thread,
  // keeps the renderer (one reference) and the resource manager (making its game-texture manager
  // when it has none), initialises the model, and takes the clock from the supplier's main
  // system. False when the supplier, its main system or the clock is missing.
  bool Init(IComponentSupplier* supplier, IGraphEngine* renderer, CResourceManager* resources);
  void Clear();

  // The per-frame model step: 1 ms for the first, then the clock's difference, 0 made 1 and
  // anything above 100 made 100.
  bool BuildModel();
  bool BuildView();
  // A failed draw reports, shows the queued errors and disables this engine's drawing for good.
  bool Draw();
  bool CreateView();
  // Above 0: drawn through a view; 0 or less: no view. A view that cannot be made is destroyed
  // and the old mode kept (false). While suspended only the mode is stored.
  bool SetDrawMode(int32_t mode);
  int32_t GetDrawMode() const { return model.drawMode; }
  bool IsLoading() const;
  bool Suspend();
  bool Resume();

  bool Save(fileimage::CFileImageMaker& writer) const;
  bool Load(fileimage::CFileImageAnalyser& reader);

  void SetSceneViewMaker(SceneViewMaker maker) { viewMaker_ = std::move(maker); }
  IOrvelSceneView* GetView() const { return view_.get(); }
  CResourceManager* GetResourceManager() const { return resources_; }
  bool IsDrawEnabled() const { return drawEnabled_; }
  bool IsSuspended() const { return suspended_; }
  uint32_t GetLastStep() const { return timer_.stepMs; }
  bool GetViewUseWorker() const { return viewUseWorker_; }
  void SetTimeMultiplier(int32_t factor) { timeMultiplier_ = factor; }
  int32_t GetTimeMultiplier() const { return timeMultiplier_; }
  // The show switch (true when made): whether the loads of the model and of the view run as
  // worker jobs. A new value goes to the model and the view (not to the view use-worker switch
  // new views start with); the same value changes nothing.
  void SetShow(bool show);
  bool IsShow() const { return show_; }
  // The renderer goes away: the view (which owns every device object of the engine) is destroyed
  // and the renderer reference dropped; from then on the engine builds and draws nothing.
  void DetachRenderer();
  bool HasRenderer() const { return renderer_ != nullptr; }

  COrvelModel model;

 private:
  void DestroyView() { view_.reset(); }

  IGraphEngine* renderer_ = nullptr;
  std::unique_ptr<IOrvelSceneView> view_;
  bool drawEnabled_ = true;
  CResourceManager* resources_ = nullptr;
  CGameTextureManager* gameTextures_ = nullptr;
  CTimer timer_;
  int32_t timeMultiplier_ = 1;
  thread::CWorkerThreadManager* worker_;
  bool viewUseWorker_ = true;
  bool suspended_ = false;
  bool show_ = true;
  SceneViewMaker viewMaker_;
};

}  // namespace teskengine
