// Scene instances: loading jobs, placement and the skeleton update (scene_instance.h).
#include "engine3d/core/scene/scene_instance.h"

#include <cmath>
#include <cstring>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/resources/zrc_loader.h"
#include "engine3d/core/scene/detection_2d.h"
#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/light_param_file.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/math_kit_inline.h"
#include "foundation/strings.h"
#include "render/render_param.h"

namespace teskengine {
namespace {

// These types are the ones whose data is a polygon model; Load and ExistsData both choose their
// path by this test.
bool IsPolyType(int32_t type) {
  return type == CSceneInstance::kStaticMerged || type == CSceneInstance::kSkinnedMerged ||
         type == CSceneInstance::kStaticSeparate || type == CSceneInstance::kSkinnedSeparate;
}

void ResetState(CMotionState& state) {
  state = CMotionState();
}

}  // namespace

CSceneInstance::CSceneInstance(C2DDetection* detection, thread::CWorkerThreadManager* worker)
    : detection_(detection), worker_(worker) {
  // Without render services no skeleton is created, which is why the code using skeleton_ tests it
  // for null.
  if (IMotionRenderServices* services = GetMotionRenderServices()) {
    skeleton_ = services->CreateSkeleton();
  }
}

CSceneInstance::~CSceneInstance() {
  // Unload waits for pending jobs first. The model job uses skeleton_, so the skeleton may be
  // deleted only afterwards.
  Unload();
  delete skeleton_;
}

void CSceneInstance::AddRef() {
  thread::CCriticalLock lock(lock_);
  ++refCount_;
}

void CSceneInstance::Release() {
  bool last = false;
  {
    thread::CCriticalLock lock(lock_);
    last = --refCount_ == 0;
  }
  // The deletion happens after the block above has let go of the lock: lock_ is a member, and
  // deleting inside the block would destroy it while it is still held.
  if (last) delete this;
}

int32_t CSceneInstance::GetRefCount() {
  thread::CCriticalLock lock(lock_);
  return refCount_;
}

// ---- jobs

bool CSceneInstance::StartJob(std::atomic<uint8_t>& pending, Job job, const bool& result) {
  // The flag is raised before the job is queued. Raised afterwards, it could overwrite the 0 of a
  // job that had already finished, and the load would look pending for good.
  pending.store(1, std::memory_order_release);
  if (useWorker && worker_ != nullptr) {
    worker_->AddJob(new thread::CWorkerThread<CSceneInstance>(this, job));
    // For a queued job true only means that it was accepted; its outcome is stored in the job's
    // result field later.
    return true;
  }
  (this->*job)();
  // The result is passed by reference, so this reads the value the job has just written and not
  // the one from before the call.
  return result;
}

// The acquire load pairs with the release store that ends each job: once 0 is seen, everything the
// job wrote is visible here. Without a worker there is nothing to wait for, as StartJob then runs
// the job inline.
void CSceneInstance::WaitFor(const std::atomic<uint8_t>& pending) const {
  if (pending.load(std::memory_order_acquire) != 0 && worker_ != nullptr) worker_->WaitAll();
}

bool CSceneInstance::IsLoading() const {
  return IsPolyDataPending() || IsMotionPending() || IsNextMotionPending() ||
         IsLightParamPending() || IsParticlePending();
}

// ---- loading

bool CSceneInstance::Load(const std::string& name) {
  // Asking for the current name again does nothing and answers true, whatever became of the
  // earlier load. Unload clears the name, so a load after it starts afresh.
  if (name == dataName_) return true;
  // The name is stored before the branches because the loaders and their jobs read it from the
  // member. The type has to be set before this call, as it picks the loader.
  dataName_ = name;
  if (IsPolyType(type)) return LoadPolyData();
  if (type == kBillboard) return CountBillboardFrames();
  if (type == kLightParam) return LoadLightParam();
  if (type == kParticleEffect) return LoadParticleEffect();
  return true;
}

// Only looks for the file and changes nothing in the instance. Model and particle names get their
// extension here, while a light parameter name is used as given; other types, billboards included,
// answer false.
bool CSceneInstance::ExistsData(const std::string& name) {
  if (resources_ == nullptr) return false;
  std::string file;
  if (IsPolyType(type)) {
    file = name + ".pol";
  } else if (type == kLightParam) {
    file = name;
  } else if (type == kParticleEffect) {
    file = name + ".3de";
  } else {
    return false;
  }
  return resources_->ExistsLooseFile(file) || resources_->GetArchive().Contains(file);
}

void CSceneInstance::Unload() {
  // Each release waits for its own job before dropping the data. The particle job writes
  // motionState, so its release has to come before the states are reset below.
  ReleaseParticleEffect();
  ReleaseLightParam();
  billboardFrames_ = 0;
  ReleaseMotion();
  ReleaseNextMotion();
  ResetState(motionState);
  ResetState(nextMotionState);
  ReleasePolyData();
  boneMatrices_.clear();
  // The jobs read dataName_ while they run, so it is cleared only after all the releases above
  // have waited for them.
  dataName_.clear();
  visible = true;
}

bool CSceneInstance::HasCollisionMesh() const {
  // The cast gives null both without data and for data of another class, so either case answers
  // false.
  const auto* data = dynamic_cast<const CPolyData*>(polyData_);
  return data != nullptr && data->HasCollisionMesh();
}

void CSceneInstance::ReleasePolyData() {
  // The job writes polyData_, so the pointer may be read and released only after it has ended.
  WaitFor(polyPending_);
  polyPending_.store(0, std::memory_order_release);
  if (polyData_ != nullptr) {
    // The collision entry is removed while the polygon data is still held, because
    // HasCollisionMesh reads that data.
    if (detection_ != nullptr && HasCollisionMesh()) {
      detection_->Remove(this);
      // The map keeps the removed triangles until this rebuild has run.
      if (useWorker && worker_ != nullptr) {
        // The queued job works on the detection object and not on this instance, so it does not
        // matter if the instance is gone when it runs.
        worker_->AddJob(new thread::CWorkerThread<C2DDetection>(detection_, &C2DDetection::Rebuild));
      } else {
        detection_->Rebuild();
      }
    }
    polyData_->Release();
    polyData_ = nullptr;
  }
  // Matrices of the old skeleton must not be applied to the next model. While the list is empty,
  // GetBonePos returns its point unchanged.
  boneMatrices_.clear();
}

bool CSceneInstance::LoadPolyData() {
  ReleasePolyData();
  // The motion belongs to the old model. It is dropped here, on the main thread, rather than by
  // the job: a motion job queued behind the model's job then loads the motion for the new model,
  // and the job never touches the motion fields the main thread reads.
  ReleaseMotion();
  // An empty name is a plain unload and counts as success.
  if (dataName_.empty()) return true;
  return StartJob(polyPending_, &CSceneInstance::PolyDataJob, polyResult_);
}

// Runs on the worker, or inside StartJob without one. The steps depend on each other: the skeleton
// is made from the loaded data, and the collision entry comes last. The first failing step is
// reported and leaves the result false; data that did load stays in polyData_ even if a later step
// fails.
void CSceneInstance::PolyDataJob() {
  polyResult_ = false;
  if (resources_ != nullptr) {
    const bool merge = type == kStaticMerged || type == kSkinnedMerged;
    polyData_ = resources_->LoadPolyData(dataName_, merge);
    if (polyData_ == nullptr) {
      ReportError(FormatToString(ENGINE_TEXT("ポリゴンデータ【 %s 】\nの読み込みに失敗しました"),
                                 dataName_));
    } else if (skeleton_ != nullptr && !skeleton_->Load(polyData_, resources_)) {
      ReportError(FormatToString(
          ENGINE_TEXT("ポリゴンデータ【 %s 】\nからのスケルトン作成に失敗しました"), dataName_));
    } else if (detection_ != nullptr && HasCollisionMesh() && !detection_->Add(this)) {
      ReportError(FormatToString(
          ENGINE_TEXT("ポリゴンデータ【 %s 】\nからの衝突判定マップの作成に失敗しました"),
          dataName_));
    } else {
      polyResult_ = true;
    }
  }
  // Lowered last, on success and failure alike: the main thread takes 0 as permission to read what
  // this job wrote.
  polyPending_.store(0, std::memory_order_release);
}

bool CSceneInstance::CountBillboardFrames() {
  billboardFrames_ = 0;
  if (dataName_.empty()) return true;
  // The pictures lie in a folder that bears their own name: "fx\smoke" gives the base
  // "fx\smoke\smoke", so the first picture is "fx\smoke\smoke.png" and the next
  // "fx\smoke\smoke[1].png".
  std::string base = dataName_;
  if (base.back() != '\\') base += '\\';
  const size_t cut = dataName_.find_last_of('\\');
  base += cut == std::string::npos ? dataName_ : dataName_.substr(cut + 1);
  auto exists = [this](const std::string& file) {
    return resources_ != nullptr &&
           (resources_->ExistsLooseFile(file) || resources_->GetArchive().Contains(file));
  };
  if (!exists(base + ".png")) return false;
  // The count starts at 1 for the unnumbered picture, so the number tried next equals the frames
  // found so far. With [1] and [2] present the loop ends at 3. A gap in the numbering ends the
  // count, and 1048576 bounds it.
  int32_t n = 1;
  while (n < (1 << 20) && exists(FormatToString("%s[%d].png", base, n))) ++n;
  billboardFrames_ = n;
  return true;
}

void CSceneInstance::ReleaseLightParam() {
  WaitFor(lightPending_);
  lightPending_.store(0, std::memory_order_release);
  if (lightParam_ != nullptr) {
    lightParam_->Release();
    lightParam_ = nullptr;
  }
}

bool CSceneInstance::LoadLightParam() {
  ReleaseLightParam();
  if (dataName_.empty()) return true;
  return StartJob(lightPending_, &CSceneInstance::LightParamJob, lightResult_);
}

void CSceneInstance::LightParamJob() {
  // No previous list can be lost here, since LoadLightParam releases the old one before starting
  // the job.
  lightParam_ = resources_ != nullptr ? resources_->LoadLightParam(dataName_) : nullptr;
  lightResult_ = lightParam_ != nullptr;
  if (!lightResult_) {
    ReportError(FormatToString(
        ENGINE_TEXT("ライトパラメータデータ【 %s 】\nの読み込みに失敗しました"), dataName_));
  }
  lightPending_.store(0, std::memory_order_release);
}

void CSceneInstance::ReleaseParticleEffect() {
  WaitFor(particlePending_);
  particlePending_.store(0, std::memory_order_release);
  if (particleEffect_ != nullptr) {
    particleEffect_->Release();
    particleEffect_ = nullptr;
  }
}

bool CSceneInstance::LoadParticleEffect() {
  ReleaseParticleEffect();
  if (dataName_.empty()) return true;
  return StartJob(particlePending_, &CSceneInstance::ParticleJob, particleResult_);
}

void CSceneInstance::ParticleJob() {
  particleEffect_ = resources_ != nullptr ? resources_->LoadParticleEffect(dataName_) : nullptr;
  particleResult_ = particleEffect_ != nullptr;
  if (!particleResult_) {
    ReportError(FormatToString(
        ENGINE_TEXT("パーティクルエフェクト【 %s 】\nの読み込みに失敗しました"), dataName_));
  } else {
    int32_t start = 0, end = 0;
    particleEffect_->GetFrameRange(start, end);
    motionState.begin = float(start);
    motionState.end = float(end);
    int32_t loopStart = -1, loopEnd = -1;
    const bool looped = particleEffect_->GetLoopFrames(loopStart, loopEnd);
    // Without loop frames the whole range loops. A range of 0 to 60 with loop frames 10 to 40
    // repeats 10 to 40; without them it repeats 0 to 60.
    motionState.loopBegin = looped ? float(loopStart) : motionState.begin;
    motionState.loopEnd = looped ? float(loopEnd) : motionState.end;
  }
  particlePending_.store(0, std::memory_order_release);
}

void CSceneInstance::ReleaseMotion() {
  // Waiting also keeps motionName_ unchanged while the job reads it. The playback state is left
  // alone; Unload resets it separately.
  WaitFor(motionPending_);
  motionPending_.store(0, std::memory_order_release);
  if (motion_ != nullptr) {
    motion_->Release();
    motion_ = nullptr;
  }
  motionName_.clear();
}

void CSceneInstance::ReleaseNextMotion() {
  WaitFor(nextMotionPending_);
  nextMotionPending_.store(0, std::memory_order_release);
  if (nextMotion_ != nullptr) {
    nextMotion_->Release();
    nextMotion_ = nullptr;
  }
  nextMotionName_.clear();
}

bool CSceneInstance::LoadMotion(const std::string& name) {
  ReleaseMotion();
  // Only the model's name is tested, not its data, so a motion can be requested while the model is
  // still loading. The old motion is already gone when this fails.
  if (dataName_.empty()) {
    return ReportError(FormatToString(
        ENGINE_TEXT("モーション【 %s 】のロードにおいて、オブジェクトがロードされていませんでした"),
        name));
  }
  motionName_ = name;
  if (name.empty()) return true;
  return StartJob(motionPending_, &CSceneInstance::MotionJob, motionResult_);
}

bool CSceneInstance::LoadNextMotion(const std::string& name) {
  ReleaseNextMotion();
  if (dataName_.empty()) {
    return ReportError(FormatToString(
        ENGINE_TEXT(
            "ネクストモーション【 %s 】のロードにおいて、オブジェクトがロードされていませんでした"),
        name));
  }
  nextMotionName_ = name;
  if (name.empty()) return true;
  return StartJob(nextMotionPending_, &CSceneInstance::NextMotionJob, nextMotionResult_);
}

void CSceneInstance::MotionJob() {
  IMotionRenderServices* services = GetMotionRenderServices();
  motion_ = services != nullptr ? services->CreateMotion(resources_) : nullptr;
  // The new motion object starts empty and loads itself by model and motion name. If that fails it
  // is released below, so a non-null motion_ after the job is one that loaded.
  motionResult_ = motion_ != nullptr && motion_->Load(dataName_, motionName_);
  if (!motionResult_) {
    ReportError(FormatToString(ENGINE_TEXT("モーション【 %s - %s 】\nの読み込みに失敗しました"),
                               dataName_, motionName_));
    if (motion_ != nullptr) motion_->Release();
    motion_ = nullptr;
  }
  motionPending_.store(0, std::memory_order_release);
}

void CSceneInstance::NextMotionJob() {
  IMotionRenderServices* services = GetMotionRenderServices();
  nextMotion_ = services != nullptr ? services->CreateMotion(resources_) : nullptr;
  nextMotionResult_ = nextMotion_ != nullptr && nextMotion_->Load(dataName_, nextMotionName_);
  if (!nextMotionResult_) {
    ReportError(FormatToString(
        ENGINE_TEXT("ネクストモーション【 %s - %s 】\nの読み込みに失敗しました"), dataName_,
        nextMotionName_));
    if (nextMotion_ != nullptr) nextMotion_->Release();
    nextMotion_ = nullptr;
  }
  nextMotionPending_.store(0, std::memory_order_release);
}

// Differs from ReleaseNextMotion in also resetting the playback state and in leaving
// nextMotionName_ as it is.
void CSceneInstance::ClearNextMotion() {
  WaitFor(nextMotionPending_);
  nextMotionPending_.store(0, std::memory_order_release);
  ResetState(nextMotionState);
  if (nextMotion_ != nullptr) {
    nextMotion_->Release();
    nextMotion_ = nullptr;
  }
}

void CSceneInstance::SwapNextMotion() {
  // Both motions are exchanged only when neither job may be writing its pointer.
  WaitFor(motionPending_);
  WaitFor(nextMotionPending_);
  // State and motion change places together, so each frame position stays with the motion it
  // belongs to.
  std::swap(motionState, nextMotionState);
  std::swap(motion_, nextMotion_);
}

bool CSceneInstance::CreateLightParamList() {
  // The job may still be about to store a loaded list; without the wait a default list could be
  // created here and then overwritten. An existing list is kept.
  WaitFor(lightPending_);
  if (lightParam_ == nullptr) {
    lightParam_ = new CLightParamList;
    lightParam_->SetDefault();
  }
  return true;
}

bool CSceneInstance::SaveLightParam(const std::string& name) {
  if (type != kLightParam || name.empty() || resources_ == nullptr) return false;
  // The script's name stays inside the loose data folder, as every name read from there.
  std::string folded;
  if (!common::IsNameInsideFolder(name) || !FoldResourceName(name, folded)) return false;
  // With nothing loaded this makes a default list, so saving then writes the default values.
  CreateLightParamList();
  // The data is built completely in memory first, so a failure while writing it out leaves an
  // existing file untouched.
  fileimage::CFileImageMaker writer;
  if (!teskengine::SaveLightParam(*lightParam_, writer)) return false;
  return filesystem::SaveFile(resources_->GetLooseFolder() + folded, writer.GetData(),
                              int32_t(writer.GetSize()));
}

// ---- placement

S3D CSceneInstance::GetPos() const {
  // The three coordinates are copied under the lock, so a reader on another thread never gets a
  // mix of old and new values.
  thread::CCriticalLock lock(positionLock_);
  return position_;
}

void CSceneInstance::SetPos(float x, float y, float z) {
  {
    thread::CCriticalLock lock(positionLock_);
    // An unchanged position returns early, which spares the collision update below.
    if (position_.x == x && position_.y == y && position_.z == z) return;
    position_ = {x, y, z};
  }
  // The pending test comes first because the job may be writing polyData_. A model still loading
  // needs no update here: its job adds the collision entry itself.
  if (IsPolyDataPending() || polyData_ == nullptr || detection_ == nullptr ||
      !HasCollisionMesh()) {
    return;
  }
  if (!detection_->Add(this)) {
    ReportError(ENGINE_TEXT("位置変更にともなう衝突判定データの更新に失敗しました"));
  }
}

// The fields do not follow the axis names: rotation.x turns about Y and rotation.y about X. The
// turns are applied in the order Y, X, Z, and changing that order changes the result whenever more
// than one angle is set.
math::Matrix CSceneInstance::GetRotationMatrix() const {
  math::Matrix result, rx, rz;
  math::MatrixRotationY(&result, rotation.x);
  math::MatrixRotationX(&rx, rotation.y);
  math::MatrixRotationZ(&rz, rotation.z);
  math::MatrixMultiply(&result, &rx);
  math::MatrixMultiply(&result, &rz);
  return result;
}

namespace {

// Same bits, so the same matrix: a zero of the other sign or another NaN counts as a change.
bool SameBits(const S3D& a, const S3D& b) {
  return std::memcmp(&a, &b, sizeof(S3D)) == 0;
}

// True when `cache` holds the matrix of these inputs.
template <class Cache>
inline bool Holds(const Cache& cache, const S3D& position, const S3D& rotation, const S3D& scale) {
  // The made flag is tested first, so a cache that was never filled cannot match by chance.
  return cache.made && SameBits(cache.position, position) && SameBits(cache.rotation, rotation) &&
         SameBits(cache.scale, scale);
}

// scale x Ry x Rx x Rz x translation.
math::Matrix MakeWorldMatrix(const S3D& at, const S3D& scale, const math::Matrix& rotationMatrix) {
  math::Matrix world, t;
  const math::Vector3 s{scale.x, scale.y, scale.z};
  const math::Vector3 p{at.x, at.y, at.z};
  MatrixScaling(&world, &s);
  math::MatrixMultiply(&world, &rotationMatrix);
  MatrixTranslation(&t, &p);
  // Translation comes last, so the position is neither scaled nor turned. With scale 2, no
  // rotation and position x 10, a point at x 1 lands at 12.
  math::MatrixMultiply(&world, &t);
  return world;
}

}  // namespace

// The position is read without its lock: only the thread that sets the placement writes it, and
// that is the thread that asks for the world matrix; the lock keeps readers on other threads
// (the collision data) apart from its writes.
math::Matrix CSceneInstance::GetWorldMatrix() const {
  return CurrentWorldMatrix();
}

const math::Matrix& CSceneInstance::CurrentWorldMatrix() const {
  WorldCache& cache = worldCache_;
  // The inputs are compared by value on every call, so a direct write to rotation or scale is
  // noticed without any change mark. The returned reference shows new contents after the next
  // rebuild; GetWorldMatrix gives a copy instead.
  if (!Holds(cache, position_, rotation, scale)) {
    cache.position = position_;
    cache.rotation = rotation;
    cache.scale = scale;
    cache.world = MakeWorldMatrix(cache.position, cache.scale, GetRotationMatrix());
    cache.made = true;
  }
  return cache.world;
}

math::Vector3 CSceneInstance::GetBonePos(const math::Vector3& point, int32_t bone) const {
  // Until the first skeleton update the matrix list is empty, so every bone number falls out of
  // range and the point comes back untransformed.
  if (polyData_ == nullptr || IsPolyDataPending() || bone < 0 ||
      size_t(bone) >= boneMatrices_.size()) {
    return point;
  }
  // The usual case, the matrix made for the same placement, checked here without a call.
  const math::Matrix& world =
      Holds(worldCache_, position_, rotation, scale) ? worldCache_.world : CurrentWorldMatrix();
  // The bone matrix is applied first and the placement second, taking the point from model space
  // to world space.
  return math::TransformedPoint(point, math::Product(boneMatrices_[size_t(bone)], world));
}

bool CSceneInstance::GetBindPoseMatrices(std::vector<math::Matrix>& out) const {
  // A pending load counts as no data, so polyData_ is not read while the job may be writing it.
  // The queries below follow the same rule.
  const auto* data = IsPolyDataPending() ? nullptr : dynamic_cast<const CPolyData*>(polyData_);
  if (data == nullptr) return false;
  data->GetBindPoseWorldMatrices(out);
  return true;
}

std::string CSceneInstance::GetPolyDataInfo() const {
  const auto* data = IsPolyDataPending() ? nullptr : dynamic_cast<const CPolyData*>(polyData_);
  return data == nullptr ? std::string() : data->GetInfoText();
}

bool CSceneInstance::GetObjectName(int32_t n, std::string& out) const {
  const auto* data = IsPolyDataPending() ? nullptr : dynamic_cast<const CPolyData*>(polyData_);
  if (data == nullptr || n < 0 || size_t(n) >= data->objectNames.size()) return false;
  const std::string& name = data->objectNames[size_t(n)];
  // An object without a name is treated like a missing one, and out keeps its old value in both
  // cases.
  if (name.empty()) return false;
  out = name;
  return true;
}

bool CSceneInstance::GetBoneRotation(int32_t n, math::Vector3& out) const {
  // This local hides the member of the same name: it receives the bone's rotation, not the
  // placement of the instance.
  math::Quaternion rotation;
  if (IsPolyDataPending() || skeleton_ == nullptr || !skeleton_->GetBoneRotation(n, rotation)) {
    return false;
  }
  QuaternionToEulerAngles(&rotation, &out);
  return true;
}

std::string CSceneInstance::GetMaterialInfo() const {
  const auto* data = IsPolyDataPending() ? nullptr : dynamic_cast<const CPolyData*>(polyData_);
  return data == nullptr ? std::string() : data->materialList.GetInfoText();
}

bool CSceneInstance::GetCorner(int32_t n, S3D& out) const {
  if (n < 0 || size_t(n) >= corners.size()) return false;
  out = corners[size_t(n)];
  return true;
}

CSceneInstance* CSceneInstance::GetLinkedInstance(int32_t n) const {
  if (owner_ == nullptr || n < 0 || size_t(n) >= linkedInstances.size()) return nullptr;
  // Links are kept as numbers and looked up in the owner's list on each call, so no pointer to
  // another instance is stored here.
  return owner_->Get(linkedInstances[size_t(n)]);
}

// ---- per frame

void CSceneInstance::UpdateSkeleton(uint32_t elapsedMs) {
  // On any of these conditions the matrices of the last update stay in place, so the pose freezes
  // instead of being lost.
  if (motion_ == nullptr || polyData_ == nullptr || !visible || IsMotionPending() ||
      IsPolyDataPending() ||
      skeleton_ == nullptr) {
    return;
  }
  // The pose list is a member so that its storage is reused from frame to frame.
  std::vector<CSQT>& pose = pose_;
  // A skeleton without a pose first gets frame 0 of the motion as its starting pose, before the
  // first Update moves it on.
  if (!skeleton_->IsPoseSet() && motion_->GetSQTList(0.0f, pose)) skeleton_->SetSQTList(pose);
  // Blending pairs the bones of both motions, so their counts must agree. If they differ, or the
  // next motion is missing or still loading, the current motion plays alone below.
  if (blend && !IsNextMotionPending() && nextMotion_ != nullptr &&
      motion_->GetBoneCount() == nextMotion_->GetBoneCount()) {
    if (!motion_->HasData() || !nextMotion_->HasData()) return;
    // The blended matrices go straight into boneMatrices_, so the skeleton's own Update does not
    // run in this branch.
    motion_->GetBlendedMatrixList(nextMotion_, blendRate, motionState.frame, nextMotionState.frame,
                                  boneMatrices_);
    return;
  }
  motion_->GetSQTList(motionState.frame, pose);
  // Update gets the elapsed time in seconds: 16 ms becomes 0.016.
  skeleton_->Update(pose, float(elapsedMs) * 0.001f);
  skeleton_->GetMatrixList(boneMatrices_);
}

}  // namespace teskengine
