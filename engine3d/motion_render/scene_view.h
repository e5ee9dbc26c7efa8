// The scene view of one 3D engine: it turns the engine's scene model into a picture. Each frame
// the engine builds it (instance views, matrices, the GPU textures of the surfaces, the shadow
// maps, render targets and post effects the settings ask for, the background pictures) and then
// draws it into the current target inside the model's viewport: shadow maps, the depth map, the
// occlusion, the background pictures, opaque objects, edges, the occlusion composite, the
// later passes, debug views and depth of field. Every GPU object of an engine belongs to its
// view. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ref.h"
#include "engine3d/core/draw_instance.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/resources/surface_texture.h"
#include "engine3d/core/scene/instance_view.h"
#include "engine3d/core/scene/sphere_volume.h"
#include "engine3d/motion_render/back_cg_view.h"
#include "engine3d/motion_render/renderer/post_effects.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "foundation/math_kit.h"
#include "foundation/surface.h"

class IViewport;

namespace teskengine {

class CLineListView;

class COrvelView final : public IOrvelSceneView {
 public:
  explicit COrvelView(thread::CWorkerThreadManager* worker);
  ~COrvelView() override;
  COrvelView(const COrvelView&) = delete;
  COrvelView& operator=(const COrvelView&) = delete;

  void SetManagers(CResourceManager* resources, CGameTextureManager* gameTextures) override;
  void SetUseWorker(bool use) override;
  bool Init(COrvelModel* model, IGraphEngine* renderer) override;
  bool Build(uint32_t stepMs) override;
  bool Draw() override;
  bool IsReady() override;
  bool IsLoading() override;
  void SetLoaded() override { loaded_ = true; }
  // Adds the frame's pixels to 256 counters per colour byte (blue, green and red; alpha is
  // skipped). The counters are not cleared first.
  bool GetColorHistogram(int32_t* counters) override;
  void ReleaseDeviceObjects();

  // What the last build chose (for tests and the debugger).
  int32_t GetQuality() const { return quality_; }
  bool AreShadowMapsBuilt() const { return shadowBuilt_; }
  CSplitShadowMap& GetShadowMaps() { return shadowMaps_; }
  const CRenderTarget* GetSceneTarget() const { return sceneCreated_ ? &sceneTarget_ : nullptr; }
  const CRenderTarget* GetDepthTarget() const { return depthCreated_ ? &depthTarget_ : nullptr; }
  const CDOFFrame* GetDOFFrame() const { return dofCreated_ ? &dof_ : nullptr; }
  const CSSAOFrame* GetSSAOFrame() const { return ssaoCreated_ ? &ssao_ : nullptr; }
  const CSphereVolumeList& GetShadowSpheres() const { return shadowSpheres_; }
  CSurfaceTextureManager& GetSurfaceTextures() { return surfaceTextures_; }
  CBackCGView& GetBackCGView() { return backCG_; }
  CRenderer& GetRenderer() { return *renderer_; }

 private:
  bool DeviceReady() const;
  int32_t ComputeQuality() const;
  // The model's debug switches, copied into a list the view keeps (no allocation per frame).
  const std::vector<int32_t>& DebugSwitches();
  void ComputeMatrices(const CSQT& pose);
  bool BuildTargets();
  void FillRenderParam();
  bool DrawShadowPass(bool& drawn);
  bool DrawMainPasses(CDrawInstanceList& list, bool shadows);
  bool ApplyModelViewport();

  COrvelModel* model_ = nullptr;
  IGraphEngine* graph_ = nullptr;  // one reference
  std::unique_ptr<CRenderer> renderer_;
  thread::CWorkerThreadManager* worker_;
  int32_t quality_ = 1;
  // Capability answers: depth map, shadow map, high shading; the two extra quality levels.
  bool capable2_ = false, capable3_ = false, capable4_ = false;
  bool extra1_ = false, extra2_ = false;
  std::unique_ptr<CInstanceViewList> instanceViews_;
  // The drawables of the frame being drawn; empty outside Draw, its storage kept between frames.
  CDrawInstanceList drawList_;
  bool shadowBuilt_ = false;
  int32_t shadowSwitch_ = -1;
  CSplitShadowMap shadowMaps_;
  CSphereVolumeList shadowSpheres_;
  std::vector<int32_t> debugSwitches_;
  math::Matrix view_{};
  math::Matrix projection_{};
  math::Vector3 cameraRight_{1.0f, 0.0f, 0.0f};
  math::Vector3 cameraUp_{0.0f, 1.0f, 0.0f};
  math::Vector3 cameraForward_{0.0f, 0.0f, 1.0f};
  CSQT cameraPose_;  // the camera of the frame being built (a camera particle may move it)
  IViewport* viewport_ = nullptr;  // one reference, made on first use
  CRenderTarget sceneTarget_;
  bool sceneCreated_ = false;
  int32_t sceneFormat_ = 0;
  CDOFFrame dof_;
  bool dofCreated_ = false;
  CRenderTarget depthTarget_;
  bool depthCreated_ = false;
  CSSAOFrame ssao_;
  bool ssaoCreated_ = false;
  CBackCGView backCG_;
  // The colour histogram's target and read-back surface, kept while the viewport keeps its size.
  CRenderTarget captureTarget_;
  common::Ref<ISurface> captureSurface_;
  common::Ref<CLineListView> debugLines_;
  bool useWorker_ = true;
  bool loaded_ = false;
  CResourceManager* resources_ = nullptr;
  CGameTextureManager* gameTextures_ = nullptr;
  CSurfaceTextureManager surfaceTextures_;
};

// Makes every engine created from now on draw through a COrvelView.
void InstallSceneView();

}  // namespace teskengine
