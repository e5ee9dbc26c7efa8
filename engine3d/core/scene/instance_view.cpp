// Instance views and their list (instance_view.h).
#include "engine3d/core/scene/instance_view.h"

#include <cstring>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/game_texture.h"
#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/mesh_list.h"
#include "engine3d/core/scene/motion_keys.h"
#include "engine3d/core/scene/poly_object.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/scene/sphere_volume.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace teskengine {
namespace {

// Turns each scene instance into the drawable for its type, and keeps a list with one such view
// per instance slot. Build compares the instance's source with the object in hand and, when they
// differ, takes references or copies of the source and runs a job, on the worker or at once. The
// job leaves either an object or a failure flag and then clears a pending byte; a later Build on
// the calling side creates the GPU resources and drops what was held. Until both steps are done,
// Update, the collecting walks and the shadow pass leave that object alone. The worker and the
// calling thread share the object pointers, failure flags and held sources, so each pending byte
// has to be read before them.
bool IsPolyObjectType(int32_t type) {
  return type == CSceneInstance::kStaticMerged || type == CSceneInstance::kStaticSeparate;
}
bool IsMotionObjectType(int32_t type) {
  return type == CSceneInstance::kSkinnedMerged || type == CSceneInstance::kSkinnedSeparate;
}

// Takes the pointer by reference so that it is null afterwards; a second call on the same member
// then does nothing, which lets Clear and the Build methods release without checking first.
template <class T>
void ReleaseObject(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// The key of a failed motion build. For a model named "hero" the option gives "hero|1" and no
// option "hero|0", so a failure with one setting does not block a try with the other.
std::string MotionSource(const std::string& name, bool option) {
  return name + (option ? "|1" : "|0");
}

// The offset matrices of a skinned model: for every bone the inverse of its bind-pose world
// matrix.
std::vector<math::Matrix> BindPoseOffsets(const CCachedResource* resource) {
  const auto* data = dynamic_cast<const CPolyData*>(resource);
  // A null resource and one that is no CPolyData both end here, with an empty list of offsets.
  if (data == nullptr) return {};
  std::vector<math::Matrix> world;
  data->GetBindPoseWorldMatrices(world);
  const size_t count = world.size();
  std::vector<math::Matrix> offsets(count);
  // The inverse carries a vertex from model space into the bone's own space. For an unrotated,
  // unscaled bone bound at x = 3, the offset moves by -3, and a vertex at x = 5 lands at 2
  // relative to the bone.
  for (size_t i = 0; i < count; ++i) math::MatrixInverse(&world[i], &offsets[i]);
  return offsets;
}

}  // namespace

// The managers and the worker are kept as plain pointers with no reference taken, so they have to
// outlive the view; the destructor still uses some of them through Clear.
CInstanceView::CInstanceView(CResourceManager* resources, CGameTextureManager* gameTextures,
                             CSurfaceTextureManager* surfaceTextures,
                             thread::CWorkerThreadManager* worker, bool useWorker)
    : resources_(resources),
      gameTextures_(gameTextures),
      surfaceTextures_(surfaceTextures),
      worker_(worker),
      useWorker_(useWorker) {}

// A queued job carries a pointer to this view, so the view may not go away before its jobs have
// ended; Clear does that waiting.
CInstanceView::~CInstanceView() {
  Clear();
}

// A byte of 0 costs only the load. The acquire pairs with the release store at the end of each
// job, so whatever the job wrote is visible once 0 has been read.
void CInstanceView::WaitFor(const std::atomic<uint8_t>& pending) {
  if (pending.load(std::memory_order_acquire) != 0 && worker_ != nullptr) worker_->WaitAll();
}

// Covers the jobs only. Between the end of a job and the next Build this is already false,
// although the object still lacks its GPU resources and is not drawn.
bool CInstanceView::IsLoading() const {
  return polyPending_.load(std::memory_order_acquire) != 0 ||
         motionPending_.load(std::memory_order_acquire) != 0 ||
         billboardPending_.load(std::memory_order_acquire) != 0 ||
         particlePending_.load(std::memory_order_acquire) != 0;
}

// heldPoly_ serves both the polygon and the motion build. They cannot overlap, since an instance
// changing its type goes through Clear first. A null pointer also tells the other methods that the
// GPU step has been dealt with, so it is released only after that step.
void CInstanceView::ReleaseHeldPoly() {
  if (heldPoly_ != nullptr) {
    heldPoly_->Release();
    heldPoly_ = nullptr;
  }
}

void CInstanceView::ReleaseHeldParticle() {
  ReleaseObject(heldEffect_);
  ReleaseObject(heldInstance_);
}

// For each kind the wait comes before the release: a running job still reads the held source and
// may yet store its object, which would otherwise be written after the pointer had been emptied.
// The view can be built again afterwards.
void CInstanceView::Clear() {
  ReleaseObject(lineView_);
  WaitFor(particlePending_);
  ReleaseObject(particle_);
  ReleaseHeldParticle();
  WaitFor(billboardPending_);
  ReleaseObject(billboard_);
  billboardName_.clear();
  billboardFrames_ = 0;
  WaitFor(motionPending_);
  ReleaseObject(shadowSphere_);
  ReleaseObject(motion_);
  // Not a reference, only the address for comparison, so it is reset together with the motion
  // object that kept the model alive.
  motionData_ = nullptr;
  WaitFor(polyPending_);
  ReleaseObject(poly_);
  // Comes after the billboard and the other objects are gone, so that textures only they were
  // using can count as idle.
  if (gameTextures_ != nullptr) gameTextures_->ReleaseIdle();
  ReleaseHeldPoly();
  // Reset after all the waits, because a job that was still running could have set its flag until
  // then. Forgetting the failed sources lets the same data be tried again after a Clear.
  polyFailed_ = motionFailed_ = billboardFailed_ = particleFailed_ = false;
  failedPoly_.clear();
  failedMotion_.clear();
  failedBillboard_.clear();
  failedParticle_.clear();
  builtType_ = 0;
  visible_ = false;
}

// Starts a job and tells the caller whether to leave (true, it is on the worker) or to go on with
// the GPU step (false, it has already run here).
bool CInstanceView::Queue(std::atomic<uint8_t>& pending, void (CInstanceView::*job)()) {
  // Set before the job is handed over. Set afterwards, it could overwrite the 0 of a job that had
  // already finished, and the view would stay pending for good.
  pending.store(1, std::memory_order_release);
  if (useWorker_ && worker_ != nullptr) {
    worker_->AddJob(new thread::CWorkerThread<CInstanceView>(this, job));
    return true;
  }
  (this->*job)();
  return false;  // ran here: the caller goes on at once
}

// Meant to be called repeatedly: one call starts a job, a later one finishes it, and calls with
// nothing changed return early. False means a failed step; a job still running counts as true.
bool CInstanceView::Build(CSceneInstance* instance, const std::vector<int32_t>& options,
                          IGraphEngine* graph) {
  if (instance == nullptr) return false;
  // Clear empties the visible switch too: the type is settled first.
  if (builtType_ != instance->type) Clear();
  // Copied from the instance here, so a change of its visible switch reaches Update and drawing
  // only with the next Build.
  visible_ = instance->visible;
  bool ok = true;
  if (IsPolyObjectType(instance->type)) {
    ok = BuildPolyObject(instance, graph);
  } else if (IsMotionObjectType(instance->type)) {
    // Render option 0 is the creation option of motion objects; an empty list counts as off.
    ok = BuildMotionObject(instance, !options.empty() && options[0] != 0, graph);
  } else if (instance->type == CSceneInstance::kBillboard) {
    ok = BuildBillboard(instance, graph);
  } else if (instance->type == CSceneInstance::kParticleEffect) {
    ok = BuildParticleView(instance, graph);
  }
  // Stored even when the build failed, so the next call with the same type does not clear the view
  // and lose the remembered failure.
  builtType_ = instance->type;
  return ok;
}

// ---- polygon object (types 1 and 10)

bool CInstanceView::BuildPolyObject(CSceneInstance* instance, IGraphEngine* graph) {
  // While the job runs, poly_, polyFailed_ and heldPoly_ belong to it; nothing below may touch
  // them yet.
  if (polyPending_.load(std::memory_order_acquire) != 0) return true;
  if (heldPoly_ != nullptr) {  // a build has ended since the last frame
    if (polyFailed_) {
      // The name comes from the held model, the one the job really used; the instance may have
      // been given another in the meantime.
      failedPoly_ = heldPoly_->GetName();
      polyFailed_ = false;
      ReleaseHeldPoly();
    } else {
      // The job has succeeded here, so poly_ is set. Device objects are made on this side and not
      // in the job. The code then goes on to compare the data again: if the instance changed its
      // model during the job, the new object is released and another build starts.
      const bool made = poly_->CreateDeviceObjects(graph);
      ReleaseHeldPoly();
      if (!made) return false;
    }
  }
  // Data that is still loading is treated like no data: the old object goes and the failure is
  // forgotten, so the model gets a fresh try when it arrives.
  CCachedResource* data = instance->IsPolyDataPending() ? nullptr : instance->GetPolyData();
  if (data == nullptr) {
    ReleaseObject(poly_);
    failedPoly_.clear();
    return true;
  }
  // Compares addresses, not names: a reloaded model in a new resource object causes a rebuild even
  // under the same name.
  if (poly_ != nullptr && poly_->data() == data) return true;
  ReleaseObject(poly_);
  if (!failedPoly_.empty() && failedPoly_ == data->GetName()) return true;  // not again
  failedPoly_.clear();
  // This reference keeps the model alive for the job, whatever the instance does with its own
  // meanwhile.
  data->AddRef();
  heldPoly_ = data;
  if (Queue(polyPending_, &CInstanceView::PolyJob)) return true;
  // Reached only when the job ran inside Queue. A failed job left poly_ null, so this call returns
  // false; later calls with the same model stop at the remembered name and return true.
  const bool made = poly_ != nullptr && poly_->CreateDeviceObjects(graph);
  if (polyFailed_) failedPoly_ = heldPoly_->GetName();
  polyFailed_ = false;
  ReleaseHeldPoly();
  return made;
}

// Runs on the worker or inside Queue. It reads only the held model and the surface textures, and
// touches no graphics engine.
void CInstanceView::PolyJob() {
  auto* object = new CPolyObject;
  // Instances of one model draw from one vertex and index buffer.
  object->shareBuffers = true;
  auto* data = dynamic_cast<CPolyData*>(heldPoly_);
  if (data == nullptr || !object->Build(data, true, surfaceTextures_)) {
    ReportError(FormatToString(ENGINE_TEXT("ポリゴンオブジェクト【 %s 】\nの作成に失敗しました"),
                               heldPoly_->GetName()));
    // The object was not stored in poly_, so its reference has to be given back here.
    object->Release();
    polyFailed_ = true;
  } else {
    poly_ = object;
  }
  // Must stay last: the release store publishes poly_ or polyFailed_ to the thread that then reads
  // 0.
  polyPending_.store(0, std::memory_order_release);
}

// ---- motion object (types 2 and 11)

bool CInstanceView::BuildMotionObject(CSceneInstance* instance, bool option, IGraphEngine* graph) {
  // Same course as BuildPolyObject, with the creation option as a second part of the source:
  // changing either the model or the option makes a new object.
  if (motionPending_.load(std::memory_order_acquire) != 0) return true;
  if (heldPoly_ != nullptr) {
    if (motionFailed_) {
      failedMotion_ = MotionSource(heldPoly_->GetName(), motionOption_);
      motionFailed_ = false;
      ReleaseHeldPoly();
    } else {
      // The GPU half of the motion object, made on the calling side after the job has created it.
      // Only then is the held model dropped, which makes IsMotionObjectFinished true.
      const bool made = motion_->Build(graph);
      ReleaseHeldPoly();
      if (!made) return false;
    }
  }
  CCachedResource* data = instance->IsPolyDataPending() ? nullptr : instance->GetPolyData();
  if (data == nullptr) {
    ReleaseObject(motion_);
    failedMotion_.clear();
    return true;
  }
  if (motion_ != nullptr && motionOption_ == option && motionData_ == data) return true;
  ReleaseObject(motion_);
  if (!failedMotion_.empty() && failedMotion_ == MotionSource(data->GetName(), option)) {
    return true;
  }
  failedMotion_.clear();
  data->AddRef();
  heldPoly_ = data;
  // Set before the job starts, so the comparison above can recognise the finished object in a
  // later Build. The option goes the same way and is also read by the job, so neither may change
  // while it is pending.
  motionData_ = data;
  motionOption_ = option;
  if (Queue(motionPending_, &CInstanceView::MotionJob)) return true;
  const bool made = motion_ != nullptr && motion_->Build(graph);
  if (motionFailed_) failedMotion_ = MotionSource(heldPoly_->GetName(), motionOption_);
  motionFailed_ = false;
  ReleaseHeldPoly();
  return made;
}

void CInstanceView::MotionJob() {
  IMotionRenderServices* services = GetMotionRenderServices();
  IMotionObject* object = services != nullptr ? services->CreateMotionObject() : nullptr;
  // Having no render services counts as a failed load and takes the same path; ReleaseObject copes
  // with the null object.
  if (object == nullptr || !object->Create(heldPoly_, motionOption_, surfaceTextures_)) {
    ReportError(FormatToString(
        ENGINE_TEXT("モーションオブジェクト【 %s 】\nの読み込みに失敗しました"),
        heldPoly_->GetName()));
    ReleaseObject(object);
    motionFailed_ = true;
  } else {
    // The offsets are worked out before motion_ is set and the byte cleared, so a motion object
    // seen by the other thread already has them.
    object->SetOffsetMatrices(BindPoseOffsets(heldPoly_));
    motion_ = object;
  }
  motionPending_.store(0, std::memory_order_release);
}

// ---- billboard (type 3)

bool CInstanceView::BuildBillboard(CSceneInstance* instance, IGraphEngine* graph) {
  if (billboardPending_.load(std::memory_order_acquire) != 0) return true;
  // There is no resource to hold for a billboard, so the copied name plays the part of the held
  // pointer: while it is set, a build has been started but its GPU step is still to come.
  if (!billboardName_.empty()) {
    if (billboardFailed_) {
      // Made from the name and frame count the job used, in the same form as source below: "smoke"
      // with 8 frames gives "smoke|8". Changing only the frame count to 4 gives "smoke|4" and
      // allows a new try.
      failedBillboard_ = billboardName_ + "|" + std::to_string(billboardFrames_);
      billboardFailed_ = false;
      billboardName_.clear();
    } else {
      // Textures first; if they fail, the vertex buffer is not attempted.
      const bool made = billboard_->CreateTextures(graph) && billboard_->CreateVertexBuffer(graph);
      billboardName_.clear();
      if (!made) return false;
    }
  }
  const std::string& name = instance->GetDataName();
  const int32_t frames = instance->GetBillboardFrameCount();
  if (billboard_ != nullptr && billboard_->IsSameSource(name, frames)) return true;
  ReleaseObject(billboard_);
  const std::string source = name + "|" + std::to_string(frames);
  if (!failedBillboard_.empty() && failedBillboard_ == source) return true;
  failedBillboard_.clear();
  // Copies for the job, which must not read the instance from another thread while the scene may
  // be changing it.
  billboardName_ = name;
  billboardFrames_ = frames;
  if (Queue(billboardPending_, &CInstanceView::BillboardJob)) return true;
  const bool made = billboard_ != nullptr && billboard_->CreateTextures(graph) &&
                    billboard_->CreateVertexBuffer(graph);
  if (billboardFailed_) failedBillboard_ = source;
  billboardFailed_ = false;
  billboardName_.clear();
  return made;
}

void CInstanceView::BillboardJob() {
  IMotionRenderServices* services = GetMotionRenderServices();
  IBillboard* object = services != nullptr ? services->CreateBillboard(gameTextures_) : nullptr;
  // Empties the new billboard before its frames are loaded.
  if (object != nullptr) object->Clear();
  if (object == nullptr || !object->LoadTextures(billboardName_, billboardFrames_)) {
    ReportError(FormatToString(ENGINE_TEXT("ビルボード【 %s 】\nの読み込みに失敗しました"),
                               billboardName_));
    ReleaseObject(object);
    billboardFailed_ = true;
  } else {
    billboard_ = object;
  }
  billboardPending_.store(0, std::memory_order_release);
}

// ---- particle view (type 8)

bool CInstanceView::BuildParticleView(CSceneInstance* instance, IGraphEngine* graph) {
  if (particlePending_.load(std::memory_order_acquire) != 0) return true;
  if (heldEffect_ != nullptr) {
    if (particleFailed_) {
      failedParticle_ = instance->GetDataName();
      particleFailed_ = false;
      ReleaseHeldParticle();
    } else {
      // A finished job left a view without GPU resources; they are created here, before the held
      // effect and instance are let go.
      const bool made = particle_->Create(graph);
      ReleaseHeldParticle();
      if (!made) return false;
    }
  }
  IParticleEffect* effect =
      instance->IsParticlePending() ? nullptr : instance->GetParticleEffect();
  if (effect == nullptr) {
    ReleaseObject(particle_);
    failedParticle_.clear();
    return true;
  }
  // The edit counter is part of the source: an effect edited in place keeps its name but gets a
  // new view.
  if (particle_ != nullptr &&
      particle_->IsBuiltFrom(instance->GetDataName(), effect->GetEditCounter())) {
    return true;
  }
  ReleaseObject(particle_);
  if (!failedParticle_.empty() && failedParticle_ == instance->GetDataName()) return true;
  failedParticle_.clear();
  effect->AddRef();
  heldEffect_ = effect;
  // The instance is held too, because the job reads its data name for the error report.
  instance->AddRef();
  heldInstance_ = instance;
  if (Queue(particlePending_, &CInstanceView::ParticleJob)) return true;
  const bool made = particle_ != nullptr && particle_->Create(graph);
  if (particleFailed_) failedParticle_ = instance->GetDataName();
  particleFailed_ = false;
  ReleaseHeldParticle();
  return made;
}

void CInstanceView::ParticleJob() {
  IParticleServices* services = GetParticleServices();
  IParticleEffectView* object =
      services != nullptr ? services->CreateParticleEffectView(resources_) : nullptr;
  if (object == nullptr || !object->Build(heldEffect_, surfaceTextures_)) {
    ReportError(FormatToString(
        ENGINE_TEXT("パーティクルエフェクト【 %s 】\nの読み込みに失敗しました"),
        heldInstance_->GetDataName()));
    ReleaseObject(object);
    particleFailed_ = true;
  } else {
    particle_ = object;
  }
  particlePending_.store(0, std::memory_order_release);
}

// ---- per frame

bool CInstanceView::Update(CSceneInstance* instance, const CViewFrame& frame,
                           const std::vector<int32_t>& options, IGraphEngine* graph) {
  // A hidden view keeps its object but takes on no new state. Nothing to update counts as success,
  // as does an object still being built.
  if (!visible_ || builtType_ < 1 || builtType_ > 11 || instance == nullptr) return true;
  // The view is updated on the thread that places the instances.
  const S3D at = instance->GetPosOnOwnerThread();
  const math::Vector3 position{at.x, at.y, at.z};
  if (IsPolyObjectType(builtType_)) {
    // The byte is tested first, so the other two members are read only once the job is through. A
    // held model means Build has not made the device objects yet.
    if (polyPending_.load(std::memory_order_acquire) != 0 || poly_ == nullptr ||
        heldPoly_ != nullptr) {
      return true;
    }
    poly_->position = position;
    const float angles[3] = {instance->rotation.x, instance->rotation.y, instance->rotation.z};
    // The matrix is asked for again only when the angles change. rotationMade_ is needed for the
    // first frame: the stored angles start at zero, and an unrotated instance would otherwise
    // match them before any matrix had been fetched. Comparing bytes makes 0.0 and -0.0 differ,
    // which costs just one extra fetch.
    if (!rotationMade_ || std::memcmp(angles, rotationAngles_, sizeof(angles)) != 0) {
      std::memcpy(rotationAngles_, angles, sizeof(angles));
      rotationMatrix_ = instance->GetRotationMatrix();
      rotationMade_ = true;
    }
    poly_->baseMatrix = rotationMatrix_;
    poly_->scale = {instance->scale.x, instance->scale.y, instance->scale.z};
    // Three switches are copied as they are; the fourth is the instance's switch 2 as answered by
    // SwitchOn.
    for (int i = 0; i < 3; ++i) poly_->switches[i] = instance->drawSwitch[i];
    poly_->switches[3] = instance->SwitchOn(2);
    for (int i = 0; i < 4; ++i) {
      poly_->mulColour[i] = instance->multiplyColour[i];
      poly_->addColour[i] = instance->addColour[i];
    }
    poly_->alpha = instance->alpha;
    // The instance's alpha and mesh value overwrite those of every mesh on each update, so values
    // set directly on a mesh do not last.
    for (CMesh* mesh : poly_->meshList().meshes()) {
      mesh->alpha = instance->alpha;
      mesh->meshValue = instance->meshValue;
    }
    return poly_->Update(frame.view, frame.projection, frame.elapsedMs);
  }
  if (IsMotionObjectType(builtType_)) {
    const bool finished = IsMotionObjectFinished();
    if (finished && !UpdateMotionObject(instance, position, frame)) return false;
    // Called with finished false as well, so that switching the option off releases the sphere
    // even while a motion object is loading.
    return UpdateShadowSphere(finished, options, graph);
  }
  if (builtType_ == CSceneInstance::kBillboard) {
    if (billboardPending_.load(std::memory_order_acquire) != 0 || billboard_ == nullptr ||
        !billboardName_.empty()) {
      return true;
    }
    // The quad reads exactly four corners and four texture coordinates; shorter lists would be
    // read past their end. Entries beyond four are ignored.
    if (instance->corners.size() < 4 || instance->texCoords.size() < 4) return false;
    math::Vector3 corners[4];
    float uv[4][2];
    for (size_t i = 0; i < 4; ++i) {
      corners[i] = {instance->corners[i].x, instance->corners[i].y, instance->corners[i].z};
      uv[i][0] = instance->texCoords[i].first;
      uv[i][1] = instance->texCoords[i].second;
    }
    billboard_->SetCentre(position);
    billboard_->SetVertexPositions(corners);
    billboard_->SetTextureCoords(uv);
    billboard_->SetAlpha(instance->alpha);
    // The product is formed in a copy, since the frame's matrices are shared by all views of this
    // update.
    math::Matrix viewProjection = frame.view;
    math::MatrixMultiply(&viewProjection, &frame.projection);
    // The cast drops the fraction: frame 7.9 shows picture 7.
    return billboard_->Update(int32_t(instance->motionState.frame), viewProjection,
                              frame.cameraRight, frame.cameraUp);
  }
  if (builtType_ == CSceneInstance::kParticleEffect) {
    // The pending flag first: until it reads 0 the worker may still be writing the view.
    if (particlePending_.load(std::memory_order_acquire) != 0 || particle_ == nullptr ||
        heldEffect_ != nullptr) {
      return true;
    }
    if (particle_->Update(instance, frame, graph)) return true;
    // A view that fails once fails every frame: one report.
    return ReportErrorOnce(ENGINE_TEXT("パーティクルエフェクトビューのビルドに失敗しました"));
  }
  if (builtType_ == CSceneInstance::kDebugLines) {
    // Without lines the view is released, so CollectDrawables has nothing to add for this
    // instance.
    if (instance->debugLines.empty()) {
      ReleaseObject(lineView_);
      return true;
    }
    // Line views need no file, so they are made here on first use, without a job or a pending
    // byte.
    if (lineView_ == nullptr) {
      IMotionRenderServices* services = GetMotionRenderServices();
      lineView_ = services != nullptr ? services->CreateLineListView() : nullptr;
      if (lineView_ == nullptr) return false;
    }
    return lineView_->DrawLines(instance->debugLines, instance->multiplyColour,
                                instance->SwitchOn(0), instance->SwitchOn(1), graph);
  }
  return true;
}

// All three must hold: no job running, an object present, and its GPU step done, which the
// released model shows.
bool CInstanceView::IsMotionObjectFinished() const {
  return motionPending_.load(std::memory_order_acquire) == 0 && motion_ != nullptr &&
         heldPoly_ == nullptr;
}

bool CInstanceView::UpdateMotionObject(CSceneInstance* instance, const math::Vector3& position,
                                       const CViewFrame& frame) {
  // The motion's material animation, when a loaded motion has data: its object-level keys
  // scale and shift the instance's colours, its per-mesh keys then act mesh by mesh.
  const float at = instance->motionState.frame;
  MotionMaterialKeys keys;
  // A motion still loading leaves keys empty; the instance's own colours and alpha are then used
  // without any animation.
  IMotion* motion = instance->IsMotionPending() ? nullptr : instance->GetMotion();
  const bool animated = motion != nullptr && motion->HasData() && motion->GetMaterialKeys(keys);
  CFrameMulColor mul;
  CFrameAddColor add;
  float alpha = 1.0f;
  if (animated) {
    if (keys.objectMulColor != nullptr) mul = EvaluateMulColorKeys(*keys.objectMulColor, at);
    if (keys.objectAddColor != nullptr) add = EvaluateAddColorKeys(*keys.objectAddColor, at);
    if (keys.objectMulAlpha != nullptr) alpha = EvaluateMulAlphaKeys(*keys.objectMulAlpha, at);
  }
  const float angles[3] = {instance->rotation.x, instance->rotation.y, instance->rotation.z};
  motion_->SetPlacement(position, angles, {instance->scale.x, instance->scale.y, instance->scale.z},
                        instance->objectParam[1], instance->drawSwitch, instance->SwitchOn(2));
  if (CMeshList* meshes = motion_->GetMeshList(); meshes != nullptr) {
    const float keyMul[4] = {mul.r, mul.g, mul.b, mul.a};
    const float keyAdd[4] = {add.r, add.g, add.b, add.a};
    float mulColour[4], addColour[4];
    // Multiply colours are multiplied and add colours summed: an instance factor of 0.5 with a key
    // of 0.5 gives 0.25, an instance addend of 0.1 with a key of 0.2 gives 0.3.
    for (int i = 0; i < 4; ++i) {
      mulColour[i] = instance->multiplyColour[i] * keyMul[i];
      addColour[i] = instance->addColour[i] + keyAdd[i];
    }
    // Null tells the mesh list that there are no per-mesh keys; all the calls below still run, so
    // the instance's colours are set either way.
    const MaterialKeyLists* perMesh = animated ? &keys.meshes : nullptr;
    meshes->SetMulColor(mulColour, perMesh, at);
    meshes->SetAddColor(addColour, perMesh, at);
    meshes->SetMulAlpha(instance->alpha * alpha, perMesh, at);
    for (CMesh* mesh : meshes->meshes()) mesh->meshValue = instance->meshValue;
    meshes->SetTextureFrame(perMesh, at);
  }
  std::span<const math::Matrix> bones = instance->GetBoneMatrices();
  // bones is only a view into other storage. The bind pose therefore goes into a member, which is
  // still there when the motion object reads the span below.
  if (bones.empty() && instance->GetBindPoseMatrices(bindPose_)) bones = bindPose_;
  if (!motion_->Update(bones, frame.view, frame.projection, frame.elapsedMs,
                       instance->objectParam[0], frame.shadowSwitch)) {
    return ReportError(ENGINE_TEXT("モーションオブジェクトのビルドに失敗しました"));
  }
  return true;
}

bool CInstanceView::UpdateShadowSphere(bool finished, const std::vector<int32_t>& options,
                                       IGraphEngine* graph) {
  // An options list that is too short counts as off. This comes before the finished test, so the
  // sphere goes away at once.
  if (options.size() < 3 || options[2] == 0) {
    ReleaseObject(shadowSphere_);
    return true;
  }
  if (!finished) return true;
  if (shadowSphere_ == nullptr) {
    IMotionRenderServices* services = GetMotionRenderServices();
    shadowSphere_ = services != nullptr ? services->CreateShadowSphere() : nullptr;
    if (shadowSphere_ == nullptr) return false;
  }
  // Separate from making the object: if Create fails, the sphere is kept and Create is tried again
  // on the next update.
  if (!shadowSphere_->IsBuilt() && !shadowSphere_->Create(graph)) return false;
  // An object whose last update set no sphere (shadow cast off) leaves it at radius 0.
  CSphereVolume volume;
  motion_->GetBoundingSphere(volume);
  return shadowSphere_->Place(volume);
}

// Needs UpdateMotionObject to have run for this frame, since the sphere asked for is the one the
// last update set; with none set, nothing is appended.
void CInstanceView::CollectShadowSphere(CSphereVolumeList& list) const {
  if (!visible_ || !IsMotionObjectType(builtType_) || !IsMotionObjectFinished()) return;
  CSphereVolume volume;
  if (motion_->GetBoundingSphere(volume)) list.volumes.push_back(volume);
}

// Only finished objects go into the list; the tests match those in Update, so an object is not
// drawn before it could be given its placement.
void CInstanceView::CollectDrawables(CDrawInstanceList& list) {
  if (!visible_ || builtType_ < 1 || builtType_ > 11) return;
  if (polyPending_.load(std::memory_order_acquire) == 0 && poly_ != nullptr &&
      heldPoly_ == nullptr) {
    poly_->PrepareDraw(list);
  }
  if (IsMotionObjectFinished()) {
    list.Add(motion_);
    // A sphere whose Create has failed stays in shadowSphere_ unbuilt and is left out.
    if (shadowSphere_ != nullptr && shadowSphere_->IsBuilt()) list.Add(shadowSphere_);
  }
  if (billboardPending_.load(std::memory_order_acquire) == 0 && billboard_ != nullptr &&
      billboardName_.empty()) {
    list.Add(billboard_);
  }
  if (particlePending_.load(std::memory_order_acquire) == 0 && particle_ != nullptr &&
      heldEffect_ == nullptr) {
    list.Add(particle_);
  }
  if (lineView_ != nullptr) list.Add(lineView_);
}

// Other kinds and unfinished views count as success and leave the camera as it was.
bool CInstanceView::PrepareParticleView(CSceneInstance* instance, CSQT& camera) {
  if (builtType_ != CSceneInstance::kParticleEffect ||
      particlePending_.load(std::memory_order_acquire) != 0 || particle_ == nullptr ||
      heldEffect_ != nullptr || instance == nullptr) {
    return true;
  }
  if (particle_->Prepare(instance, camera)) return true;
  return ReportError(ENGINE_TEXT("パーティクルエフェクトビューのカメラビルドに失敗しました"));
}

// Only polygon and motion objects have draw states to set here; an unfinished one is skipped until
// a later frame.
void CInstanceView::ApplyDrawStates() {
  if (!visible_) return;
  if (polyPending_.load(std::memory_order_acquire) == 0 && poly_ != nullptr &&
      heldPoly_ == nullptr) {
    poly_->SetDrawStates(false);
  }
  if (motionPending_.load(std::memory_order_acquire) == 0 && motion_ != nullptr &&
      heldPoly_ == nullptr) {
    motion_->ApplyDrawFlags();
  }
}

// Polygon and motion objects are the only kinds that cast shadows here. An unfinished object is
// passed over as success; false means a shadow draw failed.
bool CInstanceView::DrawShadow(CShadowMap* shadowMap, IGraphEngine* graph, int32_t shadowSwitch) {
  if (!visible_ || builtType_ < 1 || builtType_ > 11) return true;
  if (polyPending_.load(std::memory_order_acquire) == 0 && poly_ != nullptr &&
      heldPoly_ == nullptr && !poly_->DrawShadow(shadowMap, graph)) {
    return false;
  }
  if (motionPending_.load(std::memory_order_acquire) == 0 && motion_ != nullptr &&
      heldPoly_ == nullptr && !motion_->DrawShadow(shadowMap, graph, shadowSwitch)) {
    return false;
  }
  return true;
}

bool CInstanceView::IsUpToDate(CSceneInstance* instance, bool option) {
  if (instance == nullptr || builtType_ != instance->type) return false;
  // Data still loading reads as null, so a finished polygon or motion object counts as out of date
  // while its instance waits for a new model.
  CCachedResource* data = instance->IsPolyDataPending() ? nullptr : instance->GetPolyData();
  // Each pending flag before its object: until it reads 0 the worker may still be writing it.
  if (IsPolyObjectType(builtType_) && polyPending_.load(std::memory_order_acquire) == 0 &&
      poly_ != nullptr) {
    return data != nullptr && poly_->data() == data;
  }
  if (IsMotionObjectType(builtType_) && motionPending_.load(std::memory_order_acquire) == 0 &&
      motion_ != nullptr) {
    return data != nullptr && motionData_ == data && motionOption_ == option;
  }
  if (builtType_ == CSceneInstance::kBillboard &&
      billboardPending_.load(std::memory_order_acquire) == 0 && billboard_ != nullptr) {
    return billboard_->IsSameSource(instance->GetDataName(), instance->GetBillboardFrameCount());
  }
  if (builtType_ == CSceneInstance::kParticleEffect &&
      particlePending_.load(std::memory_order_acquire) == 0 && particle_ != nullptr) {
    return !instance->IsParticlePending() && instance->GetParticleEffect() != nullptr &&
           particle_->IsBuiltFrom(instance->GetDataName(),
                                  instance->GetParticleEffect()->GetEditCounter());
  }
  return true;
}

// ---- the list

CInstanceViewList::~CInstanceViewList() {
  // Each deletion runs the view's Clear, which may wait on the worker, so the worker manager has
  // to outlive the list.
  for (CInstanceView* view : views_) delete view;
}

bool CInstanceViewList::Build(const CInstanceList& instances, const std::vector<int32_t>& options,
                              CSurfaceTextureManager* surfaceTextures, IGraphEngine* graph) {
  const size_t count = size_t(instances.GetCount());
  // Views beyond the new count are deleted before the resize, which would only drop their
  // pointers. With 5 views and 3 instances, slots 3 and 4 go; when the list grows, the new slots
  // start as null.
  for (size_t i = count; i < views_.size(); ++i) delete views_[i];
  views_.resize(count, nullptr);
  // A build that stops part way leaves both kinds assumed.
  hasParticleViews_ = hasMotionViews_ = true;
  bool particles = false, motions = false;
  for (size_t i = 0; i < count; ++i) {
    CSceneInstance* instance = instances.Get(int32_t(i));
    if (instance == nullptr) {
      // An emptied slot loses its view but keeps its place, so slot numbers go on matching those
      // of the instance list.
      delete views_[i];
      views_[i] = nullptr;
      continue;
    }
    if (views_[i] == nullptr) {
      views_[i] = new CInstanceView(resources_, gameTextures_, surfaceTextures, worker_, useWorker_);
    }
    // Stops at the first failure; later slots keep what they had until the next Build, and both
    // flags stay true.
    if (!views_[i]->Build(instance, options, graph)) return false;
    const int32_t type = views_[i]->GetBuiltType();
    particles = particles || type == CSceneInstance::kParticleEffect;
    motions = motions || IsMotionObjectType(type);
  }
  hasParticleViews_ = particles;
  hasMotionViews_ = motions;
  return true;
}

bool CInstanceViewList::UpdateAll(const CInstanceList& instances, const CViewFrame& frame,
                                  const std::vector<int32_t>& options, IGraphEngine* graph) {
  for (size_t i = 0; i < size_t(instances.GetCount()); ++i) {
    // More instances than views means Build has not run since the list grew. The slots before the
    // gap have already been updated by then.
    if (i >= views_.size()) return false;
    if (views_[i] != nullptr && !views_[i]->Update(instances.Get(int32_t(i)), frame, options, graph)) {
      return false;
    }
  }
  return true;
}

void CInstanceViewList::CollectDrawables(CDrawInstanceList& list) {
  for (CInstanceView* view : views_) {
    if (view != nullptr) view->CollectDrawables(list);
  }
}

void CInstanceViewList::ApplyDrawStatesAndCollect(size_t slots, CDrawInstanceList& list) {
  for (size_t i = 0; i < views_.size(); ++i) {
    CInstanceView* view = views_[i];
    if (view == nullptr) continue;
    // The limit applies to the draw states only; views from `slots` on are still collected.
    if (i < slots) view->ApplyDrawStates();
    view->CollectDrawables(list);
  }
}

void CInstanceViewList::CollectShadowSpheres(CSphereVolumeList& list) const {
  if (!hasMotionViews_) return;
  for (const CInstanceView* view : views_) {
    if (view != nullptr) view->CollectShadowSphere(list);
  }
}

bool CInstanceViewList::PrepareParticleViews(const CInstanceList& instances, CSQT& camera) {
  // The shortcut needs both conditions. With 3 views and 4 instances the walk still has to run, so
  // that slot 3 is answered with false and not hidden by the flag.
  if (!hasParticleViews_ && views_.size() >= size_t(instances.GetCount())) return true;
  for (size_t i = 0; i < size_t(instances.GetCount()); ++i) {
    if (i >= views_.size()) return false;
    if (views_[i] != nullptr &&
        !views_[i]->PrepareParticleView(instances.Get(int32_t(i)), camera)) {
      return false;
    }
  }
  return true;
}

bool CInstanceViewList::DrawShadows(CShadowMap* shadowMap, IGraphEngine* graph,
                                    int32_t shadowSwitch) {
  for (CInstanceView* view : views_) {
    if (view != nullptr && !view->DrawShadow(shadowMap, graph, shadowSwitch)) return false;
  }
  return true;
}

bool CInstanceViewList::IsUpToDate(const CInstanceList& instances, bool option) const {
  for (size_t i = 0; i < size_t(instances.GetCount()); ++i) {
    if (i >= views_.size()) return false;
    CSceneInstance* instance = instances.Get(int32_t(i));
    // An instance without a view and a view without an instance both count as out of date; two
    // nulls match.
    if ((instance == nullptr) != (views_[i] == nullptr)) return false;
    if (instance != nullptr && !views_[i]->IsUpToDate(instance, option)) return false;
  }
  return true;
}

// True as soon as one view has a job pending.
bool CInstanceViewList::IsLoading() const {
  for (const CInstanceView* view : views_) {
    if (view != nullptr && view->IsLoading()) return true;
  }
  return false;
}

}  // namespace teskengine
