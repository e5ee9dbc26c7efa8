// The skeleton and its ".bone" file (skeleton.h). The file's records are described once, by
// DescribeBone and DescribeShape; the reader and the writer both walk those descriptions.
#include "engine3d/motion_render/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/cached_resource.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/filesystem.h"

namespace teskengine {
namespace {

// Builds a bone hierarchy from a list of parent indices, fills in limits, masses and collision
// shapes from a small binary file, and swings the dynamic bones each step. Loading clears first,
// checks the parents, creates the bones, records their positions and only then reads the file,
// whose bone count must match. Each step copies the animated pose into the other bones, moves the
// dynamic ones through a joint solver, resolves collisions and derives velocities from the
// distance covered. The stored bone positions tie the steps together: they are the start of the
// current step, so they are refreshed last.
constexpr char kBonMagic[4] = {'B', 'O', 'N', '\0'};
// The bone size only reserves the writer's buffer. The shape size bounds the shape count the
// reader accepts, so it must stay the smallest size DescribeShape can read.
constexpr size_t kBoneRecordSize = 40;
constexpr size_t kShapeRecordSize = 40;

// Reads little-endian fields; after the first short read every further read fails too.
class BonReader {
 public:
  explicit BonReader(FileBytes file) : data_(file.data), size_(file.size) {}

  bool Int(int32_t& v) {
    uint32_t u = 0;
    if (!Take(&u)) return false;
    v = int32_t(u);
    return true;
  }
  bool Flag(bool& v) {
    int32_t i = 0;
    if (!Int(i)) return false;
    // Any non-zero value reads as true, while the writer stores 1, so a file that is read and
    // saved again may differ in these bytes.
    v = i != 0;
    return true;
  }
  bool Float(float& v) {
    uint32_t u = 0;
    if (!Take(&u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  bool Vector(math::Vector3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
  // The indices of a shape: a count, then the values through AddIndex.
  bool Indices(CBoneCollisionShape& shape) {
    int32_t n = 0;
    // The product is taken in 64 bits so that a huge count cannot wrap and pass. A count of 3
    // needs 12 bytes left.
    if (!Int(n) || n < 0 || uint64_t(n) * 4u > Remaining()) return false;
    for (int32_t i = 0; i < n; ++i) {
      int32_t value = 0;
      if (!Int(value)) return false;
      // AddIndex sorts and drops duplicates, so the shape may end with fewer values than the
      // file's count.
      shape.AddIndex(value);
    }
    return true;
  }
  // Cannot wrap below zero, because at_ moves only after a check that enough bytes are left.
  uint64_t Remaining() const { return size_ - at_; }
  bool Magic() {
    if (Remaining() < 4 || std::memcmp(data_ + at_, kBonMagic, 4) != 0) return false;
    at_ += 4;
    return true;
  }

 private:
  bool Take(uint32_t* v) {
    // A failed read leaves at_ in place. As no read takes fewer than four bytes, the ones after it
    // fail as well.
    if (Remaining() < 4) return false;
    *v = uint32_t(data_[at_]) | uint32_t(data_[at_ + 1]) << 8 | uint32_t(data_[at_ + 2]) << 16 |
         uint32_t(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Offers the same method names as BonReader so that one description serves both directions. Its
// methods return true throughout, which keeps the && chains running to their last field.
class BonWriter {
 public:
  bool Int(int32_t v) {
    const uint32_t u = uint32_t(v);
    // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(u >> (8 * i)));
    return true;
  }
  bool Flag(bool v) { return Int(v ? 1 : 0); }
  bool Float(float v) {
    int32_t i = 0;
    std::memcpy(&i, &v, 4);
    return Int(i);
  }
  bool Vector(const math::Vector3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
  bool Indices(const CBoneCollisionShape& shape) {
    Int(int32_t(shape.indices.size()));
    for (int32_t value : shape.indices) Int(value);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// The 40-byte bone record.
template <class Io, class Bone>
bool DescribeBone(Io& io, Bone& bone) {
  // The order of the terms is the file layout: 4 + 12 + 12 + 4 + 4 + 4 = 40 bytes. Moving a term
  // changes reading and writing together, and existing files would then load wrongly.
  return io.Flag(bone.dynamic) && io.Vector(bone.angleMinimum) && io.Vector(bone.angleMaximum) &&
         io.Float(bone.damping) && io.Float(bone.mass) && io.Float(bone.hitFactor);
}

// The shape record: 40 bytes, then four per index.
template <class Io, class Shape>
bool DescribeShape(Io& io, Shape& s) {
  // Kind, two points, radius and bone take 36 bytes, and the index count inside Indices brings the
  // record to 40. A shape with three indices takes 52.
  return io.Int(s.shape.kind) && io.Vector(s.shape.pointA) && io.Vector(s.shape.pointB) &&
         io.Float(s.shape.radius) && io.Int(s.bone) && io.Indices(s);
}

math::Vector3 Sub(const math::Vector3& a, const math::Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(const math::Vector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Normalised; a zero vector stays zero.
math::Vector3 Unit(math::Vector3 v) {
  Vector3Normalize(&v, &v);
  return v;
}

// A point through m (w = 1), divided by the resulting w unless it is 0 or 1.
math::Vector3 TransformPoint(const math::Vector3& p, const math::Matrix& m) {
  math::Vector3 out;
  math::TransformVector3(&p, &out, &m);
  return out;
}

}  // namespace

// Handles only pairs of kind 0, as spheres around pointA placed by their bones; the radii are not
// scaled. The push moves this shape out of the other one. With centres at x = 3 and x = 0 and both
// radii 2, the distance is 3, the reach 4 and the push (1, 0, 0). Spheres that just touch count as
// a hit with a zero push, and so do equal centres, which give no direction.
bool CBoneCollisionShape::IntersectSphere(const CBoneCollisionShape& other,
                                          const CBoneList& bones, math::Vector3& push) const {
  push = {0.0f, 0.0f, 0.0f};
  if (shape.kind != 0 || other.shape.kind != 0) return false;
  const math::Vector3 a =
      TransformPoint(shape.pointA, bones.GetWorldTransform(bone).ToMatrix());
  const math::Vector3 b =
      TransformPoint(other.shape.pointA, bones.GetWorldTransform(other.bone).ToMatrix());
  const math::Vector3 apart = Sub(a, b);
  const float dist = Length(apart);
  const float reach = shape.radius + other.shape.radius;
  if (dist > reach) return false;
  const math::Vector3 u = Unit(apart);
  const float depth = reach - dist;
  push = {u.x * depth, u.y * depth, u.z * depth};
  return true;
}

// Keeps the indices sorted and unique, which the binary search relies on. Adding 5 to {2, 5, 9}
// changes nothing; adding 4 gives {2, 4, 5, 9}.
void CBoneCollisionShape::AddIndex(int32_t value) {
  const auto at = std::lower_bound(indices.begin(), indices.end(), value);
  if (at != indices.end() && *at == value) return;
  indices.insert(at, value);
}

// Later shapes move down by one, so indices and pointers obtained earlier no longer name the same
// shape.
bool CBoneCollisionShapeList::Remove(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  shapes_.erase(shapes_.begin() + index);
  return true;
}

CBoneCollisionShape* CBoneCollisionShapeList::Get(int32_t index) {
  return index < 0 || index >= GetCount() ? nullptr : &shapes_[size_t(index)];
}

bool CSkeleton::Load(CCachedResource* polyData, CResourceManager* manager) {
  Clear();
  if (polyData == nullptr) return false;
  // The resource must also implement the bone list interface; one that does not gives false and
  // leaves the skeleton empty.
  const auto* list = dynamic_cast<const IPolyBoneList*>(polyData);
  return list != nullptr && LoadFrom(*list, polyData->GetName(), manager);
}

bool CSkeleton::LoadFrom(const IPolyBoneList& list, const std::string& modelName,
                         CResourceManager* manager) {
  Clear();
  // A negative bone count is taken as zero, which LoadBones accepts as an empty skeleton.
  std::vector<int32_t> parents(size_t(std::max(list.GetBoneCount(), 0)));
  for (size_t i = 0; i < parents.size(); ++i) {
    if (!list.GetObjectInfo(int32_t(i), parents[i])) return false;
  }
  return LoadBones(parents, modelName, manager);
}

// A parent of -1 marks a root; other values must be indices into the same list. {-1, 0, 1} is a
// valid chain, {-1, 3, 0} is refused because 3 is out of range. The range test comes first so that
// the cycle search gets usable indices only.
bool CSkeleton::CheckParents(std::span<const int32_t> parents) {
  const int32_t n = int32_t(parents.size());
  for (int32_t parent : parents) {
    if (parent != -1 && (parent < 0 || parent >= n)) return false;
  }
  return !HasParentCycle(parents);
}

bool CSkeleton::LoadBones(std::span<const int32_t> parents, const std::string& modelName,
                          CResourceManager* manager) {
  Clear();
  // A model without bones loads successfully but gets no name, so Save refuses it later.
  if (parents.empty()) return true;
  if (!CheckParents(parents)) return false;
  bones_.Create(parents);
  StoreBonePositions();
  name_ = modelName + ".bone";
  return ReadBON(manager);
}

bool CSkeleton::Load(const CPolyData* data, CResourceManager* manager) {
  Clear();
  return data != nullptr && LoadFrom(*data, data->GetName(), manager);
}

bool CSkeleton::ReadBON(CResourceManager* manager) {
  if (manager == nullptr) return false;
  CResourceData data;
  if (!manager->ReadFile(name_, data)) return false;
  return ReadBON(data.Bytes());
}

bool CSkeleton::ReadBON(FileBytes file) {
  // Empty data is accepted and changes nothing: after LoadBones the skeleton keeps its bones as
  // created, with no shapes.
  if (file.data == nullptr || file.size == 0) return true;
  BonReader in(file);
  int32_t version = -1, count = -1;
  // The equal count is what lets the loops below use GetBone(i) without a null test.
  if (!in.Magic() || !in.Int(version) || version != 0 || !in.Int(count) ||
      count != bones_.GetCount()) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!DescribeBone(in, *bones_.GetBone(i))) return false;
  }
  hasDynamicBones_ = false;
  for (int32_t i = 0; i < count; ++i) {
    if (bones_.GetBone(i)->dynamic) hasDynamicBones_ = true;
  }
  int32_t shapes = 0;
  if (!in.Int(shapes)) return false;
  shapes_.Clear();
  // Every shape takes at least a record's bytes: a count the rest cannot hold, or a negative one,
  // is refused before any shape is read.
  if (shapes < 0 || shapes > kMaxShapes || uint64_t(shapes) * kShapeRecordSize > in.Remaining()) {
    return false;
  }
  for (int32_t i = 0; i < shapes; ++i) {
    CBoneCollisionShape shape;
    if (!DescribeShape(in, shape)) return false;
    shapes_.Add(shape);
  }
  // Bytes after the last shape are not examined.
  return true;
}

std::vector<uint8_t> CSkeleton::WriteBON() const {
  BonWriter out;
  out.bytes.assign(kBonMagic, kBonMagic + 4);
  out.Int(0);
  out.Int(bones_.GetCount());
  // 12 bytes for magic, version and bone count, and 4 for the shape count: two bones without
  // shapes make 12 + 80 + 4 = 96 bytes. Shapes grow the buffer further.
  out.bytes.reserve(12 + kBoneRecordSize * size_t(bones_.GetCount()) + 4);
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    CBone bone = *bones_.GetBone(i);
    DescribeBone(out, bone);
  }
  out.Int(shapes_.GetCount());
  for (const CBoneCollisionShape& shape : shapes_.GetShapes()) {
    CBoneCollisionShape copy = shape;
    DescribeShape(out, copy);
  }
  // A member of a local object is not moved implicitly on return; without std::move the buffer
  // would be copied.
  return std::move(out.bytes);
}

bool CSkeleton::Save(const std::string& looseFolder) const {
  std::string folded;
  if (name_.empty() || !FoldResourceName(name_, folded)) return false;
  // The folder and the name are joined as they are, so looseFolder must already end with a
  // separator.
  return filesystem::SaveVectorToFile(looseFolder + folded, WriteBON());
}

bool CSkeleton::GetShape(int32_t index, CBoneShapeInfo& out) const {
  if (index < 0 || index >= shapes_.GetCount()) return false;
  const CBoneCollisionShape& shape = shapes_.GetShapes()[size_t(index)];
  out.kind = shape.shape.kind;
  out.bone = shape.bone;
  out.pointA = shape.shape.pointA;
  out.pointB = shape.shape.pointB;
  out.radius = shape.shape.radius;
  return true;
}

bool CSkeleton::GetBoneRotation(int32_t bone, math::Quaternion& out) const {
  const CBone* b = bones_.GetBone(bone);
  if (b == nullptr) return false;
  out = b->local.rotation;
  return true;
}

bool CSkeleton::SetBoneDynamic(int32_t index, bool dynamic) {
  CBone* bone = bones_.GetBone(index);
  if (bone == nullptr) return false;
  bone->dynamic = dynamic;
  // Scans every bone again, since switching one off says nothing about the others. Update skips
  // the simulation when this flag is false.
  hasDynamicBones_ = false;
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    if (bones_.GetBone(i)->dynamic) hasDynamicBones_ = true;
  }
  return true;
}

void CSkeleton::Clear() {
  name_.clear();
  shapes_.Clear();
  bones_.Create(std::span<const int32_t>{});
  hasDynamicBones_ = false;
  poseSet_ = false;
}

// Sets the whole local transform of every bone, dynamic ones included, unlike SetLocalTransforms.
// A list of another length is refused and nothing changes.
bool CSkeleton::SetSQTList(const std::vector<CSQT>& list) {
  if (int32_t(list.size()) != bones_.GetCount()) return false;
  for (int32_t i = 0; i < bones_.GetCount(); ++i) bones_.GetBone(i)->local = list[size_t(i)];
  poseSet_ = true;
  return true;
}

void CSkeleton::GetMatrixList(std::vector<math::Matrix>& out) {
  if (out.size() != size_t(bones_.GetCount())) out.resize(size_t(bones_.GetCount()));
  bones_.UpdateWorldMatrices(out.data());
}

// The bone's origin carried through its world matrix is the matrix's last row, so no
// multiplication is needed. A row of (2, 4, 6) with w = 2 gives (1, 2, 3). An index out of range
// gives the zero point.
math::Vector3 CSkeleton::GetBonePosition(int32_t index) const {
  if (index < 0 || index >= bones_.GetCount()) return {0.0f, 0.0f, 0.0f};
  const math::Matrix m = bones_.GetWorldTransform(index).ToMatrix();
  math::Vector3 p{m.m[12], m.m[13], m.m[14]};
  const float w = m.m[15];
  if (w != 0.0f && w != 1.0f) p = {p.x / w, p.y / w, p.z / w};
  return p;
}

// These positions are the base for MoveBone's targets and for the differences in UpdateVelocities.
void CSkeleton::StoreBonePositions() {
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    bones_.GetBone(i)->position = GetBonePosition(i);
  }
}

}  // namespace teskengine

namespace teskengine {

// Dynamic bones are skipped, so they keep the rotation the solver gave them. The single pointer
// walk relies on the bones lying next to each other in memory.
void CSkeleton::SetLocalTransforms(const std::vector<CSQT>& list) {
  const int32_t count = bones_.GetCount();
  if (int32_t(list.size()) != count) return;
  CBone* bone = bones_.GetBone(0);
  for (int32_t i = 0; i < count; ++i, ++bone) {
    if (!bone->dynamic) {
      bone->local.rotation = list[size_t(i)].rotation;
      bone->local.translation = list[size_t(i)].translation;
    }
  }
}

void CSkeleton::Update(const std::vector<CSQT>& list, float dt) {
  SetLocalTransforms(list);
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!hasDynamicBones_ || !(dt > 0.0f)) return;
  bones_.ClearForces();
  bones_.AddGravity();
  bones_.AddDamping();
  bones_.UpdateAcceleration();
  bones_.UpdateVelocity(dt);
  MoveByVelocity(dt);
  ResolveCollisions();
  // Must run before the positions are stored; afterwards each difference would be zero and the
  // bones would lose their speed.
  UpdateVelocities(dt);
  StoreBonePositions();
}

void CSkeleton::MoveByVelocity(float dt) {
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    const CBone* bone = bones_.GetBone(i);
    if (!bone->dynamic) continue;
    MoveBone(i, {bone->velocity.x * dt, bone->velocity.y * dt, bone->velocity.z * dt});
  }
}

void CSkeleton::ResolveCollisions() {
  const int32_t count = bones_.GetCount();
  // Old hits are cleared first, because UpdateVelocities scales the speed of every dynamic bone
  // still marked.
  for (int32_t i = 0; i < count; ++i) bones_.GetBone(i)->hit = false;
  const std::vector<CBoneCollisionShape>& shapes = shapes_.GetShapes();
  // Each shape is tested against the next in the list, so three shapes give the pairs 0-1 and 1-2.
  // Writing i + 1 < size keeps an empty list from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < shapes.size(); ++i) {
    math::Vector3 push;
    if (!shapes[i].IntersectSphere(shapes[i + 1], bones_, push)) continue;
    for (int32_t b : {shapes[i].bone, shapes[i + 1].bone}) {
      if (CBone* bone = bones_.GetBone(b)) bone->hit = true;
    }
    MoveBone(shapes[i].bone, push);
  }
}

// Uses the distance really covered, after joint limits and collisions, instead of the speed that
// was asked for. Going from x = 1 to x = 1.5 in 0.1 gives 5; after a hit with hitFactor 0.5 it is
// 2.5.
void CSkeleton::UpdateVelocities(float dt) {
  if (!(dt > 0.0f)) return;
  const float r = 1.0f / dt;
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    CBone* bone = bones_.GetBone(i);
    if (!bone->dynamic) continue;
    const math::Vector3 p = GetBonePosition(i);
    bone->velocity = {(p.x - bone->position.x) * r, (p.y - bone->position.y) * r,
                      (p.z - bone->position.z) * r};
    if (bone->hit) {
      bone->velocity = {bone->velocity.x * bone->hitFactor, bone->velocity.y * bone->hitFactor,
                        bone->velocity.z * bone->hitFactor};
    }
  }
}

// Brings a bone towards its stored position plus the displacement by turning its ancestors,
// nearest first, over at most kSolverPasses passes. The bone's own rotation is untouched, and the
// walk ends at the first ancestor that is missing or not dynamic, so a bone whose parent is not
// dynamic stays where it is.
void CSkeleton::MoveBone(int32_t index, const math::Vector3& displacement) {
  const CBone* moved = bones_.GetBone(index);
  if (moved == nullptr || !moved->dynamic) return;
  const math::Vector3 target = {moved->position.x + displacement.x,
                                moved->position.y + displacement.y,
                                moved->position.z + displacement.z};
  const int32_t count = bones_.GetCount();
  for (int32_t pass = 0; pass < kSolverPasses; ++pass) {
    math::Vector3 current = GetBonePosition(index);
    if (Length(Sub(target, current)) <= kConvergence) return;
    int32_t j = index;
    // The chain is bounded by the bone count as well, should a caller have built a cycle.
    for (int32_t steps = 0; steps < count; ++steps) {
      j = bones_.GetBone(j)->parent;
      CBone* joint = bones_.GetBone(j);
      if (joint == nullptr || !joint->dynamic) break;
      const math::Matrix m = bones_.GetWorldTransform(j).ToMatrix();
      const math::Vector3 origin = {m.m[12], m.m[13], m.m[14]};
      bool finite = false;
      math::Matrix inverse;
      MatrixInverse(&m, &inverse, &finite);
      // A matrix without an inverse leaves this joint unturned, and the walk goes on to its
      // parent.
      if (finite) {
        const math::Vector3 a = Unit(TransformPoint(Unit(Sub(current, origin)), inverse));
        const math::Vector3 b = Unit(TransformPoint(Unit(Sub(target, origin)), inverse));
        const math::Vector3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z,
                                 a.x * b.y - a.y * b.x};
        // For unit vectors, cross product and s give the shortest turn from a to b. With a = (1,
        // 0, 0) and b = (0, 1, 0), c is (0, 0, 1), s about 1.414 and d about (0, 0, 0.707, 0.707),
        // a quarter turn about z.
        const float s = std::sqrt((a.x * b.x + a.y * b.y + a.z * b.z + 1.0f) * 2.0f);
        // Opposite vectors make s zero, and rounding can push the root's argument below zero and
        // give NaN; both would spoil the division.
        if (s != 0.0f && std::isfinite(s)) {
          const math::Quaternion d = {c.x / s, c.y / s, c.z / s, s / 2.0f};
          const math::Quaternion q = QuaternionProduct(joint->local.rotation, d);
          math::Vector3 e;
          // The limits are given per axis, so the combined rotation is clamped as Euler angles and
          // then turned back. With limits of -0.5 and 0.5, an angle of 0.8 becomes 0.5.
          QuaternionToEulerAngles(&q, &e);
          float* angles[3] = {&e.x, &e.y, &e.z};
          const float minimum[3] = {joint->angleMinimum.x, joint->angleMinimum.y,
                                    joint->angleMinimum.z};
          const float maximum[3] = {joint->angleMaximum.x, joint->angleMaximum.y,
                                    joint->angleMaximum.z};
          for (int k = 0; k < 3; ++k) {
            if (minimum[k] > *angles[k]) {
              *angles[k] = minimum[k];
            } else if (*angles[k] > maximum[k]) {
              *angles[k] = maximum[k];
            }
          }
          QuaternionFromEulerAngles(&joint->local.rotation, &e);
          // Turning the joint has moved the bone, so the next ancestor must aim from the new
          // place.
          current = GetBonePosition(index);
        }
      }
      if (Length(Sub(target, current)) <= kConvergence) break;
    }
  }
}

}  // namespace teskengine
