// The 3D engine's one global object: a table of engines addressed by index, each wrapped in a
// draw plug-in (CPlugin) that the parts engine's 3D layer sprites show, and what every engine
// shares: the resource manager, the one worker thread all loading jobs run on, the renderer, the
// host's model engine and the GUI engine's draw plug-in manager.
//
// The application object is a plug-in of the renderer (told when the renderer detaches its
// plug-ins), a model of the host's model engine (whose restore call builds the models of every
// engine once per frame) and, from construction to destruction, the parts engine's 3D layer
// engine. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/orvel_engine.h"
#include "foundation/model_engine.h"
#include "foundation/thread.h"
#include "parts/core/layer3d_engine.h"
#include "render/graph_engine.h"
#include "render/sprites/sprite.h"

class IComponentSupplier;
class IDrawD3DPluginManager;

namespace teskengine {

class CResourceManager;
class CSceneInstance;

// One engine slot: the engine as a counted draw plug-in. Only the application object makes and
// destroys them; the draw plug-in manager and the 3D layer sprites hold further references while
// bound.
class CPlugin final : public IDrawD3DPlugin {
 public:
  explicit CPlugin(thread::CWorkerThreadManager* worker) : worker(worker), engine(worker) {}
  CPlugin(const CPlugin&) = delete;
  CPlugin& operator=(const CPlugin&) = delete;

  int32_t AddRef() override { return ++refCount_; }
  // Destroys the slot at 0 or below (answer 0).
  int32_t Release() override;
  // The view build while the draw mode is above 0; true otherwise.
  bool Update() override;
  bool Draw() override;

  // The part whose 3D layer shows this engine; -1 while unbound.
  int32_t partsNumber = -1;
  thread::CWorkerThreadManager* worker;
  COrvelEngine engine;

 private:
  ~CPlugin() override { engine.Clear(); }

  int32_t refCount_ = 1;
};

class CApp final : public IDXPlugin, public IGlimberModel, public partsengine::I3DLayerEngine {
 public:
  // Registers itself as the parts engine's 3D layer engine.
  CApp();
  // Stops the worker (queued jobs dropped), releases every slot, leaves the model engine, destroys
  // the resource manager and leaves the renderer; the 3D layer seam is cleared when it still names
  // this object.
  ~CApp() override;
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  void SetSupplier(IComponentSupplier* supplier) { supplier_ = supplier; }

  // ---- engine slots (an index below 0, past the table or naming a free slot is not found)
  // The new engine's index (the first free slot, else appended), or -1. What the steps before a
  // failure obtained (renderer, resources, worker, model engine, manager) is kept for the next
  // call.
  int32_t CreateEngine() override;
  // False when not found. Otherwise the manager (when known) drops the plug-in of the slot's part
  // and every part's reference to it, then the slot is released and freed.
  bool ReleaseEngine(int32_t index) override;
  CPlugin* GetSlot(int32_t index) const {
    return index < 0 || size_t(index) >= slots_.size() ? nullptr : slots_[size_t(index)];
  }
  COrvelEngine* GetEngine(int32_t index) const {
    CPlugin* slot = GetSlot(index);
    return slot != nullptr ? &slot->engine : nullptr;
  }
  int32_t GetSlotCount() const { return int32_t(slots_.size()); }
  // The instance entry of an engine; null for a missing engine or an instance number outside the
  // engine's list (and for a deleted instance).
  CSceneInstance* GetInstance(int32_t engine, int32_t instance) const {
    COrvelEngine* e = GetEngine(engine);
    return e != nullptr ? e->model.instances.Get(instance) : nullptr;
  }
  // Above 0: the renderer's device must exist or be made, then the engine gets a view (and, when
  // it had none, every engine is bound to its part); 0 or less: the engine drops its view and
  // every engine is unbound. False, with the engine's mode unchanged, when the engine is missing,
  // the device cannot be prepared or the view cannot be made.
  bool SetDrawMode(int32_t engine, int32_t mode);
  // Every occupied slot's plug-in is given to / taken from its part, when the manager is known.
  bool RegisterAll();
  bool UnregisterAll();
  // Every occupied slot's engine advances its model; the first failure ends the frame (false) and
  // later engines are not built. Then the resource caches drop what only they hold.
  bool BuildModels();
  // Stores the multiplier in every existing engine.
  void SetTimeMultiplier(int32_t multiplier);

  thread::CWorkerThreadManager& GetWorker() { return worker_; }
  CResourceManager* GetResourceManager() const { return resources_; }
  IGraphEngine* GetRenderer() const { return renderer_; }

  // ---- IInterface: the count never destroys the object (teardown deletes it)
  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;

  // ---- IDXPlugin
  bool Prepare() override { return true; }
  bool Draw() override { return true; }
  // Every engine lets go of its view and renderer, then the object leaves the renderer and drops
  // its own reference. The next engine creation takes the renderer again. Always true.
  bool Detach() override;
  bool IsDrawing() override { return false; }

  // ---- IGlimberModel: the model engine's per-frame restore call
  bool RestoreDevice() override { return BuildModels(); }

  // ---- partsengine::I3DLayerEngine
  IDrawD3DPlugin* GetPlugin(int32_t index) override { return GetSlot(index); }
  // 0 for a missing engine and for one never bound.
  int32_t GetBoundPartsNumber(int32_t index) override;
  // Through the binder the script library installs; false while there is none.
  bool SetLayerEngine(int32_t index, int32_t partsNumber) override;
  bool SaveEngine(int32_t index, fileimage::CFileImageMaker& writer) override;
  bool LoadEngine(int32_t index, fileimage::CFileImageAnalyser& reader) override;
  IDrawD3DPluginManager* GetPluginManager() override { return manager_; }

  // How a layer is bound to an engine (installed by the script library, which owns the rule).
  using LayerBinder = bool (*)(int32_t engine, int32_t partsNumber);
  static void SetLayerBinder(LayerBinder binder);

 private:
  bool CreateResourceManager();

  int32_t refCount_ = 1;
  IComponentSupplier* supplier_ = nullptr;  // not owned
  IGraphEngine* renderer_ = nullptr;        // one reference
  CResourceManager* resources_ = nullptr;   // owned
  thread::CWorkerThreadManager worker_;
  bool workerStarted_ = false;
  IGlimberModelEngine* modelEngine_ = nullptr;  // borrowed
  std::vector<CPlugin*> slots_;                 // one reference each; null: free
  // Embedded in the GUI engine, which owns it; borrowed.
  IDrawD3DPluginManager* manager_ = nullptr;
};

// Null while there is none.
CApp* GetApp();

}  // namespace teskengine

// Deletes any earlier application object, makes a new one with the supplier and records the
// calling thread as the error log's main thread. Always true.
bool TeskEngine_Init(IComponentSupplier* supplier);
// Deletes the application object (teardown); nothing when there is none.
void TeskEngine_Release();
