// The bone hierarchy of bone.h.
#include "engine3d/motion_render/bone.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teskengine {
namespace {

#if defined(__SSE2__)
// The four-lane forms of QuaternionProduct and CSQT::ToDualQuaternion (sqt.h). Each lane sums its
// terms in their order, so both forms give the same bits: p ⊗ q is p.w · q, then p.x, p.y and
// p.z times q's lanes rearranged and signed: (q.w, -q.z, q.y, -q.x), (q.z, q.w, -q.x, -q.y) and
// (-q.y, q.x, q.w, -q.z).
__m128 TermX(__m128 q) {
  const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  return _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 1, 2, 3)), signs);
}
__m128 TermY(__m128 q) {
  const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, INT32_MIN, 0, 0));
  return _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 0, 3, 2)), signs);
}
__m128 TermZ(__m128 q) {
  const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, 0, INT32_MIN));
  return _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1)), signs);
}

__m128 Product(__m128 p, __m128 q) {
  __m128 r = _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)), q);
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0)), TermX(q)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)), TermY(q)));
  return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)), TermZ(q)));
}

// ½ · t ⊗ q with t = (tx, ty, tz, 0): the w term vanishes.
__m128 LocalDual(__m128 q, const math::Vector3& t) {
  __m128 d = _mm_mul_ps(_mm_set1_ps(t.x), TermX(q));
  d = _mm_add_ps(d, _mm_mul_ps(_mm_set1_ps(t.y), TermY(q)));
  d = _mm_add_ps(d, _mm_mul_ps(_mm_set1_ps(t.z), TermZ(q)));
  return _mm_mul_ps(d, _mm_set1_ps(0.5f));
}
#endif

}  // namespace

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
  UpdateWorldMatrices(nullptr);
}

void CBoneList::UpdateWorldMatrices(math::Matrix* out) {
  const int32_t count = GetCount();
  // The chain of parents runs through the product, so its latency sets the pass's pace: four
  // lanes at a time where the machine has them.
  for (CBone* bone : order_) {
    const bool root = bone->parent < 0 || bone->parent >= count;
#if defined(__SSE2__)
    const __m128 real = _mm_loadu_ps(&bone->local.rotation.x);
    const __m128 dual = LocalDual(real, bone->local.translation);
    if (root) {
      _mm_storeu_ps(&bone->world.real.x, real);
      _mm_storeu_ps(&bone->world.dual.x, dual);
    } else {
      const CDualQuaternion& parent = bones_[size_t(bone->parent)].world;
      const __m128 pr = _mm_loadu_ps(&parent.real.x), pd = _mm_loadu_ps(&parent.dual.x);
      _mm_storeu_ps(&bone->world.real.x, Product(pr, real));
      _mm_storeu_ps(&bone->world.dual.x, _mm_add_ps(Product(pr, dual), Product(pd, real)));
    }
#else
    const CDualQuaternion local = bone->local.ToDualQuaternion();
    bone->world = root ? local : local.Multiply(bones_[size_t(bone->parent)].world);
#endif
  }
  // Afterwards, not bone by bone: a matrix read straight after the four-lane store of its
  // transform would wait for that store.
  if (out == nullptr) return;
  for (int32_t i = 0; i < count; ++i) out[i] = bones_[size_t(i)].world.ToMatrix();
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

math::Matrix MatrixTranslationXYZ(float x, float y, float z) {
  math::Matrix m;
  math::MatrixIdentity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

}  // namespace teskengine
