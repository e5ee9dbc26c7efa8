// The scene view of one 3D engine (scene_view.h).
#include "engine3d/motion_render/scene_view.h"

#include <cmath>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/light_param_file.h"
#include "engine3d/core/scene/orvel_model.h"
#include "engine3d/core/sqt.h"
#include "engine3d/motion_render/billboard.h"
#include "foundation/engine_text.h"
#include "render/graph_engine.h"

namespace teskengine {

namespace {

// The format of the scene target when the device gives no preference of its own.
constexpr int32_t kSceneTargetFormat = kRenderTextureRGBA8;
// Floating-point channels, since eight bits would be too coarse for depth. Unlike the scene format
// it is not checked with the device first; a failed Create makes BuildTargets answer false.
constexpr int32_t kDepthTargetFormat = kRenderTextureRGBA16F;

math::Matrix Identity() {
  math::Matrix m;
  math::MatrixIdentity(&m);
  return m;
}

}  // namespace

// No device is needed yet. The worker pointer is kept because ReleaseDeviceObjects builds a new
// instance view list on it.
COrvelView::COrvelView(thread::CWorkerThreadManager* worker)
    : renderer_(std::make_unique<CRenderer>()),
      worker_(worker),
      instanceViews_(std::make_unique<CInstanceViewList>(worker)),
      view_(Identity()),
      projection_(Identity()) {}

COrvelView::~COrvelView() { ReleaseDeviceObjects(); }

// Stored as well as passed on: ReleaseDeviceObjects replaces the instance view list, and the new
// one is given these pointers again. That lets this be called before or after Init.
void COrvelView::SetManagers(CResourceManager* resources, CGameTextureManager* gameTextures) {
  resources_ = resources;
  gameTextures_ = gameTextures;
  instanceViews_->SetManagers(resources, gameTextures);
  backCG_.SetGameTextureManager(gameTextures);
}

void COrvelView::SetUseWorker(bool use) {
  useWorker_ = use;
  instanceViews_->SetUseWorker(use);
}

// Returns the view to its state before Init, but keeps the model, the managers and the worker
// setting. The draw list is emptied first because it points at drawables it does not own, and the
// graph engine goes last because the objects released above were made from it.
void COrvelView::ReleaseDeviceObjects() {
  drawList_.Clear();
  surfaceTextures_.ReleaseIdle();
  loaded_ = false;
  debugLines_.reset();
  backCG_.Release();
  captureTarget_.Release();
  captureSurface_.reset();
  ssao_.Release();
  ssaoCreated_ = false;
  depthTarget_.Release();
  depthCreated_ = false;
  dof_.Release();
  dofCreated_ = false;
  sceneTarget_.Release();
  sceneCreated_ = false;
  if (viewport_ != nullptr) viewport_->Release();
  viewport_ = nullptr;
  shadowMaps_.Release();
  shadowBuilt_ = false;
  shadowSwitch_ = -1;
  // The instance views go (they wait for their jobs), and with them the last users of the
  // surface textures.
  instanceViews_ = std::make_unique<CInstanceViewList>(worker_);
  instanceViews_->SetManagers(resources_, gameTextures_);
  instanceViews_->SetUseWorker(useWorker_);
  surfaceTextures_.Clear();
  // Replaced while graph_ is still held: destroying the old renderer destroys its shader holder,
  // which resets the graph engine's render state.
  renderer_ = std::make_unique<CRenderer>();
  quality_ = 1;
  capable2_ = capable3_ = capable4_ = extra1_ = extra2_ = false;
  if (graph_ != nullptr) graph_->Release();
  graph_ = nullptr;
}

// Attaches the view to a graph engine, dropping everything made on the previous one. The caller
// must hold its own reference, since the old one is released before the new one is taken, even for
// the same engine. A null engine just detaches and answers false.
bool COrvelView::Init(COrvelModel* model, IGraphEngine* renderer) {
  ReleaseDeviceObjects();
  if (renderer == nullptr) return false;
  graph_ = renderer;
  graph_->AddRef();
  // The device's abilities are asked once here and reused on later frames; ComputeQuality,
  // BuildTargets and Build read these flags.
  capable2_ = graph_->CheckZMapCapability();
  capable3_ = graph_->IsShadowMapAvailable();
  capable4_ = graph_->CheckRenderCapability();
  extra1_ = graph_->IsFilterShaderAvailable();
  extra2_ = graph_->CheckRenderCapability();
  if (!renderer_->Init(graph_)) {
    return ReportError(ENGINE_TEXT("レンダラの初期化に失敗しました"));
  }
  instanceViews_->SetManagers(resources_, gameTextures_);
  backCG_.SetGameTextureManager(gameTextures_);
  model_ = model;
  return true;
}

bool COrvelView::DeviceReady() const {
  return graph_ != nullptr && graph_->IsInitialized() && !graph_->IsDeviceLost();
}

// Lowers the requested draw mode to what the device can do. Mode 3 without extra2_ becomes 2, or 1
// if extra1_ is missing too; mode 2 without extra1_ becomes 1. Other values pass unchanged. Needs
// a model.
int32_t COrvelView::ComputeQuality() const {
  int32_t q = model_->drawMode;
  if (q == 3 && !extra2_) {
    q = 2;
    if (!extra1_) q = 1;
  } else if (q == 2 && !extra1_) {
    q = 1;
  }
  return q;
}

// Refills one member vector and returns a reference to it, so the contents change with the next
// call.
const std::vector<int32_t>& COrvelView::DebugSwitches() {
  debugSwitches_.assign(model_->debugMode.values.begin(), model_->debugMode.values.end());
  return debugSwitches_;
}

// Derives the view matrix and the camera's world axes from the pose. The inverse rotation is the
// conjugate, which holds for a unit quaternion.
void COrvelView::ComputeMatrices(const CSQT& pose) {
  // The view turns the world by the inverse of the camera's rotation.
  const math::Quaternion inverse{-pose.rotation.x, -pose.rotation.y, -pose.rotation.z,
                                 pose.rotation.w};
  math::Matrix rotation, cameraRotation;
  math::MatrixFromQuaternion(&inverse, &rotation);
  math::MatrixFromQuaternion(&pose.rotation, &cameraRotation);
  const math::Vector3 back{-pose.translation.x, -pose.translation.y, -pose.translation.z};
  // Translation first, rotation second: the world is moved so that the camera sits at the origin
  // and is then turned around it. An unrotated camera at z = -5 therefore sees the world's origin
  // at z = 5.
  MatrixTranslation(&view_, &back);
  math::MatrixMultiply(&view_, &rotation);
  // The camera's axes in the world: the rows of its own rotation.
  cameraRight_ = {cameraRotation.m[0], cameraRotation.m[1], cameraRotation.m[2]};
  // Up and right go to the instance views with the frame; forward steers the fit of the shadow
  // maps.
  cameraUp_ = {cameraRotation.m[4], cameraRotation.m[5], cameraRotation.m[6]};
  cameraForward_ = {cameraRotation.m[8], cameraRotation.m[9], cameraRotation.m[10]};
  projection_ = model_->projection.matrix;
}

// Matches the off-screen targets to the current size and settings. A target is made when first
// wanted, made again when its size changes and released when no longer wanted. A failed Create
// leaves its flag false, so the next frame tries again. Needs quality_ to be up to date.
bool COrvelView::BuildTargets() {
  const int32_t width = model_->viewportWidth, height = model_->viewportHeight;
  const bool high = quality_ >= 2;
  const bool dofWanted =
      model_->GetRenderSetting(2) > 0 && high && graph_->IsDepthOfFieldAvailable();

  // The scene target.
  if (dofWanted) {
    const int32_t format =
        graph_->IsRenderTextureFormatSupported(kSceneTargetFormat) ? kSceneTargetFormat : 0;
    if (!sceneCreated_ || sceneTarget_.width() != width || sceneTarget_.height() != height ||
        sceneFormat_ != format) {
      sceneTarget_.Release();
      sceneCreated_ = sceneTarget_.Create(width, height, format, 0, false, graph_);
      sceneFormat_ = format;
      if (!sceneCreated_) return false;
    }
  } else if (sceneCreated_) {
    sceneTarget_.Release();
    sceneCreated_ = false;
  }

  // The depth-of-field frame.
  if (dofWanted) {
    // A frame that already has the right size is not rebuilt, but it still gets a chance to
    // restore what the device lost.
    if (!dofCreated_ || dof_.width() != width || dof_.height() != height) {
      dof_.Release();
      dofCreated_ = dof_.Create(width, height, graph_);
      if (!dofCreated_) return false;
    } else if (!dof_.Restore(graph_)) {
      return false;
    }
  } else if (dofCreated_) {
    dof_.Release();
    dofCreated_ = false;
  }

  // The depth target, for the soft fog edge, depth of field and the occlusion.
  const bool depthWanted =
      high && capable2_ &&
      ((model_->softFogEdgeEnabled > 0 && graph_->CheckZMapCapability()) ||
       (model_->GetRenderSetting(2) > 0 && graph_->IsDepthOfFieldAvailable()) ||
       (model_->ambientOcclusionEnabled > 0 && graph_->IsSSAOAvailable()));
  if (depthWanted) {
    if (!depthCreated_ || depthTarget_.width() != width || depthTarget_.height() != height) {
      depthTarget_.Release();
      depthCreated_ = depthTarget_.Create(width, height, kDepthTargetFormat, 0, false, graph_);
      if (!depthCreated_) return false;
    }
  } else if (depthCreated_) {
    depthTarget_.Release();
    depthCreated_ = false;
  }

  // The occlusion frame.
  const bool ssaoWanted =
      model_->ambientOcclusionEnabled > 0 && high && graph_->IsSSAOAvailable();
  // This does not look at capable2_, as the depth target does, so an occlusion frame can exist
  // without a depth target. That is why the drawing code tests both flags before using it.
  if (ssaoWanted) {
    if (!ssaoCreated_ || ssao_.width() != width || ssao_.height() != height) {
      ssao_.Release();
      ssaoCreated_ = ssao_.Create(width, height, graph_);
      if (!ssaoCreated_) return false;
    } else if (!ssao_.Restore(graph_)) {
      return false;
    }
  } else if (ssaoCreated_) {
    ssao_.Release();
    ssaoCreated_ = false;
  }
  return true;
}

// Prepares a frame for Draw: quality, instance views, camera, uploads, shadow maps and targets, in
// that order. The camera must be settled before UpdateAll, which receives its matrices, and the
// caster spheres are gathered after the instances have moved. Without a model or a working device
// it answers true, so a lost device is a skipped frame and not an error.
bool COrvelView::Build(uint32_t stepMs) {
  if (model_ == nullptr || !DeviceReady()) return true;
  quality_ = ComputeQuality();
  model_->shadingLevel = quality_;  // what the script reads back as the shading level
  if (gameTextures_ != nullptr) gameTextures_->SetReductionLevel(model_->textureReduction);

  const std::vector<int32_t>& switches = DebugSwitches();
  if (!instanceViews_->Build(model_->instances, switches, &surfaceTextures_, graph_)) {
    return ReportError(ENGINE_TEXT("インスタンスビューリストの生成に失敗しました"));
  }
  // The camera as a bone transform; a camera particle may take it over for the frame.
  CSQT& pose = cameraPose_;
  // `pose` refers to the member cameraPose_, so a pose taken over by a particle also reaches the
  // shadow fit and the eye position in Draw. A non-zero debug switch 3 leaves the model's own
  // camera in charge.
  model_->camera.GetSQT(&pose);
  if (model_->debugMode.Get(3) == 0 &&
      !instanceViews_->PrepareParticleViews(model_->instances, pose)) {
    return ReportError(ENGINE_TEXT("インスタンスビューリストのカメラビルドに失敗しました"));
  }

  ComputeMatrices(pose);
  CViewFrame frame;
  frame.cameraPosition = pose.translation;
  frame.cameraUp = cameraUp_;
  frame.cameraRight = cameraRight_;
  frame.view = view_;
  frame.projection = projection_;
  frame.elapsedMs = float(stepMs);
  // Still the value left by the previous Build, because this frame's shadow decision is made
  // further down.
  frame.shadowSwitch = shadowSwitch_;
  if (!instanceViews_->UpdateAll(model_->instances, frame, switches, graph_)) {
    return ReportError(ENGINE_TEXT("インスタンスビューリストのビルドに失敗しました"));
  }

  // Uploads spread over frames while loading runs on the worker; a loaded save makes them all.
  surfaceTextures_.ReleaseIdle();
  if (!surfaceTextures_.CreateTextures(graph_, useWorker_ && !loaded_)) {
    return ReportError(ENGINE_TEXT("サーフェステクスチャの作成に失敗しました"));
  }

  // Emptied first, since the spheres are added to the list; the shadow pass in Draw fits its light
  // to them.
  shadowSpheres_.volumes.clear();
  instanceViews_->CollectShadowSpheres(shadowSpheres_);

  const bool shadowsWanted =
      model_->shadowEnabled > 0 && quality_ >= 2 && capable3_ && graph_->IsShadowMapAvailable();
  if (shadowsWanted) {
    // Despite its name, splitCount serves as the size shift here: a value of 1 gives a map of 2048
    // texels a side. Changing it rebuilds the map.
    if (shadowMaps_.maps().empty() || shadowMaps_.sizeShift() != model_->splitCount) {
      if (!shadowMaps_.Create(model_->splitCount, graph_)) {
        shadowBuilt_ = false;
        shadowSwitch_ = -1;
        return ReportError(ENGINE_TEXT("シャドウマップの作成に失敗しました"));
      }
    }
    if (!shadowMaps_.Restore(graph_)) return false;
    shadowBuilt_ = true;
    shadowSwitch_ = model_->shadowEnabled;
  } else if (shadowBuilt_ || !shadowMaps_.maps().empty()) {
    shadowMaps_.Release();
    shadowBuilt_ = false;
    shadowSwitch_ = -1;
  }

  if (!BuildTargets()) return false;

  const float offset[3] = {0.0f, 0.0f, 0.0f};
  if (!backCG_.Build(model_->backCG.entries, model_->viewportX, model_->viewportY,
                     model_->viewportWidth, model_->viewportHeight, offset, graph_)) {
    return ReportError(ENGINE_TEXT("背景ＣＧのビルドに失敗しました"));
  }

  // The lines are collected again on each Build while debug switch 1 is on. DrawMainPasses tests
  // the same switch, so a list left from earlier is not shown once it is off.
  if (model_->debugMode.Get(1) != 0) {
    std::vector<CLine> lines;
    model_->detection.GetDebugLines(lines);
    if (debugLines_ == nullptr) debugLines_ = common::AdoptRef(new CLineListView);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!debugLines_->DrawLines(lines, white, false, false, graph_)) return false;
  }
  return true;
}

// Copies the frame's camera and the model's settings into the renderer's parameters, which stay
// there for the passes that follow. Must run after Build, which settles the camera pose and the
// depth target.
void COrvelView::FillRenderParam() {
  CRenderParam& r = renderer_->renderParam();
  r.eye[0] = cameraPose_.translation.x;
  r.eye[1] = cameraPose_.translation.y;
  r.eye[2] = cameraPose_.translation.z;
  CopyMatrixToRecord(view_, r.viewMatrix);
  r.nearClip = model_->projection.nearClip;
  r.farClip = model_->projection.farClip;
  CopyMatrixToRecord(model_->projection.matrix, r.projectionMatrix);
  // Without a depth target the shaders get no texture and a size of 1 by 1, so the size is not 0.
  r.zMapTexture = depthCreated_ ? depthTarget_.texture() : nullptr;
  r.zMapWidth = depthCreated_ ? depthTarget_.width() : 1;
  r.zMapHeight = depthCreated_ ? depthTarget_.height() : 1;
  r.textureFilter = model_->textureFilter;
  r.screenWidth = model_->viewportWidth;
  r.screenHeight = model_->viewportHeight;
  r.lighting = model_->GetRenderSetting(1);
  r.lightMap = model_->lightMapEnabled;
  r.specular = model_->specularEnabled;
  r.softFogEdge = model_->softFogEdgeEnabled;
  r.softFogEdgeRange = model_->renderValue5;
  r.sceneValueA = model_->renderValue6;
  r.sceneValueB = model_->renderValue7;
  for (int i = 0; i < 3; ++i) r.edgeColor[i] = model_->renderValues8To11[i];
  r.fogMode = model_->fogEnabled != 0 ? model_->fogSetting : 0;
  r.SetLightParamList(model_->lightParams);
  // Provisional: DrawMainPasses sets it again once it is known whether the shadow pass really
  // drew.
  r.shadow = shadowBuilt_;
  r.sceneValueC = model_->renderValue1;
  // Values 1 to 3 are handed to the shaders. The value 4 shows the occlusion alone and is handled
  // in DrawMainPasses, so here it counts as 0, as does anything else.
  const int32_t mode = model_->debugMode.Get(5);
  r.debugMode = mode >= 1 && mode <= 3 ? mode : 0;
}

// Reports two things: the return value is false on an error, and `drawn` tells whether there are
// maps to shade with. An unusable light matrix gives true with `drawn` false, and the frame goes
// on without shadows.
bool COrvelView::DrawShadowPass(bool& drawn) {
  drawn = false;
  if (shadowMaps_.maps().empty()) return false;
  shadowMaps_.lightDirection = model_->lightDirection;
  shadowMaps_.cameraView = view_;
  shadowMaps_.projection = model_->projection;
  shadowMaps_.cameraPosition = cameraPose_.translation;
  shadowMaps_.cameraDirection = cameraForward_;
  shadowMaps_.splitValues = model_->splitValuesA;
  // Gives each map a split value. Missing ones become 0, for which mode 1 falls back to the
  // directional fit.
  shadowMaps_.splitValues.resize(shadowMaps_.maps().size(), 0.0f);
  for (size_t i = 0; i < shadowMaps_.maps().size(); ++i) {
    const int32_t split = int32_t(i);
    if (!shadowMaps_.DrawSplit(split, model_->shadowSplitMode, shadowSpheres_,
                               model_->GetSplitDistance(split),
                               model_->GetSplitDistance(split + 1)))
      return false;
    CShadowMap* map = shadowMaps_.maps()[i];
    // A fit that gives no usable light matrix draws this frame without shadows.
    if (!map->IsLightMatrixUsable()) return true;
    if (!shadowMaps_.BeginRender(split)) return false;
    const bool cast = instanceViews_->DrawShadows(map, graph_, model_->shadowEnabled);
    // EndRender comes first in the test so that the pass is closed even when a caster failed to
    // draw.
    if (!map->EndRender() || !cast) return false;
  }
  drawn = true;
  return true;
}

// Switches to the model's rectangle with the full 0 to 1 depth range, creating the viewport object
// on first use. The caller must call Restore on it afterwards. A negative origin is refused.
bool COrvelView::ApplyModelViewport() {
  if (model_->viewportX < 0 || model_->viewportY < 0) return false;
  if (viewport_ == nullptr) viewport_ = graph_->CreateViewport();
  if (viewport_ == nullptr) return false;
  viewport_->Set(model_->viewportX, model_->viewportY, model_->viewportWidth,
                 model_->viewportHeight, 0.0f, 1.0f);
  if (!viewport_->Apply()) {
    return ReportError(ENGINE_TEXT("ビューポートの切り替えに失敗しました"));
  }
  return true;
}

// Draws the visible picture: background, opaque instances, edges, occlusion, a depth-only pass,
// blended instances, then debug views. It goes either straight to the current target or, for depth
// of field, into the scene target, which is then drawn to the view with the blur. The depth and
// shadow passes must have run before.
bool COrvelView::DrawMainPasses(CDrawInstanceList& list, bool shadows) {
  CRenderParam& render = renderer_->renderParam();
  const bool intoScene =
      sceneCreated_ && model_->GetRenderSetting(2) >= 1 && model_->dofEnabled;
  bool viewportApplied = false;
  // Goes through the viewport on the way out: passes `ok` on unless putting the old viewport back
  // fails. It does nothing to the viewport while none has been applied.
  auto restore = [&](bool ok) {
    if (viewportApplied && !viewport_->Restore()) {
      return ReportError(ENGINE_TEXT("ビューポートの復帰に失敗しました"));
    }
    return ok;
  };
  // The scene target has the size of the view and needs no offset. The model's viewport is applied
  // after it has ended, when its picture is put in place.
  if (intoScene) {
    if (!sceneTarget_.BeginRender() || !graph_->Clear(0, 1.0f)) return false;
  } else {
    if (!ApplyModelViewport()) return false;
    viewportApplied = true;
  }
  // From here on a failure leaves the scene target begun; it is ended before the answer.
  auto fail = [&]() {
    if (intoScene) sceneTarget_.EndRender();
    return restore(false);
  };

  if (!backCG_.Draw(graph_)) return fail();

  if (shadows) {
    CShadowMap& first = *shadowMaps_.maps().front();
    render.shadow = true;
    if (first.blurredTexture() == nullptr ||
        !first.blurredTexture()->Bind(5, kFilterLinear, 0, true))
      return fail();
    // The light matrix must belong to the map bound at stage 5; both come from the first map in
    // the list.
    math::Matrix light;
    shadowMaps_.GetLightMatrix(&light);
    math::Vector3 direction = model_->lightDirection;
    math::NormalizeVector3(&direction);
    CRenderShadowParam shadowParam;
    CopyMatrixToRecord(light, shadowParam.matrix);
    shadowParam.dirX = direction.x;
    shadowParam.dirY = direction.y;
    shadowParam.dirZ = direction.z;
    shadowParam.splitDistance = model_->GetSplitDistance(0);
    shadowParam.shadowValue = model_->shadowDepthBias;
    render.SetShadowParam(shadowParam);
  } else {
    render.shadow = false;
  }

  if (!list.DrawAll(0, renderer_.get(), graph_)) {
    ReportError(ENGINE_TEXT("非アルファインスタンス描画に失敗しました"));
    return fail();
  }
  if (model_->GetRenderSetting(0) >= 1) {
    // The flag and the cull mode live beyond this pass, so both are put back before the result is
    // examined. Otherwise a failed edge pass would carry over into later draws.
    render.edgePass = true;
    const bool drawn = graph_->SetCullMode(1) && list.DrawAll(1, renderer_.get(), graph_);
    graph_->SetCullMode(2);
    render.edgePass = false;
    if (!drawn) {
      ReportError(ENGINE_TEXT("エッジ描画に失敗しました"));
      return fail();
    }
  }
  if (!renderer_->ResetRenderState()) return fail();
  const int32_t debug5 = model_->debugMode.Get(5);
  // Comes after the opaque instances and before the blended ones, so the occlusion does not darken
  // transparent parts drawn over them. With debug value 4 the passes below are skipped, leaving
  // the occlusion picture uncovered.
  if (ssaoCreated_ && depthCreated_ &&
      !ssao_.Composite(graph_, SSAOColorFromParams(model_->occlusionValues), debug5 == 4))
    return fail();
  if (debug5 != 4) {
    // With colour writes off, pass 2 can change depth but not the picture; the blended passes 4, 5
    // and 6 then meet that depth. Colour writes are switched on again before the result is
    // checked.
    if (!graph_->SetBlendKind(kBlendOpaque) || !graph_->SetColorWrite(false)) return fail();
    const bool depthOnly = list.DrawAll(2, renderer_.get(), graph_);
    graph_->SetColorWrite(true);
    if (!depthOnly) return fail();
    if (!graph_->SetBlendKind(kBlendAlpha)) return fail();
    for (int32_t pass : {4, 5, 6}) {
      if (!list.DrawAll(pass, renderer_.get(), graph_)) return fail();
    }
  }
  if (model_->debugMode.Get(4) >= 1 && shadows) {
    for (CShadowMap* map : shadowMaps_.maps()) {
      if (!map->DrawDebugView(graph_)) {
        ReportError(ENGINE_TEXT("シャドウマップのデバッグ表示に失敗しました"));
        return fail();
      }
    }
  }
  if (model_->debugMode.Get(1) != 0 && debugLines_ != nullptr &&
      !debugLines_->Draw(6, renderer_.get(), graph_))
    return fail();
  if (!renderer_->ResetRenderState()) return fail();

  if (intoScene) {
    // The scene target must be ended before depth of field reads its texture. After this point
    // errors leave through `restore`, because `fail` would end the target a second time.
    if (!sceneTarget_.EndRender()) return restore(false);
    if (!ApplyModelViewport()) return false;
    viewportApplied = true;
    if (dofCreated_ && depthCreated_ &&
        !dof_.Draw(sceneTarget_.texture(), depthTarget_.texture(), graph_,
                   model_->projection.farClip, model_->dofValues[0], model_->dofValues[1],
                   model_->dofValues[2] * 0.001f))
      return restore(false);
  }
  return restore(true);
}

// Draws what the last Build prepared: instance states, shadow maps, depth, occlusion, then the
// main passes. The order matters because the main passes sample the results of the earlier ones.
// Without a model or a working device it answers true and draws nothing.
bool COrvelView::Draw() {
  if (model_ == nullptr || !DeviceReady()) return true;
  if (!graph_->SetBlendKind(kBlendOpaque)) return false;
  // The list holds no references: it is emptied on every way out of the draw.
  struct ClearOnReturn {
    CDrawInstanceList& list;
    ~ClearOnReturn() { list.Clear(); }
  } clearOnReturn{drawList_};
  CDrawInstanceList& list = drawList_;
  list.Clear();
  // The instances' draw states, then the drawables, view by view in one walk.
  const int32_t slots = model_->instances.GetCount();
  // A negative count is turned into 0 first, since the conversion to size_t would make it huge.
  instanceViews_->ApplyDrawStatesAndCollect(slots > 0 ? size_t(slots) : 0, list);
  if (!list.instances().empty()) list.Sort();
  FillRenderParam();

  bool shadows = false;
  if (shadowBuilt_ && !DrawShadowPass(shadows)) {
    return ReportError(ENGINE_TEXT("シャドウマップのビルドに失敗しました"));
  }
  // The shaders know two levels: the plain one for quality 1, the full one above.
  renderer_->config().ShadingLevel = quality_ >= 2 ? 3 : 2;
  renderer_->config().BumpTechnique = model_->sceneSetting;

  if (depthCreated_) {
    if (depthTarget_.texture() == nullptr || !depthTarget_.BeginRender()) return false;
    // Pass 3 fills the depth target that the occlusion, the depth of field and the shaders'
    // zMapTexture read. The target is ended even when the drawing failed.
    const bool drawn = graph_->Clear(0, 1.0f) && list.DrawAll(3, renderer_.get(), graph_);
    if (!depthTarget_.EndRender() || !drawn) {
      return ReportError(ENGINE_TEXT("インスタンスビューのＺマップ描画に失敗しました"));
    }
  }
  if (ssaoCreated_ && depthCreated_ &&
      !ssao_.RenderOcclusion(graph_, depthTarget_.texture(), depthTarget_.width(),
                             depthTarget_.height(), model_->projection, model_->occlusionValues))
    return false;

  if (!DrawMainPasses(list, shadows)) return false;
  graph_->ResetRenderState();
  return true;
}

// Answers false without a model. Debug switch 0 is passed on to the instance views' own check.
bool COrvelView::IsReady() {
  if (model_ == nullptr) return false;
  return instanceViews_->IsUpToDate(model_->instances, model_->debugMode.Get(0) != 0);
}

// Loading lasts until both the instance views have finished and the surface textures are all
// ready.
bool COrvelView::IsLoading() {
  return instanceViews_->IsLoading() || !surfaceTextures_.AreAllReady();
}

// Draws the current frame into its own target and counts the values of the first three bytes of
// its pixels into one table. `counters` must have room for 256 entries and is added to, not
// cleared: a 100 by 100 frame raises its total by 30000. On failure it is left untouched, because
// the sums are written at the very end.
bool COrvelView::GetColorHistogram(int32_t* counters) {
  if (counters == nullptr || model_ == nullptr || resources_ == nullptr || graph_ == nullptr)
    return false;
  // A step of 0 brings the frame up to date without advancing its time.
  if (!Build(0)) return false;
  const int32_t width = model_->viewportWidth, height = model_->viewportHeight;
  if (captureTarget_.texture() == nullptr || captureTarget_.width() != width ||
      captureTarget_.height() != height) {
    captureTarget_.Release();
    // Dropped along with the target, so the surface is made again at the new size.
    captureSurface_.reset();
    if (!captureTarget_.Create(width, height, kRenderTextureRGBA8, 0, false, graph_)) return false;
  }
  if (captureSurface_ == nullptr) {
    captureSurface_ = common::Ref<ISurface>::Adopt(resources_->CreateSurface(width, height));
    if (captureSurface_ == nullptr) return false;
  }
  if (!captureTarget_.BeginRender()) return false;
  // Draw begins and ends its shadow, depth and scene targets inside this capture.
  bool drawn = graph_->Clear(0, 1.0f) && Draw();
  if (!captureTarget_.EndRender() || !drawn) return false;
  if (!captureTarget_.texture()->CopyToSurface(captureSurface_.get())) return false;
  // Four tables side by side, so that a frame of few colours does not wait on one counter per
  // channel value; summed at the end.
  std::vector<int32_t> tables(4 * 256, 0);
  int32_t* t0 = tables.data();
  int32_t* t1 = t0 + 256;
  int32_t* t2 = t1 + 256;
  int32_t* t3 = t2 + 256;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = captureSurface_->GetPixelAddress(0, y);
    if (row == nullptr) return false;
    int32_t x = 0;
    // Takes two pixels, 8 bytes, per turn and skips the fourth byte of each. At width 5 the turns
    // start at x = 0 and 2, and the loop below counts the last pixel, x = 4.
    for (; x + 1 < width; x += 2) {
      const uint8_t* p = row + size_t(x) * 4;
      ++t0[p[0]];
      ++t1[p[1]];
      ++t2[p[2]];
      ++t3[p[4]];
      ++t0[p[5]];
      ++t1[p[6]];
    }
    // Which table a value goes into makes no difference, since the four are added together.
    for (; x < width; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      ++t2[p[0]];
      ++t3[p[1]];
      ++t0[p[2]];
    }
  }
  for (int32_t v = 0; v < 256; ++v) counters[v] += t0[v] + t1[v] + t2[v] + t3[v];
  return true;
}

// Registers COrvelView as the view the core makes by default. The maker returns a plain new object
// and keeps no pointer to it, so its receiver has to delete it. A new view draws nothing until
// Init has given it a graph engine and a model.
void InstallSceneView() {
  SetDefaultSceneViewMaker(
      [](thread::CWorkerThreadManager* worker) -> IOrvelSceneView* { return new COrvelView(worker); });
}

}  // namespace teskengine
