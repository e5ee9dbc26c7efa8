// The sprite engine, its plug-in and scene renderer, captures and the frame pacing.
#include "render/sprites/sprite_engine.h"

#include <utility>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"
#include "foundation/window_interfaces.h"
#include "image/encode_cg.h"
#include "platform/clock.h"

namespace pirrow {

namespace {

// Builds each frame's sprite list into vertex data, draws it when the renderer calls the plug-in,
// and paces the frames. Callers fill the scene's current list, then DrawFrame, BuildView or a
// transition step has the scene prepare textures and vertices; the plug-in's Draw later leads
// through DrawView to the scene's Draw, which uses up that build. A copy of the last built list is
// kept as the old picture of a transition. Init must succeed before frames are built, since it
// makes the plug-in, scene and transition object. The single engine is held in this pointer, which
// the functions at the end manage.
CClassicStageEngine* g_engine = nullptr;

}  // namespace

// ---- frame counter ----------------------------------------------------------------------------

uint32_t CFPS::GetTime() {
  return timer != nullptr ? timer->GetTime() : thread::GetMonotonicTime();
}

// A window closes on the first frame at or past 1000 ms, and the rate uses the real elapsed time:
// 61 frames in 1016 ms give 61000 / 1016, about 60.04. Until then the previous rate stays. The
// unsigned subtraction remains right when the millisecond clock wraps.
void CFPS::CountFrame() {
  frames += 1;
  const uint32_t t = GetTime();
  const uint32_t elapsed = t - lastTime;
  if (elapsed >= 1000) {
    framesPerSecond = float(uint64_t(frames) * 1000) / float(elapsed);
    lastTime = t;
    frames = 0;
  }
}

// ---- plug-in ------------------------------------------------------------------------------------

CDXPlugin::~CDXPlugin() {
  Detach();
}

bool CDXPlugin::Draw() {
  return owner_ == nullptr || owner_->DrawView();
}

// Clears the scene first, so its buffers go while the plug-in still holds the renderer. A second
// call, such as the one from the destructor, finds no renderer and does not remove the plug-in
// again.
bool CDXPlugin::Detach() {
  if (owner_ != nullptr && owner_->scene_ != nullptr) owner_->scene_->Clear();
  if (renderer != nullptr) {
    // Empty before the renderer hears of it, so that a call back finds no renderer.
    const common::Ref<IGraphEngine> held = std::move(renderer);
    held->RemovePlugin(this);
  }
  return true;
}

// ---- scene renderer ---------------------------------------------------------------------------

CSceneRenderer::~CSceneRenderer() {
  Clear();
}

// Goes through the list twice: textures for all sprites and their clippers first, then the
// drawables' updates, so no 3D view is updated unless every texture step succeeded. The first
// failure ends the work with a notice.
bool CSceneRenderer::PrepareSprites(const SpriteList& list, IGraphEngine* renderer) {
  for (const common::Ref<CSprite>& s : list) {
    if (s == nullptr) continue;
    if (!s->MakeTexture(renderer)) {
      return usernotice::ShowError(ENGINE_TEXT("スプライト用テクスチャの作成に失敗しました"));
    }
    if (s->GetAlphaClipper() != nullptr && !s->GetAlphaClipper()->MakeTexture(renderer)) {
      return usernotice::ShowError(
          ENGINE_TEXT("アルファクリッパースプライト用テクスチャの作成に失敗しました"));
    }
  }
  for (const common::Ref<CSprite>& s : list) {
    if (s != nullptr && s->GetDrawable() != nullptr && !s->GetDrawable()->Update()) {
      return usernotice::ShowError(ENGINE_TEXT("Direct3Dプラグインのビルドに失敗しました"));
    }
  }
  return true;
}

// Leaves built false on every failure, so a following Draw skips the frame instead of drawing
// half-prepared buffers. While a transition runs, the snapshot list is prepared beside the current
// one, each with its own list renderer.
bool CSceneRenderer::Build(IGraphEngine* renderer, int32_t offsetX, int32_t offsetY,
                           int32_t viewWidth, int32_t viewHeight) {
  built = false;
  // Without a transition object (after Clear) nothing is built.
  if (transition == nullptr) return true;
  currentRenderer.SetView(offsetX, offsetY, viewWidth, viewHeight);
  if (renderer != nullptr) PrepareSprites(current, renderer);
  if (transition->IsRunning()) {
    snapshotRenderer.SetView(offsetX, offsetY, viewWidth, viewHeight);
    if (!currentRenderer.Prepare(viewWidth, viewHeight, current, renderer)) return false;
    if (renderer != nullptr) PrepareSprites(snapshot, renderer);
    if (!snapshotRenderer.Prepare(viewWidth, viewHeight, snapshot, renderer)) return false;
  } else {
    if (!currentRenderer.Prepare(viewWidth, viewHeight, current, renderer)) return false;
    // Outside a transition the old picture is not drawn, so its sprites are let go here; DrawFrame
    // and CaptureScreen take a new snapshot after the build when snapshots are kept.
    ClearSnapshot();
  }
  built = true;
  return true;
}

// A build is drawn once: success resets built, and a further call before the next Build returns
// true without drawing. During a transition the snapshot is drawn between the old-image calls and
// the current list between the new-image calls, and only then does the transition draw its result.
bool CSceneRenderer::Draw(IGraphEngine* renderer) {
  if (transition == nullptr || !built) return true;
  if (transition->IsRunning()) {
    if (!transition->BeginOldImage(renderer) || !snapshotRenderer.Draw(snapshot, renderer) ||
        !transition->EndOldImage() || !transition->BeginNewImage(renderer) ||
        !currentRenderer.Draw(current, renderer) || !transition->EndNewImage() ||
        !transition->Draw(renderer)) {
      return false;
    }
  } else {
    if (renderer == nullptr) return false;
    renderer->Clear(0, 1.0f);
    if (!currentRenderer.Draw(current, renderer)) return false;
  }
  built = false;
  return true;
}

// Copies the sprites rather than sharing them, so later changes to the live sprites' positions or
// colours don't alter the old picture. Null entries are dropped, so the snapshot can be shorter
// than the current list.
bool CSceneRenderer::TakeSnapshot() {
  ClearSnapshot();
  for (const common::Ref<CSprite>& s : current) {
    if (s == nullptr) continue;
    auto copy = common::AdoptRef(new (std::nothrow) CSprite());
    if (copy == nullptr) return false;
    copy->CopyFrom(*s);
    snapshot.push_back(std::move(copy));
  }
  return true;
}

void CSceneRenderer::ClearSnapshot() {
  snapshot.clear();
}

void CSceneRenderer::ClearSprites() {
  current.clear();
}

void CSceneRenderer::Clear() {
  currentRenderer.ReleaseBuffers();
  snapshotRenderer.ReleaseBuffers();
  transition.reset();
  built = false;
  ClearSnapshot();
  ClearSprites();
}

// Only the snapshot's copies lose their drawables; they stay in the list and the current sprites
// keep theirs.
void ReleaseSpriteResources(CSceneRenderer* scene) {
  if (scene == nullptr) return;
  for (const common::Ref<CSprite>& s : scene->snapshot) {
    if (s != nullptr) s->SetDrawable(nullptr);
  }
}

// ---- engine -------------------------------------------------------------------------------------

CClassicStageEngine::~CClassicStageEngine() {
  // The plug-in's last release clears the scene, so it goes before the scene.
  plugin_.reset();
  delete scene_;
  scene_ = nullptr;
  encoder_.reset();
}

bool CClassicStageEngine::Init() {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  mainWindow_ = static_cast<IMainWindow3*>(main->QueryInterface(&IID_IMainWindow3));
  timer_ = static_cast<ITimer*>(main->QueryInterface(&IID_ITimer));
  if (mainWindow_ == nullptr || timer_ == nullptr) return false;
  encoder_ = common::AdoptRef(encodecg::CreateEncoder());
  if (encoder_ == nullptr) return false;
  fps_.timer = timer_;
  fps_.frames = 0;
  fps_.framesPerSecond = 0.0f;
  // Read after the timer is set, so that the first window starts on the same clock CountFrame
  // uses.
  fps_.lastTime = fps_.GetTime();
  limiter_.frames = 0;
  limiter_.start = timer_->GetTime();
  CreateRenderObjects();
  return true;
}

bool CClassicStageEngine::CreateRenderObjects() {
  // The plug-in goes before the scene because its destructor clears the scene through the owner;
  // scene_ must still be valid then.
  plugin_.reset();
  delete scene_;
  scene_ = nullptr;

  plugin_ = common::AdoptRef(new (std::nothrow) CDXPlugin(this));
  if (plugin_ == nullptr) return false;
  if (plugin_->renderer == nullptr) {
    // The answer carries a reference: the plug-in keeps it.
    plugin_->renderer = common::AdoptRef(mainsystem::QueryMain<IGraphEngine>(IID_IGraphEngine));
    if (plugin_->renderer == nullptr) return false;
    if (!plugin_->renderer->Initialize()) return false;
  }
  if (!plugin_->renderer->AddPlugin(plugin_.get())) return false;
  scene_ = new (std::nothrow) CSceneRenderer();
  if (scene_ == nullptr) return false;
  // Must come before the transition is assigned, because Clear also drops the transition.
  scene_->Clear();
  scene_->transition =
      common::Ref<IViewTransitionD3D9>::Adopt(new (std::nothrow) viewtrans::CDXTransition());
  if (scene_->transition == nullptr) return false;
  return true;
}

void CClassicStageEngine::BeginFrame() {
  if (scene_ != nullptr) scene_->ClearSprites();
}

const SpriteList& CClassicStageEngine::GetQueuedSprites() const {
  static const SpriteList kNone;
  return scene_ != nullptr ? scene_->current : kNone;
}

void CClassicStageEngine::ReleaseSpriteResources() {
  pirrow::ReleaseSpriteResources(scene_);
}

// Takes over the caller's reference to the new encoder without adding one; the caller must release
// the returned encoder, which may be null.
IEncodeCG* CClassicStageEngine::ExchangeEncoder(IEncodeCG* encoder) {
  return std::exchange(encoder_, common::AdoptRef(encoder)).Detach();
}

// The main window's size takes precedence; the renderer's is used only without a window, and 0
// when neither exists.
int32_t CClassicStageEngine::ViewWidth() {
  if (mainWindow_ != nullptr) return mainWindow_->GetViewWidth();
  return plugin_ != nullptr && plugin_->renderer != nullptr ? plugin_->renderer->GetViewWidth() : 0;
}

int32_t CClassicStageEngine::ViewHeight() {
  if (mainWindow_ != nullptr) return mainWindow_->GetViewHeight();
  return plugin_ != nullptr && plugin_->renderer != nullptr ? plugin_->renderer->GetViewHeight()
                                                            : 0;
}

uint32_t CClassicStageEngine::Now() {
  return timer_ != nullptr ? timer_->GetTime() : thread::GetMonotonicTime();
}

void CClassicStageEngine::Sleep(uint32_t ms) {
  if (sleep_ != nullptr) {
    sleep_(ms);
  } else {
    platform::SleepMilliseconds(ms);
  }
}

// Forced drawing wins over suspension, and suspension over skipping. With a skip interval of 10,
// nine calls only raise the counter and the tenth resets it to 0 and builds.
bool CClassicStageEngine::DrawFrame() {
  limiter_.frames += 1;
  bool build = true;
  if (drawForced_) {
    build = true;
  } else if (drawSuspended_) {
    build = false;
  } else if (skipAllowed_ && skipMode_) {
    skipCounter_ += 1;
    if (skipCounter_ < skipInterval_) {
      build = false;
    } else {
      skipCounter_ = 0;
    }
  }
  if (build) {
    if (!BuildView()) return false;
    // Taken after the build, since a build outside a transition empties the snapshot.
    if (keepSnapshot_ && scene_ != nullptr) scene_->TakeSnapshot();
    return true;
  }
  // A frame that isn't built restarts the limiter's window, so skipped frames don't pass for a
  // high frame rate. It is counted for the FPS here because BuildView, which counts the built
  // ones, was not called.
  limiter_.frames = 0;
  limiter_.start = Now();
  fps_.CountFrame();
  return true;
}

bool CClassicStageEngine::BuildView() {
  fps_.CountFrame();
  if (scene_ == nullptr || plugin_ == nullptr) return false;
  if (!scene_->Build(plugin_->renderer.get(), viewOffsetX_, viewOffsetY_, ViewWidth(),
                     ViewHeight())) {
    return usernotice::ShowError(ENGINE_TEXT("Direct3Dビューの構築に失敗しました"));
  }
  return true;
}

bool CClassicStageEngine::DrawView() {
  if (scene_ == nullptr) return true;
  if (!scene_->Draw(plugin_ != nullptr ? plugin_->renderer.get() : nullptr)) {
    return usernotice::ShowError(ENGINE_TEXT("Direct3Dビューの描画に失敗しました"));
  }
  return true;
}

// The transition's resources are created for the present view size before it begins. The option
// stays 0 when the option interface is absent or gives no value.
bool CClassicStageEngine::BeginTransition(int32_t type) {
  if (scene_ == nullptr) return false;
  uint32_t option = 0;
  if (auto* options = mainsystem::QueryMain<IDXOption>(IID_IDXOption)) {
    if (!options->GetOption(0, &option)) option = 0;
  }
  if (scene_->transition == nullptr || plugin_ == nullptr) return false;
  if (!scene_->transition->Create(plugin_->renderer.get(), ViewWidth(), ViewHeight(), option)) {
    return false;
  }
  return scene_->transition->Begin(type);
}

// Builds both lists again for each step but takes no snapshot, so the old picture stays the same
// throughout the transition.
bool CClassicStageEngine::UpdateTransition(float progress) {
  fps_.CountFrame();
  if (scene_ == nullptr || plugin_ == nullptr || scene_->transition == nullptr) return false;
  if (!scene_->Build(plugin_->renderer.get(), viewOffsetX_, viewOffsetY_, ViewWidth(),
                     ViewHeight())) {
    return false;
  }
  scene_->transition->SetProgress(progress);
  return true;
}

bool CClassicStageEngine::StepTransition(float progress) {
  limiter_.frames += 1;
  return UpdateTransition(progress);
}

bool CClassicStageEngine::EndTransition() {
  if (scene_ == nullptr || scene_->transition == nullptr) return false;
  return scene_->transition->End();
}

// Sleeps at least 1 ms per call besides the limiter's sleep, and a further 50 ms when pausing is
// on and the window is in the background.
void CClassicStageEngine::WaitNextFrame() {
  if (pauseWhileInactive_ && mainWindow_ != nullptr && !mainWindow_->IsForeground()) Sleep(50);
  LimitFrameRate();
  Sleep(1);
}

// Adjusts the per-frame sleep by at most 1 ms per window of 3000 ms or more; in between, it just
// repeats the present sleep.
uint32_t CClassicStageEngine::LimitFrameRate() {
  if (!limiterEnabled_) return 0;
  const uint32_t elapsed = Now() - limiter_.start;
  if (elapsed < 3000) {
    Sleep(limiter_.sleep);
    return limiter_.sleep;
  }
  // Integer division: 273 frames give 91 and lengthen the sleep, 270 give 90 and leave it, 179
  // give 59 and shorten it. Rates from 60 to 90 change nothing, which keeps the sleep from
  // swinging back and forth.
  const uint32_t rate = uint32_t(uint64_t(limiter_.frames) * 1000 / 3000);
  if (rate > 90) {
    limiter_.sleep += 1;
  } else if (rate < 60 && limiter_.sleep > 0) {
    // The check above for a sleep over 0 keeps this unsigned value from wrapping to a huge wait.
    limiter_.sleep -= 1;
  }
  Sleep(limiter_.sleep);
  limiter_.frames = 0;
  limiter_.start = Now();
  return limiter_.sleep;
}

void CClassicStageEngine::SetKeepSnapshot(bool keep) {
  // Switching snapshots off frees the held copies at once rather than at the next build.
  if (keepSnapshot_ && !keep && scene_ != nullptr) scene_->ClearSnapshot();
  keepSnapshot_ = keep;
}

// Switching on starts a fresh window, so time and frames from while the limiter was off don't
// count. Repeating the present setting leaves the running window alone.
void CClassicStageEngine::SetLimiterEnabled(bool enabled) {
  if (enabled == limiterEnabled_) return;
  limiterEnabled_ = enabled;
  if (enabled) {
    limiter_.frames = 0;
    limiter_.start = Now();
  }
}

// ---- the global engine --------------------------------------------------------------------------

bool CreateSpriteEngine() {
  // Any earlier engine is destroyed first, so two never exist together.
  DestroySpriteEngine();
  g_engine = new (std::nothrow) CClassicStageEngine();
  return true;
}

void DestroySpriteEngine() {
  delete g_engine;
  g_engine = nullptr;
}

CClassicStageEngine* GetSpriteEngine() {
  return g_engine;
}

// Builds afresh because an earlier draw may have used up the last build. The build goes through
// BuildView, so a capture also counts as a frame in the FPS, but not in the limiter.
bool CaptureScreen(ISurface* target) {
  if (target == nullptr || g_engine == nullptr) return false;
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  const auto renderer =
      common::AdoptRef(static_cast<IGraphEngine*>(main->QueryInterface(&IID_IGraphEngine)));
  if (renderer == nullptr) return false;
  if (!g_engine->BuildView()) return false;
  if (g_engine->keepSnapshot_ && g_engine->scene_ != nullptr) g_engine->scene_->TakeSnapshot();
  return renderer->CaptureToSurface(target);
}

// An empty block is valid and gives an empty file, even when its data pointer is null.
bool WriteMemoryToFile(const std::string& path, IMemory* memory) {
  if (memory == nullptr) return false;
  // The file is written beside the target and replaces it only when whole (CFile), so a failed
  // write keeps the previous capture.
  const uint32_t size = memory->GetSize();
  const uint8_t* data = memory->GetData();
  if (size > 0 && data == nullptr) return false;
  filesystem::CFile file;
  if (!file.Create(path)) return false;
  // A failed write makes the close fail and keep the old file.
  if (size > 0) file.Write(data, size);
  return file.Close();
}

}  // namespace pirrow
