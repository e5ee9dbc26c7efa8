// One thing placed in a 3D scene: a static or skinned polygon model, a billboard, a block of light
// parameters, a particle effect or a holder of debug lines. The instance keeps the model-side
// state only (its loaded resources and the values the script set); its view builds the GPU
// objects from it (instance_view.h).
//
// Loads run as jobs on the engine's worker thread unless the owning list switched the worker off.
// Each resource has a job-pending byte: 1 from the moment a load decides to load until its job
// ends (also on failure); while it is 1 nobody but the job touches that resource. A new load of a
// resource, Unload and the destructor first wait for the whole worker queue when its job is
// pending. The pending bytes are atomics: the job clears them with release order after its last
// write, and readers on the main thread load them with acquire order before they touch the
// resource.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/scene/motion_state.h"
#include "foundation/math_kit.h"
#include "foundation/thread.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace teskengine {

class C2DDetection;
class CLightParamList;
class CGameTextureManager;
class CInstanceList;
class CResourceManager;

struct S3D {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

}  // namespace teskengine

namespace teskengine {

// One instance record as read from a save, before it is applied to an instance.
struct CInstanceRecord {
  int32_t type = 0;
  std::string dataName;
  S3D position, storedVector, rotation, scale;
  std::vector<S3D> corners;
  std::vector<std::pair<float, float>> texCoords;
  float multiplyColour[4] = {}, storedColour[4] = {}, addColour[4] = {};
  float storedValue = 0.0f, alpha = 0.0f, meshValue = 0.0f;
  bool visible = false;
  bool drawSwitch[3] = {};
  std::vector<int32_t> switches;
  bool timeScaled = false;
  float storedValue2 = 0.0f;
  CMotionState motionState, nextMotionState;
  std::string motionName, nextMotionName;
  bool blend = false, storedSwitch = false;
  float blendRate = 0.0f;
  std::vector<int32_t> linkedInstances;
  float motionSpeed = 0.0f;
  int32_t billboardFrames = 0;
  bool hasLightParam = false;
  std::vector<float> lightParam;
  float objectParam[2] = {};
  bool useWorker = false, storedSwitch2 = false;
};

class CSceneInstance {
 public:
  // The instance types the engine knows; other values load nothing.
  static constexpr int32_t kStaticMerged = 1;
  static constexpr int32_t kSkinnedMerged = 2;
  static constexpr int32_t kBillboard = 3;
  static constexpr int32_t kLightParam = 4;
  static constexpr int32_t kParticleEffect = 8;
  static constexpr int32_t kDebugLines = 9;
  static constexpr int32_t kStaticSeparate = 10;
  static constexpr int32_t kSkinnedSeparate = 11;

  CSceneInstance(C2DDetection* detection, thread::CWorkerThreadManager* worker);
  virtual ~CSceneInstance();
  CSceneInstance(const CSceneInstance&) = delete;
  CSceneInstance& operator=(const CSceneInstance&) = delete;

  // Reference counting: the count starts at 1; Release destroys the instance at 0.
  void AddRef();
  void Release();
  int32_t GetRefCount();

  // ---- loading (true also when there is nothing to do)
  // Nothing when `name` is the current data name; else stores it and starts the type's load.
  bool Load(const std::string& name);
  bool ExistsData(const std::string& name);
  void Unload();
  bool LoadMotion(const std::string& name);
  bool LoadNextMotion(const std::string& name);
  void ClearNextMotion();
  void SwapNextMotion();
  // Type 4 and a non-empty name only: the light parameters (defaults when missing) as a LITP file,
  // written whole or not at all. The name must stay inside the resource manager's loose folder,
  // where the file is written.
  bool SaveLightParam(const std::string& name);
  bool CreateLightParamList();
  bool IsLoading() const;

  // ---- placement
  void SetPos(float x, float y, float z);
  S3D GetPos() const;
  // The position as GetPos gives it, read without the lock: for the owning thread only, the one
  // thread that writes it (the scene view's frame walk runs there).
  const S3D& GetPosOnOwnerThread() const { return position_; }
  // scale x Ry x Rx x Rz x translation (row vectors, degrees). Made again only when the position,
  // the rotation or the scale differs from the values the last one was made from. Like the
  // setters of the placement, on the owning (main) thread only; GetPos may be called anywhere.
  math::Matrix GetWorldMatrix() const;
  math::Matrix GetRotationMatrix() const;
  // `point` (w = 1) x bone matrix x world matrix; the point unchanged without polygon data or for
  // a bone outside the bone matrices.
  math::Vector3 GetBonePos(const math::Vector3& point, int32_t bone) const;
  // One matrix per bone of the model's bone list, its bind-pose world matrix (its rotation x
  // translation carried down from its parents), so that with the offset matrices the skinning
  // leaves the model as it stands; false without polygon data.
  bool GetBindPoseMatrices(std::vector<math::Matrix>& out) const;
  // The info texts of the model and of its material list; empty without polygon data.
  std::string GetPolyDataInfo() const;
  std::string GetMaterialInfo() const;
  // The name of the n-th object of the model in name order; false without polygon data, for n
  // out of range or an object without a name.
  bool GetObjectName(int32_t n, std::string& out) const;
  // The local rotation of skeleton bone n as degrees about X, Y and Z; false for a bone out of
  // range (also while the model loads: its job rebuilds the bones).
  bool GetBoneRotation(int32_t n, math::Vector3& out) const;
  bool GetCorner(int32_t n, S3D& out) const;
  CSceneInstance* GetLinkedInstance(int32_t n) const;

  // ---- per frame: the skeleton after both motion states have advanced
  void UpdateSkeleton(uint32_t elapsedMs);

  // ---- the saved record and the debug lines (scene_instance_record.cpp)
  // False only when the light-parameter block cannot be written.
  bool Save(fileimage::CFileImageMaker& writer) const;
  // ReadRecord, then ApplyRecord. A record that does not read whole changes nothing.
  bool Restore(fileimage::CFileImageAnalyser& reader);
  // Reads one record; false at a short read or at a count that is negative or larger than the
  // bytes left can hold.
  static bool ReadRecord(fileimage::CFileImageAnalyser& reader, CInstanceRecord& out);
  // Takes the record's values, then reloads its data, motion and next motion at once on this
  // thread (the worker switched off meanwhile; the record's use-worker switch is kept). False
  // when a load fails.
  bool ApplyRecord(const CInstanceRecord& record);
  void ClearDebugLines() { debugLines.clear(); }
  void AddDebugLine(const math::Vector3& p1, uint32_t c1, const math::Vector3& p2, uint32_t c2);
  void AddDebugSphere(const math::Vector3& centre, uint32_t colour, float radius);
  bool DrawBoneShapes(const CSceneInstance& target, int32_t selected1, int32_t selected2);

  // ---- set by the owning list
  void SetOwner(CInstanceList* owner) { owner_ = owner; }
  void SetResourceManager(CResourceManager* manager) { resources_ = manager; }
  void SetGameTextureManager(CGameTextureManager* manager) { gameTextures_ = manager; }
  void SetUseWorker(bool use) { useWorker = use; }
  bool GetUseWorker() const { return useWorker; }
  CResourceManager* GetResourceManager() const { return resources_; }

  // ---- resources (read only while the matching pending byte is 0)
  const std::string& GetDataName() const { return dataName_; }
  const std::string& GetMotionName() const { return motionName_; }
  const std::string& GetNextMotionName() const { return nextMotionName_; }
  CCachedResource* GetPolyData() const { return polyData_; }
  ISkeleton* GetSkeleton() const { return skeleton_; }
  IMotion* GetMotion() const { return motion_; }
  IMotion* GetNextMotion() const { return nextMotion_; }
  CLightParamList* GetLightParam() const { return lightParam_; }
  IParticleEffect* GetParticleEffect() const { return particleEffect_; }
  int32_t GetBillboardFrameCount() const { return billboardFrames_; }
  const std::vector<math::Matrix>& GetBoneMatrices() const { return boneMatrices_; }
  bool IsPolyDataPending() const { return polyPending_.load(std::memory_order_acquire) != 0; }
  bool IsMotionPending() const { return motionPending_.load(std::memory_order_acquire) != 0; }
  bool IsNextMotionPending() const {
    return nextMotionPending_.load(std::memory_order_acquire) != 0;
  }
  bool IsLightParamPending() const { return lightPending_.load(std::memory_order_acquire) != 0; }
  bool IsParticlePending() const { return particlePending_.load(std::memory_order_acquire) != 0; }

  // ---- values the script sets (read by the view and saved in the record)
  int32_t type = 0;
  S3D storedVector{1.0f, 0.0f, 0.0f};
  S3D rotation{};  // degrees about Y, X, Z
  S3D scale{1.0f, 1.0f, 1.0f};
  std::vector<S3D> corners = std::vector<S3D>(4);
  std::vector<std::pair<float, float>> texCoords{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f},
                                                 {1.0f, 1.0f}};
  float multiplyColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float storedColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float addColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float storedValue = 0.0f;
  float alpha = 1.0f;
  float meshValue = 0.0f;
  bool visible = true;
  bool drawSwitch[3] = {false, false, true};
  std::vector<int32_t> switches{1, 1, 1};
  bool timeScaled = true;
  float storedValue2 = 0.0f;
  CMotionState motionState;
  CMotionState nextMotionState;
  bool blend = false;
  bool storedSwitch = false;
  float blendRate = 0.0f;
  std::vector<int32_t> linkedInstances = std::vector<int32_t>(16, -1);
  float motionSpeed = 30.0f;
  std::vector<CLine> debugLines;
  float objectParam[2] = {0.1f, 0.5f};
  bool useWorker = true;
  bool storedSwitch2 = false;

  // Entry `index` of the switch list as on/off; a missing entry counts as on (a restored record
  // may hold fewer entries than the three the instance starts with).
  bool SwitchOn(size_t index) const { return index >= switches.size() || switches[index] != 0; }

 private:
  using Job = void (CSceneInstance::*)();
  // Queues `job` on the worker (answer true) or runs it at once (answer its result).
  bool StartJob(std::atomic<uint8_t>& pending, Job job, const bool& result);
  void WaitFor(const std::atomic<uint8_t>& pending) const;

  bool LoadPolyData();
  void ReleasePolyData();
  bool CountBillboardFrames();
  bool LoadLightParam();
  void ReleaseLightParam();
  bool LoadParticleEffect();
  void ReleaseParticleEffect();
  void ReleaseMotion();
  void ReleaseNextMotion();

  void PolyDataJob();
  void MotionJob();
  void NextMotionJob();
  void LightParamJob();
  void ParticleJob();

  bool HasCollisionMesh() const;
  // The world matrix, made again first when its inputs changed (owning thread only).
  const math::Matrix& CurrentWorldMatrix() const;

  // Guards the reference count only (re-entrant; nothing else is taken under it).
  thread::CCriticalSection lock_;
  int32_t refCount_ = 1;

  std::string dataName_;
  // The position is written under its own lock (re-entrant; nothing is called while it is held)
  // and read under it by GetPos. The world matrix last made, with the inputs it was made from,
  // belongs to the owning thread.
  struct WorldCache {
    bool made = false;
    S3D position, rotation, scale;
    math::Matrix world;
  };
  mutable thread::CCriticalSection positionLock_;
  S3D position_;
  mutable WorldCache worldCache_;

  ISkeleton* skeleton_ = nullptr;
  IMotion* motion_ = nullptr;
  std::atomic<uint8_t> motionPending_{0};
  bool motionResult_ = false;
  IMotion* nextMotion_ = nullptr;
  std::atomic<uint8_t> nextMotionPending_{0};
  bool nextMotionResult_ = false;
  std::string motionName_;
  std::string nextMotionName_;
  std::vector<math::Matrix> boneMatrices_;
  std::vector<CSQT> pose_;  // the skeleton update's scratch pose, kept to spare an allocation

  CCachedResource* polyData_ = nullptr;
  std::atomic<uint8_t> polyPending_{0};
  bool polyResult_ = false;
  C2DDetection* detection_ = nullptr;
  int32_t billboardFrames_ = 0;
  CLightParamList* lightParam_ = nullptr;
  std::atomic<uint8_t> lightPending_{0};
  bool lightResult_ = false;
  IParticleEffect* particleEffect_ = nullptr;
  std::atomic<uint8_t> particlePending_{0};
  bool particleResult_ = false;

  CInstanceList* owner_ = nullptr;
  thread::CWorkerThreadManager* worker_ = nullptr;
  CResourceManager* resources_ = nullptr;
  CGameTextureManager* gameTextures_ = nullptr;
};

}  // namespace teskengine
