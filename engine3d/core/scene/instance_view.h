// The render side of the scene instances: one view per instance slot turns the instance's
// model-side state into drawables (a polygon object for static models, a skinned motion object,
// a billboard, a particle-effect view, a line view for debug lines). Objects that read files or
// build meshes are made by a job on the worker; their GPU resources are made on the main thread
// in the first Build after the job has finished.
//
// A job that fails ends like one that succeeds: its pending byte is cleared; the next Build then
// releases the references held for it, remembers the source that failed (so that it is not tried
// again every frame while the instance keeps it) and counts the view as loaded. The job has
// reported the failure once; a change of the instance's data tries again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "foundation/math_kit.h"
#include "foundation/thread.h"

class IGraphEngine;

namespace teskengine {

class CCamera;
class CDrawInstanceList;
class CGameTextureManager;
class CInstanceList;
class CPolyObject;
class CResourceManager;
class CSceneInstance;
class CShadowMap;
class CSphereVolumeList;
class CSurfaceTextureManager;

// What the engine view hands every view each frame.
struct CViewFrame {
  math::Vector3 cameraPosition{0.0f, 0.0f, 0.0f};
  math::Vector3 cameraUp{0.0f, 1.0f, 0.0f};
  math::Vector3 cameraRight{1.0f, 0.0f, 0.0f};
  math::Matrix view{};
  math::Matrix projection{};
  float elapsedMs = 0.0f;
  int32_t shadowSwitch = -1;
};

class CInstanceView {
 public:
  CInstanceView(CResourceManager* resources, CGameTextureManager* gameTextures,
                CSurfaceTextureManager* surfaceTextures, thread::CWorkerThreadManager* worker,
                bool useWorker);
  virtual ~CInstanceView();
  CInstanceView(const CInstanceView&) = delete;
  CInstanceView& operator=(const CInstanceView&) = delete;

  bool Build(CSceneInstance* instance, const std::vector<int32_t>& options, IGraphEngine* graph);
  bool Update(CSceneInstance* instance, const CViewFrame& frame, const std::vector<int32_t>& options,
              IGraphEngine* graph);
  void Clear();
  void CollectDrawables(CDrawInstanceList& list);
  // A visible animated object's bounding sphere, when its last update set one.
  void CollectShadowSphere(CSphereVolumeList& list) const;
  // A built particle view's camera particle writes the scene camera's pose; false (reported)
  // when the view fails.
  bool PrepareParticleView(CSceneInstance* instance, CSQT& camera);
  void ApplyDrawStates();
  bool DrawShadow(CShadowMap* shadowMap, IGraphEngine* graph, int32_t shadowSwitch);
  bool IsLoading() const;
  // Whether the next jobs run on the worker (true) or at once on the calling thread.
  void SetUseWorker(bool use) { useWorker_ = use; }
  // Whether the view still matches the instance: the same type and, per kind, an object made
  // from the instance's current data (and option). A pending object, or none, counts as matching.
  bool IsUpToDate(CSceneInstance* instance, bool option);

  int32_t GetBuiltType() const { return builtType_; }
  CPolyObject* GetPolyObject() const { return poly_; }
  IMotionObject* GetMotionObject() const { return motion_; }
  IShadowSphere* GetShadowSphere() const { return shadowSphere_; }
  IBillboard* GetBillboard() const { return billboard_; }
  IParticleEffectView* GetParticleView() const { return particle_; }
  ILineListView* GetLineView() const { return lineView_; }

 private:
  bool BuildPolyObject(CSceneInstance* instance, IGraphEngine* graph);
  bool BuildMotionObject(CSceneInstance* instance, bool option, IGraphEngine* graph);
  bool BuildBillboard(CSceneInstance* instance, IGraphEngine* graph);
  bool BuildParticleView(CSceneInstance* instance, IGraphEngine* graph);
  // Placement, colours (the instance's combined with the motion's material keys), mesh values,
  // texture frames and bones into a finished motion object, then its update.
  bool UpdateMotionObject(CSceneInstance* instance, const math::Vector3& position,
                          const CViewFrame& frame);
  // Render option 2 on: a built sphere at the finished motion object's bounding sphere; off: none.
  bool UpdateShadowSphere(bool finished, const std::vector<int32_t>& options,
                          IGraphEngine* graph);
  bool IsMotionObjectFinished() const;
  bool Queue(std::atomic<uint8_t>& pending, void (CInstanceView::*job)());
  void WaitFor(const std::atomic<uint8_t>& pending);
  void ReleaseHeldPoly();
  void ReleaseHeldParticle();

  void PolyJob();
  void MotionJob();
  void BillboardJob();
  void ParticleJob();

  int32_t builtType_ = 0;
  bool visible_ = false;

  CPolyObject* poly_ = nullptr;
  // The instance's rotation matrix and the angles it was made from, bit for bit.
  float rotationAngles_[3] = {0.0f, 0.0f, 0.0f};
  math::Matrix rotationMatrix_{};
  bool rotationMade_ = false;
  std::atomic<uint8_t> polyPending_{0};
  bool polyFailed_ = false;  // written by the job before its pending byte is cleared
  CCachedResource* heldPoly_ = nullptr;

  IMotionObject* motion_ = nullptr;
  std::atomic<uint8_t> motionPending_{0};
  bool motionFailed_ = false;
  bool motionOption_ = false;
  // The model the motion object was made from (the object holds a reference to it).
  CCachedResource* motionData_ = nullptr;
  IShadowSphere* shadowSphere_ = nullptr;  // one reference

  IBillboard* billboard_ = nullptr;
  std::atomic<uint8_t> billboardPending_{0};
  bool billboardFailed_ = false;
  std::string billboardName_;
  int32_t billboardFrames_ = 0;

  IParticleEffectView* particle_ = nullptr;
  std::atomic<uint8_t> particlePending_{0};
  bool particleFailed_ = false;
  IParticleEffect* heldEffect_ = nullptr;
  CSceneInstance* heldInstance_ = nullptr;

  ILineListView* lineView_ = nullptr;
  // The bind pose handed to a motion object before its instance has bone matrices.
  std::vector<math::Matrix> bindPose_;

  // The source of the last failed build per kind ("" = none): its data name and, for the motion
  // object, its creation option.
  std::string failedPoly_, failedMotion_, failedBillboard_, failedParticle_;

  CResourceManager* resources_;
  CGameTextureManager* gameTextures_;
  CSurfaceTextureManager* surfaceTextures_;
  thread::CWorkerThreadManager* worker_;
  bool useWorker_;
};

// One view per slot of an instance list.
class CInstanceViewList {
 public:
  explicit CInstanceViewList(thread::CWorkerThreadManager* worker) : worker_(worker) {}
  virtual ~CInstanceViewList();
  CInstanceViewList(const CInstanceViewList&) = delete;
  CInstanceViewList& operator=(const CInstanceViewList&) = delete;

  void SetManagers(CResourceManager* resources, CGameTextureManager* gameTextures) {
    resources_ = resources;
    gameTextures_ = gameTextures;
  }
  // The list's switch and every view's.
  void SetUseWorker(bool use) {
    useWorker_ = use;
    for (CInstanceView* view : views_) {
      if (view != nullptr) view->SetUseWorker(use);
    }
  }

  bool Build(const CInstanceList& instances, const std::vector<int32_t>& options,
             CSurfaceTextureManager* surfaceTextures, IGraphEngine* graph);
  bool UpdateAll(const CInstanceList& instances, const CViewFrame& frame,
                 const std::vector<int32_t>& options, IGraphEngine* graph);
  void CollectDrawables(CDrawInstanceList& list);
  // One walk for the frame's draw: the draw states of the views of the first `slots` slots, and
  // every view's drawables into `list` (each view's own objects only, so one view after another
  // is the same as all states first).
  void ApplyDrawStatesAndCollect(size_t slots, CDrawInstanceList& list);
  // Empties nothing: appends the bounding sphere of every visible animated object that has one.
  void CollectShadowSpheres(CSphereVolumeList& list) const;
  bool PrepareParticleViews(const CInstanceList& instances, CSQT& camera);
  bool DrawShadows(CShadowMap* shadowMap, IGraphEngine* graph, int32_t shadowSwitch);
  bool IsLoading() const;
  // False at the first slot whose view is missing, left over or out of date.
  bool IsUpToDate(const CInstanceList& instances, bool option) const;
  CInstanceView* Get(size_t slot) const { return slot < views_.size() ? views_[slot] : nullptr; }

 private:
  std::vector<CInstanceView*> views_;
  // Whether the last Build left a particle view or an animated-object view (both true until a
  // Build has gone through): the walks that only those kinds answer are skipped without them.
  bool hasParticleViews_ = true;
  bool hasMotionViews_ = true;
  thread::CWorkerThreadManager* worker_;
  bool useWorker_ = true;
  CResourceManager* resources_ = nullptr;
  CGameTextureManager* gameTextures_ = nullptr;
};

}  // namespace teskengine
