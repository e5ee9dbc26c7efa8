// The skeleton and its ".bone" file (skeleton.h). The file's records are described once, by
// DescribeBone and DescribeShape; the reader and the writer both walk those descriptions.
#include "engine3d/motion_render/skeleton.h"

#include <algorithm>
#include <cstring>

#include "engine3d/core/resources/resource_manager.h"
#include "foundation/filesystem.h"

namespace teskengine {
namespace {

constexpr char kBonMagic[4] = {'B', 'O', 'N', '\0'};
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
    if (!Int(n) || n < 0 || uint64_t(n) * 4u > Remaining()) return false;
    for (int32_t i = 0; i < n; ++i) {
      int32_t value = 0;
      if (!Int(value)) return false;
      shape.AddIndex(value);
    }
    return true;
  }
  uint64_t Remaining() const { return size_ - at_; }
  bool Magic() {
    if (Remaining() < 4 || std::memcmp(data_ + at_, kBonMagic, 4) != 0) return false;
    at_ += 4;
    return true;
  }

 private:
  bool Take(uint32_t* v) {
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

class BonWriter {
 public:
  bool Int(int32_t v) {
    const uint32_t u = uint32_t(v);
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
  return io.Flag(bone.dynamic) && io.Vector(bone.angleMinimum) && io.Vector(bone.angleMaximum) &&
         io.Float(bone.damping) && io.Float(bone.mass) && io.Float(bone.hitFactor);
}

// The shape record: 40 bytes, then four per index.
template <class Io, class Shape>
bool DescribeShape(Io& io, Shape& s) {
  return io.Int(s.shape.kind) && io.Vector(s.shape.pointA) && io.Vector(s.shape.pointB) &&
         io.Float(s.shape.radius) && io.Int(s.bone) && io.Indices(s);
}

}  // namespace

void CBoneCollisionShape::AddIndex(int32_t value) {
  const auto at = std::lower_bound(indices.begin(), indices.end(), value);
  if (at != indices.end() && *at == value) return;
  indices.insert(at, value);
}

bool CBoneCollisionShapeList::Remove(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  shapes_.erase(shapes_.begin() + index);
  return true;
}

CBoneCollisionShape* CBoneCollisionShapeList::Get(int32_t index) {
  return index < 0 || index >= GetCount() ? nullptr : &shapes_[size_t(index)];
}

bool CSkeleton::LoadBones(std::span<const int32_t> parents, const std::string& modelName,
                          CResourceManager* manager) {
  Clear();
  const int32_t n = int32_t(parents.size());
  if (n < 1) return true;
  for (int32_t parent : parents) {
    if (parent != -1 && (parent < 0 || parent >= n)) return false;
  }
  // The ancestor walks of the evaluation order and of the simulation need chains that end.
  if (HasParentCycle(parents)) return false;
  bones_.Create(parents);
  StoreBonePositions();
  name_ = modelName + ".bone";
  if (!ReadBON(manager)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (bones_.GetBone(i)->dynamic) hasDynamicBones_ = true;
  }
  return true;
}

bool CSkeleton::ReadBON(CResourceManager* manager) {
  if (manager == nullptr) return false;
  CResourceData data;
  if (!manager->ReadFile(name_, data)) return false;
  return ReadBON(data.Bytes());
}

bool CSkeleton::ReadBON(FileBytes file) {
  if (file.data == nullptr || file.size == 0) return true;
  BonReader in(file);
  int32_t version = -1, count = -1;
  if (!in.Magic() || !in.Int(version) || version != 0 || !in.Int(count) ||
      count != bones_.GetCount()) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!DescribeBone(in, *bones_.GetBone(i))) return false;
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
  return true;
}

std::vector<uint8_t> CSkeleton::WriteBON() const {
  BonWriter out;
  out.bytes.assign(kBonMagic, kBonMagic + 4);
  out.Int(0);
  out.Int(bones_.GetCount());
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
  return std::move(out.bytes);
}

bool CSkeleton::Save(const std::string& looseFolder) const {
  std::string folded;
  if (name_.empty() || !FoldResourceName(name_, folded)) return false;
  return filesystem::SaveVectorToFile(looseFolder + folded, WriteBON());
}

void CSkeleton::Clear() {
  name_.clear();
  shapes_.Clear();
  bones_.Create(std::span<const int32_t>{});
  hasDynamicBones_ = false;
  poseSet_ = false;
}

bool CSkeleton::SetSQTList(const std::vector<CSQT>& list) {
  if (int32_t(list.size()) != bones_.GetCount()) return false;
  for (int32_t i = 0; i < bones_.GetCount(); ++i) bones_.GetBone(i)->local = list[size_t(i)];
  poseSet_ = true;
  return true;
}

void CSkeleton::GetMatrixList(std::vector<math::Matrix>& out) {
  if (out.size() != size_t(bones_.GetCount())) out.resize(size_t(bones_.GetCount()));
  bones_.UpdateWorldTransforms();
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    out[size_t(i)] = bones_.GetWorldTransform(i).ToMatrix();
  }
}

math::Vector3 CSkeleton::GetBonePosition(int32_t index) const {
  if (index < 0 || index >= bones_.GetCount()) return {0.0f, 0.0f, 0.0f};
  const math::Matrix m = bones_.GetWorldTransform(index).ToMatrix();
  math::Vector3 p{m.m[12], m.m[13], m.m[14]};
  const float w = m.m[15];
  if (w != 0.0f && w != 1.0f) p = {p.x / w, p.y / w, p.z / w};
  return p;
}

void CSkeleton::StoreBonePositions() {
  for (int32_t i = 0; i < bones_.GetCount(); ++i) {
    bones_.GetBone(i)->position = GetBonePosition(i);
  }
}

}  // namespace teskengine
