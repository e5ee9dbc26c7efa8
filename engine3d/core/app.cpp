// The 3D engine's application object and its engine slots (app.h).
#include "engine3d/core/app.h"

#include <atomic>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/component_supplier.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "parts/core/draw_plugin_manager.h"

namespace teskengine {

namespace {

// Keeps a table of engines by index and the objects they share. CreateEngine obtains the shared
// objects first, each behind its own check, then puts a new engine in a slot. From then on calls
// come in from outside: parts draw their slots as plug-ins, and the model engine reaches
// BuildModels through the application object. SetDrawMode connects slots to parts or disconnects
// them, and the destructor takes everything down with the worker first. TeskEngine_Init and
// TeskEngine_Release decide how long the object behind g_app lives.
CApp* g_app = nullptr;
// Lives outside the application object, so an installed binder stays in place when TeskEngine_Init
// replaces that object.
std::atomic<CApp::LayerBinder> g_binder{nullptr};

}  // namespace

// ---- the slot

int32_t CPlugin::Release() {
  // The count starts at 1 for the slot table. A part that holds its own reference therefore keeps
  // the engine alive after ReleaseEngine has emptied the slot.
  if (--refCount_ <= 0) {
    delete this;
    // refCount_ is gone with the object, hence the literal 0.
    return 0;
  }
  return refCount_;
}

bool CPlugin::Update() {
  // Without a draw mode there is no view to build, and that is reported as success rather than as
  // a failed update.
  return engine.GetDrawMode() > 0 ? engine.BuildView() : true;
}

bool CPlugin::Draw() {
  return engine.Draw();
}

// ---- the application object

CApp::CApp() {
  partsengine::Register3DLayerEngine(this);
}

CApp::~CApp() {
  // The seam is cleared only if it still names this object, so another engine registered since
  // then stays registered.
  if (partsengine::Get3DLayerEngine() == this) partsengine::Register3DLayerEngine(nullptr);
  // Loading jobs run on this worker, so it is emptied before the engines and the resource manager
  // disappear.
  worker_.Clear();
  for (CPlugin*& slot : slots_) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
  }
  slots_.clear();
  if (modelEngine_ != nullptr) {
    modelEngine_->Unregister(this);
    modelEngine_ = nullptr;
  }
  // Engines received this pointer in Init, so the manager is deleted only after the slots have
  // been released.
  delete resources_;
  resources_ = nullptr;
  if (renderer_ != nullptr) {
    // The renderer holds no reference to its plug-ins: it must not keep this one.
    renderer_->RemovePlugin(this);
    renderer_->Release();
    renderer_ = nullptr;
  }
}

int32_t CApp::Release() {
  // The count is only reported, never acted on: after one AddRef it is 2, and the matching Release
  // answers 1.
  --refCount_;
  return refCount_ > 0 ? refCount_ : 0;
}

void CApp::SetLayerBinder(LayerBinder binder) {
  g_binder.store(binder);
}

// resources_ is set only once Open has succeeded, so a failed attempt leaves it null and the next
// CreateEngine tries again from the start.
bool CApp::CreateResourceManager() {
  if (resources_ != nullptr) return true;
  IMainSystem* system = supplier_->GetMainSystem();
  if (system == nullptr) return false;
  // A null answer here does not stop the creation, unlike the components checked below; it is
  // passed on as it is.
  auto* debugMode = static_cast<IDebugMode*>(system->QueryInterface(&IID_IDebugMode));
  const common::Ref<ICanvasMaker> canvasMaker = common::AdoptRef(canvasmaker::GetCanvasMaker());
  if (canvasMaker == nullptr) return false;
  // The supplier's image reader comes with a reference for the caller; the graph and the model
  // engine are borrowed.
  const common::Ref<IImageReader> imageReader =
      common::AdoptRef(static_cast<IImageReader*>(supplier_->QueryComponent(&IID_IImageReader)));
  if (imageReader == nullptr) return false;
  auto* graph = static_cast<IGraph*>(supplier_->QueryComponent(&IID_IGraph));
  if (graph == nullptr) return false;
  // Only a presence test, made before anything is allocated; CreateEngine asks for the model
  // engine again and registers with it.
  if (supplier_->QueryComponent(&IID_IGlimberModelEngine) == nullptr) return false;
  filesystem::CFilePath base;
  base.SetBaseFolder();
  filesystem::CFilePath loose;
  loose.SetDebugDataFirstFolder();
  loose.AddSeparator();
  loose.Append("3D");
  loose.AddSeparator();
  auto* manager = new CResourceManager(canvasMaker.get(), graph, imageReader.get(), debugMode);
  if (!manager->Open(base.GetPath(), loose.GetPath())) {
    delete manager;
    return false;
  }
  resources_ = manager;
  return true;
}

int32_t CApp::CreateEngine() {
  if (supplier_ == nullptr) return -1;
  if (renderer_ == nullptr) {
    IMainSystem* system = supplier_->GetMainSystem();
    if (system == nullptr) return -1;
    // The main system's answer comes with a reference, which this object keeps.
    renderer_ = static_cast<IGraphEngine*>(system->QueryInterface(&IID_IGraphEngine));
    if (renderer_ == nullptr) return -1;
  }
  if (!CreateResourceManager()) return -1;
  // The flag is set only after a successful start, so later engines share the running worker and a
  // failed start is tried again.
  if (!workerStarted_) {
    if (!worker_.Start()) return -1;
    workerStarted_ = true;
  }
  if (modelEngine_ == nullptr) {
    auto* models =
        static_cast<IGlimberModelEngine*>(supplier_->QueryComponent(&IID_IGlimberModelEngine));
    // modelEngine_ is stored only after Register succeeds, so the destructor unregisters only a
    // registration that took place.
    if (models == nullptr || !models->Register(this)) return -1;
    modelEngine_ = models;
  }
  if (manager_ == nullptr) {
    auto* manager =
        static_cast<IDrawD3DPluginManager*>(supplier_->QueryComponent(&IID_IDrawD3DPluginManager));
    if (manager == nullptr) return -1;
    // The GUI engine owns its manager and never lets it go through the count: the reference
    // that came with it is handed back at once.
    manager->Release();
    manager_ = manager;
  }
  // The reference the slot is born with becomes the table's. If Init fails, giving it back
  // destroys the slot, and its destructor clears the engine.
  auto* slot = new CPlugin(&worker_);
  if (!slot->engine.Init(supplier_, renderer_, resources_)) {
    slot->Release();
    return -1;
  }
  // Free entries are reused before the table grows: with slots {A, null, C} the new engine gets
  // index 1, and with three occupied slots it is appended as index 3.
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == nullptr) {
      slots_[i] = slot;
      return int32_t(i);
    }
  }
  slots_.push_back(slot);
  return int32_t(slots_.size() - 1);
}

bool CApp::ReleaseEngine(int32_t index) {
  CPlugin* slot = GetSlot(index);
  if (slot == nullptr) return false;
  // Both manager calls need a living slot, one for its part number and one for its address, so the
  // table's reference is dropped last.
  if (manager_ != nullptr) {
    manager_->DetachPlugin(slot->partsNumber);
    manager_->RemovePlugin(slot);
  }
  // The entry is nulled, not erased, because erasing it would shift the index of every later
  // engine.
  slots_[size_t(index)] = nullptr;
  slot->Release();
  return true;
}

bool CApp::SetDrawMode(int32_t engine, int32_t mode) {
  COrvelEngine* e = GetEngine(engine);
  if (e == nullptr) return false;
  // Read before the switch overwrites it: going from 0 to 1 attaches the slots to their parts,
  // while going from 1 to 2 leaves the attachments alone.
  const int32_t oldMode = e->GetDrawMode();
  if (mode > 0) {
    if (renderer_ == nullptr || !renderer_->Initialize()) {
      ReportError(ENGINE_TEXT("描画モードの切り替えに失敗しました"));
      return false;
    }
    renderer_->AddPlugin(this);
    if (!e->SetDrawMode(mode)) return false;
    if (oldMode <= 0) RegisterAll();
    return true;
  }
  e->SetDrawMode(mode);
  UnregisterAll();
  return true;
}

bool CApp::RegisterAll() {
  // The manager is unknown until CreateEngine has obtained it; until then there is nothing to
  // attach to, which counts as success.
  if (manager_ == nullptr) return true;
  for (CPlugin* slot : slots_) {
    if (slot != nullptr) manager_->AttachPlugin(slot->partsNumber, slot);
  }
  return true;
}

bool CApp::UnregisterAll() {
  if (manager_ == nullptr) return true;
  for (CPlugin* slot : slots_) {
    if (slot != nullptr) manager_->DetachPlugin(slot->partsNumber);
  }
  return true;
}

bool CApp::BuildModels() {
  for (CPlugin* slot : slots_) {
    if (slot != nullptr && !slot->engine.BuildModel()) return false;
  }
  // Runs after the builds, so resources an engine took up in this frame are already held. A failed
  // build returns earlier and skips this cleanup.
  if (resources_ != nullptr) resources_->ReleaseIdle();
  return true;
}

void CApp::SetTimeMultiplier(int32_t multiplier) {
  for (CPlugin* slot : slots_) {
    if (slot != nullptr) slot->engine.SetTimeMultiplier(multiplier);
  }
}

bool CApp::Detach() {
  // The engines were given the renderer in Init, so they let go of it before this object drops its
  // own reference.
  for (CPlugin* slot : slots_) {
    if (slot != nullptr) slot->engine.DetachRenderer();
  }
  if (renderer_ != nullptr) {
    renderer_->RemovePlugin(this);
    renderer_->Release();
    renderer_ = nullptr;
  }
  return true;
}

int32_t CApp::GetBoundPartsNumber(int32_t index) {
  CPlugin* slot = GetSlot(index);
  // An unbound slot stores -1 but is reported as 0, so a caller cannot tell it from part 0 by this
  // answer.
  return slot != nullptr && slot->partsNumber >= 0 ? slot->partsNumber : 0;
}

bool CApp::SetLayerEngine(int32_t index, int32_t partsNumber) {
  // Loaded once, so the null test and the call use the same pointer even if the binder is replaced
  // in between.
  const LayerBinder binder = g_binder.load();
  return binder != nullptr && binder(index, partsNumber);
}

bool CApp::SaveEngine(int32_t index, fileimage::CFileImageMaker& writer) {
  COrvelEngine* e = GetEngine(index);
  return e != nullptr && e->Save(writer);
}

bool CApp::LoadEngine(int32_t index, fileimage::CFileImageAnalyser& reader) {
  COrvelEngine* e = GetEngine(index);
  return e != nullptr && e->Load(reader);
}

CApp* GetApp() {
  return g_app;
}

}  // namespace teskengine

bool TeskEngine_Init(IComponentSupplier* supplier) {
  // The earlier object is torn down first, so its registrations are given up before the new
  // constructor makes its own.
  TeskEngine_Release();
  teskengine::SetErrorLogMainThread();
  teskengine::g_app = new teskengine::CApp();
  // Must come before the first CreateEngine, which answers -1 while the supplier is null.
  teskengine::g_app->SetSupplier(supplier);
  return true;
}

void TeskEngine_Release() {
  // GetApp still returns the object while its destructor runs; the pointer is cleared afterwards,
  // which makes a second call harmless.
  delete teskengine::g_app;
  teskengine::g_app = nullptr;
}
