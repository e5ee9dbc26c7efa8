// The sprite engine, its plug-in and scene renderer, captures and the frame pacing.
#include "render/sprites/sprite_engine.h"

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/interface_registry.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"
#include "host/window_interfaces.h"
#include "image/encode_cg.h"
#include "platform/clock.h"
#include "vm/host_interfaces.h"

namespace pirrow {

namespace {

CClassicStageEngine* g_engine = nullptr;

void ReleaseList(SpriteList& list) {
  for (CSprite* s : list) {
    if (s != nullptr) s->Release();
  }
  list.clear();
}

}  // namespace

// ---- frame counter ----------------------------------------------------------------------------

uint32_t CFPS::GetTime() {
  return timer != nullptr ? timer->GetTime() : thread::GetMonotonicTime();
}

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

bool CDXPlugin::Detach() {
  if (owner_ != nullptr && owner_->scene != nullptr) owner_->scene->Clear();
  if (renderer != nullptr) {
    IGraphEngine* held = renderer;
    renderer = nullptr;
    held->RemovePlugin(this);
    held->Release();
  }
  return true;
}

// ---- scene renderer ---------------------------------------------------------------------------

CSceneRenderer::~CSceneRenderer() {
  Clear();
}

bool CSceneRenderer::PrepareSprites(const SpriteList& list, IGraphEngine* renderer) {
  for (CSprite* s : list) {
    if (s == nullptr) continue;
    if (!s->MakeTexture(renderer)) {
      return usernotice::ShowError(ENGINE_TEXT("スプライト用テクスチャの作成に失敗しました"));
    }
    if (s->alphaClipper != nullptr && !s->alphaClipper->MakeTexture(renderer)) {
      return usernotice::ShowError(
          ENGINE_TEXT("アルファクリッパースプライト用テクスチャの作成に失敗しました"));
    }
  }
  for (CSprite* s : list) {
    if (s != nullptr && s->drawable != nullptr && !s->drawable->Update()) {
      return usernotice::ShowError(ENGINE_TEXT("Direct3Dプラグインのビルドに失敗しました"));
    }
  }
  return true;
}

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
    ClearSnapshot();
  }
  built = true;
  return true;
}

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

bool CSceneRenderer::TakeSnapshot() {
  ClearSnapshot();
  for (CSprite* s : current) {
    if (s == nullptr) continue;
    auto* copy = new (std::nothrow) CSprite();
    if (copy == nullptr) return false;
    copy->CopyFrom(*s);
    snapshot.push_back(copy);
  }
  return true;
}

void CSceneRenderer::ClearSnapshot() {
  ReleaseList(snapshot);
}

void CSceneRenderer::ClearSprites() {
  ReleaseList(current);
}

void CSceneRenderer::Clear() {
  currentRenderer.ReleaseBuffers();
  snapshotRenderer.ReleaseBuffers();
  if (transition != nullptr) transition->Release();
  transition = nullptr;
  built = false;
  ClearSnapshot();
  ClearSprites();
}

void ReleaseSpriteResources(CSceneRenderer* scene) {
  if (scene == nullptr) return;
  for (CSprite* s : scene->snapshot) {
    if (s != nullptr && s->drawable != nullptr) {
      s->drawable->Release();
      s->drawable = nullptr;
    }
  }
}

// ---- engine -------------------------------------------------------------------------------------

CClassicStageEngine::~CClassicStageEngine() {
  if (plugin != nullptr) plugin->Release();
  plugin = nullptr;
  delete scene;
  scene = nullptr;
  if (encoder != nullptr) encoder->Release();
  encoder = nullptr;
}

bool CClassicStageEngine::Init() {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  mainWindow = static_cast<IMainWindow3*>(main->QueryInterface(&IID_IMainWindow3));
  timer = static_cast<ITimer*>(main->QueryInterface(&IID_ITimer));
  if (mainWindow == nullptr || timer == nullptr) return false;
  if (encoder != nullptr) encoder->Release();
  encoder = encodecg::CreateEncoder();
  if (encoder == nullptr) return false;
  fps.timer = timer;
  fps.frames = 0;
  fps.framesPerSecond = 0.0f;
  fps.lastTime = fps.GetTime();
  limiterFrames = 0;
  limiterStart = timer->GetTime();
  CreateRenderObjects();
  return true;
}

bool CClassicStageEngine::CreateRenderObjects() {
  if (plugin != nullptr) plugin->Release();
  plugin = nullptr;
  delete scene;
  scene = nullptr;

  plugin = new (std::nothrow) CDXPlugin(this);
  if (plugin == nullptr) return false;
  if (plugin->renderer == nullptr) {
    auto* renderer = mainsystem::QueryMain<IGraphEngine>(IID_IGraphEngine);
    if (renderer == nullptr) return false;
    plugin->renderer = renderer;  // the reference of the answer
    if (!renderer->Initialize()) return false;
  }
  if (!plugin->renderer->AddPlugin(plugin)) return false;
  scene = new (std::nothrow) CSceneRenderer();
  if (scene == nullptr) return false;
  scene->Clear();
  scene->transition = new (std::nothrow) viewtrans::CDXTransition();
  if (scene->transition == nullptr) return false;
  return true;
}

int32_t CClassicStageEngine::ViewWidth() {
  if (mainWindow != nullptr) return mainWindow->GetViewWidth();
  return plugin != nullptr && plugin->renderer != nullptr ? plugin->renderer->GetViewWidth() : 0;
}

int32_t CClassicStageEngine::ViewHeight() {
  if (mainWindow != nullptr) return mainWindow->GetViewHeight();
  return plugin != nullptr && plugin->renderer != nullptr ? plugin->renderer->GetViewHeight() : 0;
}

uint32_t CClassicStageEngine::Now() {
  return timer != nullptr ? timer->GetTime() : thread::GetMonotonicTime();
}

void CClassicStageEngine::Sleep(uint32_t ms) {
  if (sleep != nullptr) {
    sleep(ms);
  } else {
    platform::SleepMilliseconds(ms);
  }
}

bool CClassicStageEngine::DrawFrame() {
  limiterFrames += 1;
  bool build = true;
  if (drawForced) {
    build = true;
  } else if (drawSuspended) {
    build = false;
  } else if (skipAllowed && skipMode) {
    skipCounter += 1;
    if (skipCounter < skipInterval) {
      build = false;
    } else {
      skipCounter = 0;
    }
  }
  if (build) {
    if (!BuildView()) return false;
    if (keepSnapshot && scene != nullptr) scene->TakeSnapshot();
    return true;
  }
  limiterFrames = 0;
  limiterStart = Now();
  fps.CountFrame();
  return true;
}

bool CClassicStageEngine::BuildView() {
  fps.CountFrame();
  if (scene == nullptr || plugin == nullptr) return false;
  if (!scene->Build(plugin->renderer, viewOffsetX, viewOffsetY, ViewWidth(), ViewHeight())) {
    return usernotice::ShowError(ENGINE_TEXT("Direct3Dビューの構築に失敗しました"));
  }
  return true;
}

bool CClassicStageEngine::DrawView() {
  if (scene == nullptr) return true;
  if (!scene->Draw(plugin != nullptr ? plugin->renderer : nullptr)) {
    return usernotice::ShowError(ENGINE_TEXT("Direct3Dビューの描画に失敗しました"));
  }
  return true;
}

bool CClassicStageEngine::BeginTransition(int32_t type) {
  if (scene == nullptr) return false;
  uint32_t option = 0;
  if (auto* options = mainsystem::QueryMain<IDXOption>(IID_IDXOption)) {
    if (!options->GetOption(0, &option)) option = 0;
  }
  if (scene->transition == nullptr || plugin == nullptr) return false;
  if (!scene->transition->Create(plugin->renderer, ViewWidth(), ViewHeight(), option)) {
    return false;
  }
  return scene->transition->Begin(type);
}

bool CClassicStageEngine::UpdateTransition(float progress) {
  fps.CountFrame();
  if (scene == nullptr || plugin == nullptr || scene->transition == nullptr) return false;
  if (!scene->Build(plugin->renderer, viewOffsetX, viewOffsetY, ViewWidth(), ViewHeight())) {
    return false;
  }
  scene->transition->SetProgress(progress);
  return true;
}

bool CClassicStageEngine::EndTransition() {
  if (scene == nullptr || scene->transition == nullptr) return false;
  return scene->transition->End();
}

void CClassicStageEngine::WaitNextFrame() {
  if (pauseWhileInactive && mainWindow != nullptr && !mainWindow->IsForeground()) Sleep(50);
  LimitFrameRate();
  Sleep(1);
}

uint32_t CClassicStageEngine::LimitFrameRate() {
  if (!limiterEnabled) return 0;
  const uint32_t elapsed = Now() - limiterStart;
  if (elapsed < 3000) {
    Sleep(limiterSleep);
    return limiterSleep;
  }
  const uint32_t rate = uint32_t(uint64_t(limiterFrames) * 1000 / 3000);
  if (rate > 90) {
    limiterSleep += 1;
  } else if (rate < 60 && limiterSleep > 0) {
    limiterSleep -= 1;
  }
  Sleep(limiterSleep);
  limiterFrames = 0;
  limiterStart = Now();
  return limiterSleep;
}

void CClassicStageEngine::SetKeepSnapshot(bool keep) {
  if (keepSnapshot && !keep && scene != nullptr) scene->ClearSnapshot();
  keepSnapshot = keep;
}

void CClassicStageEngine::SetLimiterEnabled(bool enabled) {
  if (enabled == limiterEnabled) return;
  limiterEnabled = enabled;
  if (enabled) {
    limiterFrames = 0;
    limiterStart = Now();
  }
}

// ---- the global engine --------------------------------------------------------------------------

bool CreateSpriteEngine() {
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

bool CaptureScreen(ISurface* target) {
  if (target == nullptr || g_engine == nullptr) return false;
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  auto* renderer = static_cast<IGraphEngine*>(main->QueryInterface(&IID_IGraphEngine));
  if (renderer == nullptr) return false;
  if (!g_engine->BuildView()) {
    renderer->Release();
    return false;
  }
  if (g_engine->keepSnapshot && g_engine->scene != nullptr) g_engine->scene->TakeSnapshot();
  const bool ok = renderer->CaptureToSurface(target);
  renderer->Release();
  return ok;
}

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
