// The bone hierarchy of bone.h.
#include "engine3d/motion_render/bone.h"

#include <utility>

namespace teskengine {

bool HasParentCycle(std::span<const int32_t> parents) {
  const int32_t count = int32_t(parents.size());
  for (int32_t start = 0; start < count; ++start) {
    // A chain longer than the bone count has visited some bone twice.
    int32_t bone = start;
    for (int32_t steps = 0;; ++steps) {
      if (bone < 0 || bone >= count) break;
      if (steps > count) return true;
      bone = parents[size_t(bone)];
    }
  }
  return false;
}

CBoneList::~CBoneList() {
  order_.clear();
  bones_.clear();
}

bool CBoneList::IsAncestor(const CBone& bone, int32_t ancestor) const {
  const int32_t count = GetCount();
  int32_t parent = bone.parent;
  // Bounded by the bone count, so that a list built without the caller's checks still ends.
  for (int32_t steps = 0; parent >= 0 && parent < count && steps < count; ++steps) {
    if (parent == ancestor) return true;
    parent = bones_[size_t(parent)].parent;
  }
  return false;
}

bool CBoneList::Create(std::span<const int32_t> parents) {
  order_.clear();
  bones_.clear();
  bones_.reserve(parents.size());
  for (size_t i = 0; i < parents.size(); ++i) bones_.emplace_back(int32_t(i), parents[i]);
  order_.reserve(bones_.size());
  for (CBone& bone : bones_) order_.push_back(&bone);
  // Pairwise: a bone found below the one after it swaps places with it. Nothing else moves, so
  // siblings and unrelated bones need not stay in index order.
  const size_t n = order_.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const CBone& a = *order_[i];
      const CBone& b = *order_[j];
      if (IsAncestor(b, a.index)) continue;
      if (IsAncestor(a, b.index)) std::swap(order_[i], order_[j]);
    }
  }
  return true;
}

void CBoneList::UpdateWorldTransforms() {
  const int32_t count = GetCount();
  for (CBone* bone : order_) {
    const CDualQuaternion local = bone->local.ToDualQuaternion();
    if (bone->parent < 0 || bone->parent >= count) {
      bone->world = local;
    } else {
      bone->world = local.Multiply(bones_[size_t(bone->parent)].world);
    }
  }
}

CDualQuaternion CBoneList::GetWorldTransform(int32_t index) const {
  if (index < 0 || index >= GetCount()) return CDualQuaternion{};
  return bones_[size_t(index)].world;
}

void CBoneList::ClearForces() {
  for (CBone& b : bones_) b.force = {0.0f, 0.0f, 0.0f};
}

void CBoneList::AddGravity() {
  for (CBone& b : bones_) b.force.y += b.mass * kGravityY;
}

void CBoneList::AddDamping() {
  for (CBone& b : bones_) {
    b.force = {b.force.x - b.damping * b.velocity.x, b.force.y - b.damping * b.velocity.y,
               b.force.z - b.damping * b.velocity.z};
  }
}

void CBoneList::UpdateAcceleration() {
  for (CBone& b : bones_) {
    if (b.mass == 0.0f) {
      b.acceleration = {0.0f, 0.0f, 0.0f};
      continue;
    }
    const float r = 1.0f / b.mass;
    b.acceleration = {b.force.x * r, b.force.y * r, b.force.z * r};
  }
}

void CBoneList::UpdateVelocity(float dt) {
  for (CBone& b : bones_) {
    b.velocity = {b.velocity.x + b.acceleration.x * dt, b.velocity.y + b.acceleration.y * dt,
                  b.velocity.z + b.acceleration.z * dt};
  }
}

CBone* CBoneList::GetBone(int32_t index) {
  return index < 0 || index >= GetCount() ? nullptr : &bones_[size_t(index)];
}

const CBone* CBoneList::GetBone(int32_t index) const {
  return index < 0 || index >= GetCount() ? nullptr : &bones_[size_t(index)];
}

const float* CMatrixList::GetMatrix(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return matrices_[size_t(index)].m;
}

math::Matrix* CMatrixList::Get(int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &matrices_[size_t(index)];
}

void CMatrixList::Resize(int32_t count) {
  math::Matrix identity;
  math::MatrixIdentity(&identity);
  matrices_.resize(count < 0 ? 0 : size_t(count), identity);
}

void CMatrixList::SetIdentity() {
  for (math::Matrix& m : matrices_) math::MatrixIdentity(&m);
}

int32_t CMatrixIndexList::GetIndex(int32_t i) const {
  if (i < 0 || i >= GetCount()) return 0;
  return indexes_[size_t(i)];
}

math::Matrix* MatrixMultiply(math::Matrix* destination, const math::Matrix* a,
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

math::Matrix MatrixTranslationXYZ(float x, float y, float z) {
  math::Matrix m;
  math::MatrixIdentity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

}  // namespace teskengine
