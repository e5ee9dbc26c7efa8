// The bone hierarchy of a skeleton: bones with their local and world transforms, an evaluation
// order in which every parent precedes its children, the world pass in dual quaternions, and the
// matrix lists through which meshes receive bone matrices. Matrices are row-vector form
// (p' = p x M, translation in elements 12 to 14) throughout, also inside CMatrixList.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine3d/core/sqt.h"
#include "foundation/math_kit.h"
#include "render/render_param.h"

namespace teskengine {

class CBone {
 public:
  CBone(int32_t index, int32_t parent) : index(index), parent(parent) {}
  virtual ~CBone() = default;
  CBone(const CBone&) = default;
  CBone& operator=(const CBone&) = default;

  int32_t index;
  int32_t parent;  // -1 for a root
  CSQT local;
  CDualQuaternion world;
  // The bone simulation's state: whether the simulation drives the bone, its angle limits in
  // degrees about X, Y, Z, and the quantities of one step.
  bool dynamic = false;
  math::Vector3 angleMinimum{-180.0f, -180.0f, -180.0f};
  math::Vector3 angleMaximum{180.0f, 180.0f, 180.0f};
  math::Vector3 force{0.0f, 0.0f, 0.0f};
  float damping = 0.5f;
  math::Vector3 acceleration{0.0f, 0.0f, 0.0f};
  float mass = 1.0f;
  math::Vector3 velocity{0.0f, 0.0f, 0.0f};
  bool hit = false;
  float hitFactor = 0.2f;
  math::Vector3 position{0.0f, 0.0f, 0.0f};
};

// True when some parent chain of `parents` never reaches -1: a bone is its own parent or an
// ancestor of itself. Parents outside -1..count-1 end the walk (callers check the range).
bool HasParentCycle(std::span<const int32_t> parents);

class CBoneList {
 public:
  // The bone simulation's gravity, world units per second squared (its own; the particles keep
  // theirs).
  static constexpr float kGravityY = -9.8f;

  virtual ~CBoneList();

  // Replaces every bone: bone i gets parent parents[i] and the defaults, then the evaluation
  // order is built. The parents are not checked here: the caller has refused out-of-range
  // parents and cycles (HasParentCycle) before.
  bool Create(std::span<const int32_t> parents);
  // The world transform of each bone in evaluation order: a root's is its local transform, a
  // child's is parentWorld ⊗ local.
  void UpdateWorldTransforms();
  // The same pass, then each bone's world matrix at its index in `out` (GetCount() entries, or
  // null for none).
  void UpdateWorldMatrices(math::Matrix* out);
  // A copy of the bone's world transform; the identity for an index outside the list.
  CDualQuaternion GetWorldTransform(int32_t index) const;

  // The simulation's per-bone steps, over every bone (only dynamic bones' values are used).
  void ClearForces();
  // force += mass x gravity.
  void AddGravity();
  // force -= damping x velocity.
  void AddDamping();
  // force / mass; none for a bone of mass 0.
  void UpdateAcceleration();
  void UpdateVelocity(float dt);

  int32_t GetCount() const { return int32_t(bones_.size()); }
  CBone* GetBone(int32_t index);
  const CBone* GetBone(int32_t index) const;
  // The bones in evaluation order.
  const std::vector<CBone*>& GetOrder() const { return order_; }

 private:
  // Whether `ancestor` is on the parent chain of `bone` (the bone itself not included).
  bool IsAncestor(const CBone& bone, int32_t ancestor) const;

  std::vector<CBone> bones_;
  std::vector<CBone*> order_;
};

class CMatrixList final : public IMatrixList {
 public:
  CMatrixList() = default;
  explicit CMatrixList(int32_t count) { Resize(count); }

  int32_t GetCount() const override { return int32_t(matrices_.size()); }
  // Null for an index outside the list.
  const float* GetMatrix(int32_t index) const override;
  math::Matrix* Get(int32_t index);
  // New matrices are the identity; a negative count empties the list.
  void Resize(int32_t count);
  void SetIdentity();

 private:
  std::vector<math::Matrix> matrices_;
};

class CMatrixIndexList final : public IMatrixIndexList {
 public:
  CMatrixIndexList() = default;
  explicit CMatrixIndexList(std::vector<int32_t> indexes) : indexes_(std::move(indexes)) {}

  int32_t GetCount() const override { return int32_t(indexes_.size()); }
  // 0 for an index outside the list.
  int32_t GetIndex(int32_t i) const override;
  std::vector<int32_t>& Indexes() { return indexes_; }

 private:
  std::vector<int32_t> indexes_;
};

// destination = a · b (a applied first). Each row of a is read before that row of the result
// is written, so destination may be a, but not b. Defined here: the skinning runs it for every
// bone of every frame.
inline math::Matrix* MatrixMultiply(math::Matrix* destination, const math::Matrix* a,
                                    const math::Matrix* b) {
  for (int r = 0; r < 4; ++r) {
    const float row[4] = {a->m[4 * r], a->m[4 * r + 1], a->m[4 * r + 2], a->m[4 * r + 3]};
    for (int c = 0; c < 4; ++c) {
      destination->m[4 * r + c] = row[0] * b->m[c] + row[1] * b->m[4 + c] +
                                  row[2] * b->m[8 + c] + row[3] * b->m[12 + c];
    }
  }
  return destination;
}
// The identity with x, y, z in elements 12, 13, 14.
math::Matrix MatrixTranslationXYZ(float x, float y, float z);

}  // namespace teskengine
