// Motion handles and the motion data loader (motion.h).
#include "engine3d/motion_render/motion.h"

#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/motion_keys.h"
#include "engine3d/motion_render/motion_data.h"

namespace teskengine {
namespace {

class MotionDataLoader final : public IResourceLoaders {
 public:
  CCachedResource* LoadPolyData(const std::string&, IResourceCacheOwner*, FileBytes, FileBytes,
                                const std::string&, bool) override {
    return nullptr;
  }
  CCachedResource* LoadMotionData(const std::string& key, IResourceCacheOwner* cache,
                                  FileBytes mot, FileBytes mpr) override {
    auto* data = new CMotionData(key, cache);
    // Fails only when the ".mot" image cannot be read; CMotionData::Load does not pass on a
    // failure in the ".mpr" image.
    if (!data->Load(mot, mpr)) {
      // Not yet in the cache: the owner is dropped first so that the last release tells nobody.
      data->SetOwnerCache(nullptr);
      data->Release();
      return nullptr;
    }
    return data;
  }
  IParticleEffect* LoadParticleEffect(const std::string&, const std::string&, FileBytes,
                                      CResourceManager*) override {
    return nullptr;
  }
};

}  // namespace

IResourceLoaders* GetMotionDataLoader() {
  // One loader for the whole program, made at the first call; callers must not delete it.
  static MotionDataLoader loader;
  return &loader;
}

CMotion::~CMotion() {
  Drop();
}

// Name and data go together, so GetName and HasData agree. The pointer is nulled because Load and
// the destructor both come here, and a second Release would give back a reference this handle no
// longer has.
void CMotion::Drop() {
  name_.clear();
  if (data_ != nullptr) {
    data_->Release();
    data_ = nullptr;
  }
}

bool CMotion::Load(const std::string& dataName, const std::string& motionName) {
  // The old motion goes before the new one is looked up, so a failed Load leaves the handle empty.
  Drop();
  // Tested before the manager, so clearing a motion works without one.
  if (motionName.empty()) return true;
  if (manager_ == nullptr) return false;
  CCachedResource* resource = manager_->LoadMotionData(dataName, motionName);
  if (resource == nullptr) return false;
  // Another kind of resource under a motion's key (a loader other than this library's) is not
  // played.
  auto* data = dynamic_cast<CMotionData*>(resource);
  if (data == nullptr) {
    // The manager's reference must be given back here, since Drop releases only what data_ holds.
    resource->Release();
    return false;
  }
  data_ = data;
  name_ = motionName;
  return true;
}

bool CMotion::GetSQTList(float frame, std::vector<CSQT>& out) {
  // Emptied even when the answer is false, so no poses of an earlier call remain.
  out.clear();
  if (data_ == nullptr) return false;
  data_->GetSQTList(out, frame);
  return true;
}

bool CMotion::GetBlendedMatrixList(IMotion* other, float rate, float frameA, float frameB,
                                   std::vector<math::Matrix>& out) {
  auto* second = dynamic_cast<CMotion*>(other);
  if (data_ == nullptr || second == nullptr || second->data_ == nullptr) return false;
  // Bone count and parent links come from this handle's data; the other motion supplies only
  // poses.
  data_->GetBlendedMatrixList(*second->data_, rate, out, frameA, frameB);
  return true;
}

bool CMotion::GetMaterialKeys(MotionMaterialKeys& out) {
  if (data_ == nullptr) return false;
  // These point into the shared data and hold no reference: they are good only while this handle,
  // or another, keeps the data alive.
  out.objectMulColor = &data_->objectDiffuse;
  out.objectAddColor = &data_->objectAmbient;
  out.objectMulAlpha = &data_->objectAlpha;
  out.meshes.mulColor = &data_->meshDiffuse;
  out.meshes.addColor = &data_->meshAmbient;
  out.meshes.mulAlpha = &data_->meshAlpha;
  out.meshes.textureFrame = &data_->meshTexture;
  return true;
}

int32_t CMotion::GetBoneCount() {
  return data_ == nullptr ? 0 : data_->GetBoneCount();
}

}  // namespace teskengine
