// The skeleton of one scene instance: the bone hierarchy of its polygon model, the collision
// shapes attached to bones and its ".bone" file (the per-bone simulation parameters and the
// shapes; the hierarchy itself comes from the model).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/sqt.h"
#include "engine3d/motion_render/bone.h"
#include "foundation/math_kit.h"

namespace teskengine {

class CPolyData;
class CResourceManager;

// A collision primitive in the local space of its bone. Kind 0 is a sphere centred at point A;
// other kinds are kept and saved unchanged.
class CCollisionShape {
 public:
  virtual ~CCollisionShape() = default;

  int32_t kind = 0;
  math::Vector3 pointA{0.0f, 0.0f, 0.0f};
  math::Vector3 pointB{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

class CBoneCollisionShape {
 public:
  virtual ~CBoneCollisionShape() = default;

  // Keeps the indices ascending and free of duplicates.
  void AddIndex(int32_t value);
  // Two spheres (kind 0) at their bones' stored world transforms: true when they touch or
  // overlap, with `push` the move that parts this one from the other (zero for one centre).
  bool IntersectSphere(const CBoneCollisionShape& other, const CBoneList& bones,
                       math::Vector3& push) const;

  CCollisionShape shape;
  int32_t bone = -1;  // -1: attached to no bone
  std::vector<int32_t> indices;
};

class CBoneCollisionShapeList {
 public:
  virtual ~CBoneCollisionShapeList() = default;

  void Clear() { shapes_.clear(); }
  void Add(const CBoneCollisionShape& shape) { shapes_.push_back(shape); }
  // False for an index outside the list; the later shapes move down one place.
  bool Remove(int32_t index);
  int32_t GetCount() const { return int32_t(shapes_.size()); }
  const std::vector<CBoneCollisionShape>& GetShapes() const { return shapes_; }
  CBoneCollisionShape* Get(int32_t index);

 private:
  std::vector<CBoneCollisionShape> shapes_;
};

class CSkeleton final : public ISkeleton {
 public:
  // Bound on the shapes a ".bone" file may hold.
  static constexpr int32_t kMaxShapes = 65536;

  ~CSkeleton() override = default;

  // The load from polygon data: its bone list (IPolyBoneList) and its name, through LoadBones.
  // Null, or a resource without a bone list, fails.
  bool Load(CCachedResource* polyData, CResourceManager* manager) override;
  // The load from the model's bones: `parents` are its parent indexes, `modelName` its name. A
  // parent outside -1..count-1, a bone that is its own ancestor or an unreadable ".bone" file
  // fails; a model without bones gives an empty skeleton without looking for the file.
  bool LoadBones(std::span<const int32_t> parents, const std::string& modelName,
                 CResourceManager* manager);
  // Whether `parents` can make a hierarchy: every parent in -1..count-1 and no bone its own
  // ancestor (the evaluation order and the simulation walk chains that must end).
  static bool CheckParents(std::span<const int32_t> parents);
  // The same from a model's polygon data: its bones' parents and its resource name; false
  // without data.
  bool Load(const CPolyData* data, CResourceManager* manager);
  // From any bone list: its parents, then the ".bone" file of the model's name.
  bool LoadFrom(const IPolyBoneList& list, const std::string& modelName,
                CResourceManager* manager);
  // Reads the file named by the name field (archive or loose). A missing or empty file leaves the
  // defaults and is not an error.
  bool ReadBON(CResourceManager* manager);
  // The same from the file's bytes; the dynamic-bones flag follows the bone records. Bones read
  // before a failure keep their new values, shapes read before it stay in the list.
  bool ReadBON(FileBytes file);
  // The file's bytes for the current bones and shapes.
  std::vector<uint8_t> WriteBON() const;
  // Writes the file whole or not at all to `looseFolder` (an engine path ending in a separator)
  // joined with the name field, which must stay inside that folder.
  bool Save(const std::string& looseFolder) const;
  void Clear();

  // False, changing nothing, unless the list has one transform per bone.
  bool SetSQTList(const std::vector<CSQT>& list) override;
  // World pass, then each bone's world matrix at its index; `out` is resized to the bone count.
  void GetMatrixList(std::vector<math::Matrix>& out) override;
  // The translation row of the bone's stored world transform; the origin outside the list.
  math::Vector3 GetBonePosition(int32_t index) const;
  void StoreBonePositions();

  // The solver's stop distance and passes per move.
  static constexpr float kConvergence = 0.00001f;
  static constexpr int32_t kSolverPasses = 5;

  // One frame: the motion's transforms for the bones it drives, then, with dynamic bones, one
  // simulation step of dt seconds over the stored world transforms. A step of dt <= 0 (or NaN)
  // is skipped: the velocities would divide by it.
  void Update(const std::vector<CSQT>& list, float dt) override;
  // Every bone that is not dynamic takes list[i]; nothing changes for a list of another length.
  void SetLocalTransforms(const std::vector<CSQT>& list);
  void MoveByVelocity(float dt);
  void ResolveCollisions();
  void UpdateVelocities(float dt);
  // Turns the dynamic ancestors of a dynamic bone so that it moves by `displacement`, within
  // their angle limits. A pass whose joint frame has no finite inverse is skipped.
  void MoveBone(int32_t index, const math::Vector3& displacement);

  CBoneList& GetBones() { return bones_; }
  const CBoneList& GetBones() const { return bones_; }
  CBoneCollisionShapeList& GetShapes() { return shapes_; }
  const CBoneCollisionShapeList& GetShapes() const { return shapes_; }
  const std::string& GetName() const { return name_; }
  int32_t GetBoneCount() const { return bones_.GetCount(); }
  int32_t GetBoneCount() override { return bones_.GetCount(); }
  bool HasDynamicBones() const { return hasDynamicBones_; }
  // Sets the bone's dynamic flag and whether the skeleton has dynamic bones at all (the
  // simulation runs only then); false for a bone outside the list.
  bool SetBoneDynamic(int32_t index, bool dynamic);
  bool IsPoseSet() const override { return poseSet_; }
  int32_t GetShapeCount() const override { return shapes_.GetCount(); }
  bool GetShape(int32_t index, CBoneShapeInfo& out) const override;
  bool GetBoneRotation(int32_t bone, math::Quaternion& out) const override;

 private:
  CBoneList bones_;
  bool hasDynamicBones_ = false;
  CBoneCollisionShapeList shapes_;
  std::string name_;
  bool poseSet_ = false;
};

}  // namespace teskengine
