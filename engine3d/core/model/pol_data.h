// The POL model file: a tree of materials with their texture names, mesh objects with vertices,
// skin weights, three texture-coordinate sets, vertex colours and faces, and an optional bone
// list. CPOLData reads a file image into plain records and nothing else; the polygon data
// (poly_data.h) builds the engine's model from them.
//
// Layout (little-endian, no chunk framing; "v >= n" fields only from version n on):
//   "POL" NUL, i32 version 0..5 (compared unsigned);
//   materials: u32 count; v0-3: name, textures, u32 child count, then that many (name, textures)
//     children; v4-5: recursive entries (name, u32 has-children flag, textures, i32 child count,
//     children); textures: u32 count, per texture name, u32 kind, v >= 3 f32 scaleU, scaleV;
//   objects: u32 slot count, per slot u32 marker (0: an object follows, 0xFFFFFFFF: empty slot);
//     v0-1: each object followed by a nested list (u32 1, i32 n, n times u32 0 + object) that is
//     read and dropped;
//   bones: u32 count, per bone name, u32 id, u32 parent id, f32 x y z, quaternion w x y z.
// Object: name, u32 material, i32 vertex count + vertices (f32 x y z, weight count and bone ids
// i32 up to v1, i16 from v2, f32 weights), u32 + uv pairs per set (second v >= 1, third v >= 3),
// u32 colour count + colours (v0-1 three f32 scaled by 255, v >= 2 u32 ARGB), v >= 2 u32 alpha
// count + bytes, v >= 3 u32 corner-byte count + bytes, u32 face count + faces.
//
// Every read is bounded; a count is checked against the bytes left before any list is sized, and
// a face's vertex, colour, alpha and corner-byte indices must lie inside their lists, or the file
// fails as a whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/sqt.h"

namespace teskengine {

class CPOLTexture {
 public:
  virtual ~CPOLTexture() = default;
  std::string name;  // relative to the model's folder; may be empty
  // 1 colour, 6 second colour name, 7 light map, 8 normal map, 11 second normal name; others kept
  // but unused.
  uint32_t kind = 0;
  float scaleU = 1.0f;
  float scaleV = 1.0f;
};

class CPOLMaterial {
 public:
  virtual ~CPOLMaterial() = default;
  std::string name;
  bool hasChildren = false;  // a multi-material: faces pick a child by their sub-material index
  std::vector<CPOLTexture> textures;
  std::vector<std::unique_ptr<CPOLMaterial>> children;
};

struct POLWeight {
  int32_t boneId = 0;     // as in the file
  int32_t boneIndex = -1;  // into the bones, resolved after reading
  float weight = 0.0f;
};

// A vertex's weights: a read vertex keeps at most four (the reader settles longer lists on the
// side), so they all lie in place and a vertex record is plain data.
class POLWeights {
 public:
  static constexpr size_t kInPlace = 4;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  POLWeight* begin() { return inPlace_; }
  POLWeight* end() { return inPlace_ + size_; }
  const POLWeight* begin() const { return inPlace_; }
  const POLWeight* end() const { return inPlace_ + size_; }
  POLWeight& operator[](size_t i) { return inPlace_[i]; }
  const POLWeight& operator[](size_t i) const { return inPlace_[i]; }

  void clear() { size_ = 0; }
  // An empty list made n weights long, n at most kInPlace, for the reader to fill; its first
  // weight.
  POLWeight* StartInPlace(size_t n) {
    size_ = uint32_t(n);
    return inPlace_;
  }

 private:
  POLWeight inPlace_[kInPlace];
  uint32_t size_ = 0;
};

struct POLVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;  // already scaled
  POLWeights weights;
};

struct POLFace {
  // The reader's record, every member of which it sets (made unset, it is written once).
  struct Unset {};
  explicit POLFace(Unset) {}
  POLFace() {
    for (int k = 0; k < 3; ++k) {
      vertexIndex[k] = uv1Index[k] = uv2Index[k] = uv3Index[k] = 0;
      colour[k] = 0xFFFFFFFFu;
      cornerByte[k] = 0;
      normal[k][0] = normal[k][1] = normal[k][2] = 0.0f;
    }
  }
  int32_t vertexIndex[3];
  int32_t uv1Index[3];
  int32_t uv2Index[3];  // into texcoords, past the first set
  int32_t uv3Index[3];  // into texcoords, past the first and second sets
  uint32_t colour[3];
  uint8_t cornerByte[3];
  float normal[3][3];
  uint32_t subMaterialIndex = 0;
  float lowestY = 0.0f;
};

struct POLUV {
  float u = 0.0f, v = 0.0f;
};

struct POLObject {
  std::string name;
  int32_t materialIndex = -1;
  std::vector<POLVertex> vertices;
  std::vector<POLUV> texcoords;  // first, second and third sets one after the other
  std::vector<POLFace> faces;
  bool hasUV2 = false;
  bool hasUV3 = false;  // third set and corner bytes both present
  // The highest texture-coordinate indices of the faces taken as unsigned (a negative one is
  // above every count): of the first set, and of the second and third sets (0 when no face
  // uses them). The reader checks positions itself; these tell the build at once whether any
  // face's coordinates lie outside the list, and whether every face has its later sets at the
  // first coordinate.
  uint32_t highestUV1Index = 0;
  uint32_t highestLaterUVIndex = 0;
};

struct POLBone {
  std::string name;
  uint32_t id = 0;
  uint32_t parentId = 0;
  CSQT transform;  // translation already scaled
};

// One corner of a face as the build takes it.
struct POLCorner {
  int32_t vertexIndex = 0;
  int32_t uvIndex[3] = {0, 0, 0};
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t cornerByte = 0;
  float normal[3] = {0.0f, 0.0f, 0.0f};
};

class CPOLData {
 public:
  // Bone lists of a skinned mesh are looked up through 1024-entry tables, so no file may have
  // more bones.
  static constexpr size_t kMaxBones = 1024;

  virtual ~CPOLData() = default;

  // Reads the whole image; false on any failed read or broken rule (records then stay partly
  // read). Only a rigged file with an unweighted vertex reports a message, and a weight on a
  // bone the file lacks is dropped (reported once per file).
  bool Load(const void* data, size_t size);

  // The first bone with that id, else -1.
  int32_t FindBoneIndexById(uint32_t id) const;
  // The position, and the vertex's bone indices and weights appended; false out of range.
  bool GetVertex(size_t object, size_t vertex, float position[3], std::vector<int32_t>& bones,
                 std::vector<float>& weights) const;
  // The corners in reversed order (file corner 2 first) and the sub-material index.
  bool GetFace(size_t object, size_t face, POLCorner corners[3], uint32_t& subMaterial) const;

  float scale = 1.0f;
  int32_t version = 0;
  std::vector<std::unique_ptr<CPOLMaterial>> materials;
  std::vector<POLObject> objects;
  std::vector<POLBone> bones;
  // The number of weights dropped because their bone id matched no bone.
  size_t droppedWeights = 0;
};

}  // namespace teskengine
