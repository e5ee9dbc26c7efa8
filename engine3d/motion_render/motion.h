// An instance's handle on the shared data of one motion, and the loader that makes motion data
// for the resource manager's motion cache.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/core/engine3d_seams.h"
#include "foundation/ref.h"

namespace teskengine {

class CMotionData;
class CResourceManager;

class CMotion final : public common::RefCounted<IMotion> {
 public:
  explicit CMotion(CResourceManager* manager) : manager_(manager) {}

  // Drops the held motion; an empty name then gives true (no motion). Otherwise the motion data
  // comes from the manager's cache, with a reference of this handle's own.
  bool Load(const std::string& dataName, const std::string& motionName) override;
  int32_t GetBoneCount() override;
  const std::string& GetName() override { return name_; }
  bool HasData() override { return data_ != nullptr; }
  bool GetSQTList(float frame, std::vector<CSQT>& out) override;
  // False also for another kind of motion than this library's.
  bool GetBlendedMatrixList(IMotion* other, float rate, float frameA, float frameB,
                            std::vector<math::Matrix>& out) override;
  // The data's object and per-mesh material tracks.
  bool GetMaterialKeys(MotionMaterialKeys& out) override;
  // Null when no motion is held.
  const CMotionData* GetData() const { return data_; }

 private:
  ~CMotion() override;
  void Drop();

  CMotionData* data_ = nullptr;
  std::string name_;
  CResourceManager* manager_;
};

// Makes motion data from a motion's ".mot" and ".mpr" images; serves motions only (the other
// kinds answer null). Registered as the motion slot of the core's loader set.
IResourceLoaders* GetMotionDataLoader();

}  // namespace teskengine
