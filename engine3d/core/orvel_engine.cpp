// One 3D engine (orvel_engine.h).
#include "engine3d/core/orvel_engine.h"

#include <mutex>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/component_supplier.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/host_interfaces.h"
#include "render/graph_engine.h"

namespace teskengine {

namespace {

// Being a function-local static, the lock is constructed on first use, so a call made during
// static initialization elsewhere still finds it ready.
std::mutex& MakerLock() {
  static std::mutex lock;
  return lock;
}

// The reference may only be used while MakerLock is held; both accessors below do so.
SceneViewMaker& DefaultMaker() {
  static SceneViewMaker maker;
  return maker;
}

// The error log queues from construction to destruction; the queue is shown by the caller.
class QueuedStep {
 public:
  // The destructor switches immediate display back on whatever the setting was before, so these
  // scopes must not be nested.
  QueuedStep() { SetShowErrorsAtOnce(false); }
  ~QueuedStep() { SetShowErrorsAtOnce(true); }
  QueuedStep(const QueuedStep&) = delete;
  QueuedStep& operator=(const QueuedStep&) = delete;
};

}  // namespace

void SetDefaultSceneViewMaker(SceneViewMaker maker) {
  std::lock_guard<std::mutex> hold(MakerLock());
  DefaultMaker() = std::move(maker);
}

// Returns a copy, so the maker can be called later without holding the lock.
SceneViewMaker GetDefaultSceneViewMaker() {
  std::lock_guard<std::mutex> hold(MakerLock());
  return DefaultMaker();
}

// The default maker is copied here; changing the default afterwards affects only engines
// constructed later.
COrvelEngine::COrvelEngine(thread::CWorkerThreadManager* worker)
    : model(worker), worker_(worker), viewMaker_(GetDefaultSceneViewMaker()) {}

COrvelEngine::~COrvelEngine() { Clear(); }

// The view goes first because it was given the model, the renderer and the managers. Only the
// renderer is reference-counted here; the two managers are merely forgotten.
void COrvelEngine::Clear() {
  DestroyView();
  if (renderer_ != nullptr) {
    renderer_->Release();
    renderer_ = nullptr;
  }
  model.Clear();
  resources_ = nullptr;
  gameTextures_ = nullptr;
  suspended_ = false;
}

// Starts from a cleared engine, so it can be called again. It must succeed before views are made,
// since CreateView passes on the renderer and managers stored here.
bool COrvelEngine::Init(IComponentSupplier* supplier, IGraphEngine* renderer,
                        CResourceManager* resources) {
  Clear();
  // x86-64 always has SSE2, so the processor is not asked.
  SetErrorLogMainThread();
  renderer_ = renderer;
  // Balanced by the Release in Clear or DetachRenderer.
  if (renderer_ != nullptr) renderer_->AddRef();
  resources_ = resources;
  if (resources_ != nullptr) {
    // A texture manager that is already set is reused, so engines given the same resource manager
    // share its textures.
    if (resources_->GetGameTextureManager() == nullptr) {
      auto* textures = new CGameTextureManager();
      textures->SetResourceManager(resources_);
      resources_->SetGameTextureManager(textures);
    }
    gameTextures_ = resources_->GetGameTextureManager();
  }
  model.SetManagers(resources_, gameTextures_);
  if (!model.Init()) return false;
  IMainSystem* system = supplier != nullptr ? supplier->GetMainSystem() : nullptr;
  if (system == nullptr) return false;
  timer_.clock = static_cast<ITimer*>(system->QueryInterface(&IID_ITimer));
  if (timer_.clock == nullptr) return false;
  timer_.lastBuildMs = 0;
  return true;
}

// Measures the step that BuildView later reuses, so it should run first in a frame. It also runs
// while the engine is suspended. A build at 1016 ms after one at 1000 gives a step of 16; the
// first build gives 1.
bool COrvelEngine::BuildModel() {
  const uint32_t now = timer_.clock != nullptr ? timer_.clock->GetTime() : 0;
  uint32_t step = 1;
  if (timer_.lastBuildMs != 0) {
    // Unsigned subtraction survives the clock wrapping round: from 0xFFFFFFF0 to 0x10 it yields
    // 32. Two builds within one tick still advance by 1, and a long pause is cut to kMaxStepMs.
    step = now - timer_.lastBuildMs;
    if (step == 0) step = 1;
    if (step > kMaxStepMs) step = kMaxStepMs;
  }
  timer_.stepMs = step;
  timer_.lastBuildMs = now;
  bool ok;
  {
    QueuedStep queued;
    ok = model.instances.UpdateAll(step, uint32_t(timeMultiplier_));
    if (!ok) ReportError(ENGINE_TEXT("モデルのビルドに失敗しました"));
    // Has to come before the scope ends, while the errors of this step are still being queued.
    ShowQueuedErrors();
  }
  return ok;
}

bool COrvelEngine::BuildView() {
  // Having nothing to build counts as success, which Load depends on when the image was saved
  // suspended.
  if (suspended_ || view_ == nullptr) return true;
  bool ok;
  {
    QueuedStep queued;
    ok = view_->Build(timer_.stepMs);
    if (!ok) ReportError(ENGINE_TEXT("ビューのビルドに失敗しました"));
    ShowQueuedErrors();
  }
  return ok;
}

bool COrvelEngine::Draw() {
  if (suspended_ || !drawEnabled_ || view_ == nullptr) return true;
  bool ok;
  {
    QueuedStep queued;
    ok = view_->Draw();
    if (!ok) {
      ReportError(ENGINE_TEXT("ビューの描画に失敗しました"));
      // With drawing off, later calls return true at the top, so one broken view does not report
      // the same error every frame.
      drawEnabled_ = false;
    }
    ShowQueuedErrors();
  }
  return ok;
}

// Keeps an existing view as it is. When Init fails, the new view stays in view_, so callers must
// call DestroyView after a false result; otherwise the next call would take the half-made view for
// a finished one.
bool COrvelEngine::CreateView() {
  if (view_ != nullptr) return true;
  if (!viewMaker_) return false;
  view_.reset(viewMaker_(worker_));
  if (view_ == nullptr) return false;
  view_->SetUseWorker(viewUseWorker_);
  view_->SetManagers(resources_, gameTextures_);
  return view_->Init(&model, renderer_);
}

bool COrvelEngine::SetDrawMode(int32_t mode) {
  // No view may exist while suspended, so the mode is only noted and Resume makes the view from
  // it.
  if (suspended_) {
    model.drawMode = mode;
    return true;
  }
  if (mode > 0) {
    if (!CreateView()) {
      // A half-made view is not kept, and the engine stays in its old mode.
      DestroyView();
      return false;
    }
  } else {
    DestroyView();
  }
  model.drawMode = mode;
  return true;
}

void COrvelEngine::SetShow(bool show) {
  if (show == show_) return;
  model.SetUseWorker(show);
  if (view_ != nullptr) view_->SetUseWorker(show);
  show_ = show;
}

// The view was initialized with this renderer, so it is destroyed before the reference is given
// up.
void COrvelEngine::DetachRenderer() {
  DestroyView();
  if (renderer_ != nullptr) {
    renderer_->Release();
    renderer_ = nullptr;
  }
}

bool COrvelEngine::IsLoading() const {
  if (model.instances.IsLoading()) return true;
  if (view_ == nullptr) return false;
  // A view that is not ready yet counts as loading, which also holds back Suspend and Resume.
  return view_->IsLoading() || !view_->IsReady();
}

bool COrvelEngine::Suspend() {
  if (suspended_) return true;
  if (IsLoading()) return ReportError(ENGINE_TEXT("スレッドローディング中はサスペンドできません"));
  // The draw mode is left alone, as it tells Resume whether a view is wanted.
  DestroyView();
  suspended_ = true;
  return true;
}

bool COrvelEngine::Resume() {
  if (!suspended_) return true;
  if (IsLoading()) return ReportError(ENGINE_TEXT("スレッドローディング中はレジュームできません"));
  // On failure the engine remains suspended, so Resume can be tried again.
  if (model.drawMode >= 1 && !CreateView()) {
    DestroyView();
    return ReportError(ENGINE_TEXT("レジュームでのDirect3Dオブジェクト作成に失敗しました"));
  }
  // Zero means no previous build, so the next BuildModel starts with a step of 1 instead of
  // counting the pause.
  timer_.lastBuildMs = 0;
  suspended_ = false;
  return true;
}

// Load reads in this same order: version, model, worker switch, suspended flag. A change to the
// layout must be made in both.
bool COrvelEngine::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteUInt(kImageVersion);
  if (!model.Save(writer)) return false;
  writer.WriteBool(viewUseWorker_);
  writer.WriteBool(suspended_);
  return true;
}

bool COrvelEngine::Load(fileimage::CFileImageAnalyser& reader) {
  uint32_t version = 0;
  if (!reader.ReadUInt(version) || version != kImageVersion) return false;
  // The whole image is read once before the model is touched, so that a bad image changes
  // nothing.
  fileimage::CFileImageAnalyser probe = reader;
  bool useWorker = false, suspended = false;
  if (!COrvelModel::SkipImage(probe) || !probe.ReadBool(useWorker) ||
      !probe.ReadBool(suspended)) {
    return false;
  }
  if (!model.Load(reader)) return false;
  // The probe has already read the two flags behind the model, so taking over its position leaves
  // the reader at the end of this image.
  reader = probe;
  // Views made during the load, and what they load in the next build, are built at once here.
  viewUseWorker_ = false;
  if (suspended) {
    DestroyView();
    suspended_ = true;
  } else {
    suspended_ = false;
    if (model.drawMode >= 1) {
      if (!CreateView()) {
        DestroyView();
        return false;
      }
    } else {
      DestroyView();
    }
  }
  timer_.lastBuildMs = 0;
  // A view kept from before the load builds at once as well.
  if (view_ != nullptr) view_->SetUseWorker(false);
  // When suspended there is no view and this succeeds at once.
  if (!BuildView()) return false;
  if (view_ != nullptr) view_->SetLoaded();
  // The saved switch is the engine's again; the view keeps building at once until the script
  // sets the switch anew.
  viewUseWorker_ = useWorker;
  return true;
}

}  // namespace teskengine
