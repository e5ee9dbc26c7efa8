// One drawable batch of a polygon model: faces of one object sharing a material, a sub-material
// and a palette of at most 112 bones. Its draw switches are defaults, then flags from its name,
// then the model's PRP definitions applied by name. Compatible meshes of one model merge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/large_memory.h"

namespace teskengine {

class CPRPData;
class CPolyMaterialList;

// The mark of a record made unset, to be written member by member (see UnsetWhenGrown).
struct UnsetRecord {};

// A skinned position of the model: at most four bones with their weights (the unused ones -1
// and 0).
struct PolyPosition {
  PolyPosition() : x(0.0f), y(0.0f), z(0.0f), boneCount(0), bones{-1, -1, -1, -1}, weights{} {}
  explicit PolyPosition(UnsetRecord) {}
  float x, y, z;
  int32_t boneCount;
  int32_t bones[4];
  float weights[4];
};

// One corner of a face. Its bones are those of its position (PolyPosition::bones), which every
// reader takes from there: a copy per corner would only make the long face lists longer.
class CPolyVertex final {
 public:
  // Made member by member: faces are made in long lists and then filled in, and clearing each
  // record whole before its members are set costs more than filling it. The build makes its
  // corners unset and writes every member once.
  using Unset = UnsetRecord;
  explicit CPolyVertex(Unset) {}
  CPolyVertex() {
    positionIndex = -1;
    normalIndex = -1;
    colour = 0;
    uv1[0] = uv1[1] = uv2[0] = uv2[1] = uv3[0] = uv3[1] = 0.0f;
    cornerByte = 0;
  }
  int32_t positionIndex;
  int32_t normalIndex;
  uint32_t colour;
  float uv1[2];
  float uv2[2];
  float uv3[2];
  uint8_t cornerByte;
};

class CPolyFace final {
 public:
  explicit CPolyFace(CPolyVertex::Unset unset)
      : corners{CPolyVertex(unset), CPolyVertex(unset), CPolyVertex(unset)} {}
  CPolyFace() : backFace(0) {}
  CPolyVertex corners[3];
  uint32_t backFace;  // 1 on the generated back side of a double-sided face
};

// Makes the records a list grows by without a value (resize) unset, so that a model's lists of
// faces, positions and normal keys can be sized whole and then filled in place. Such lists are
// long and read many times: large ones lie in huge pages (foundation/large_memory.h).
template <class T>
struct UnsetWhenGrown : memory::LargeListAllocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetWhenGrown<U>;
  };
  UnsetWhenGrown() = default;
  template <class U>
  UnsetWhenGrown(const UnsetWhenGrown<U>&) noexcept {}
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U(UnsetRecord{});
  }
  template <class U, class First, class... Rest>
  void construct(U* at, First&& first, Rest&&... rest) {
    ::new (static_cast<void*>(at)) U(std::forward<First>(first), std::forward<Rest>(rest)...);
  }
};

using CPolyFaceList = std::vector<CPolyFace, UnsetWhenGrown<CPolyFace>>;
using PolyPositionList = std::vector<PolyPosition, UnsetWhenGrown<PolyPosition>>;

class CPolyMesh {
 public:
  CPolyMesh(int32_t materialIndex, int32_t subMaterialIndex, bool hasUV2, bool hasUV3,
            bool isSprite)
      : materialIndex(materialIndex),
        subMaterialIndex(subMaterialIndex),
        hasUV2(hasUV2),
        hasUV3(hasUV3),
        isSprite(isSprite) {}
  virtual ~CPolyMesh() = default;

  // Stores the name and its flags: "collision" exactly, "(water)", "(nolighting)",
  // "(nomakeshadow)", "(alpha)", "(env)" anywhere in it (case as written).
  void SetName(const std::string& meshName);
  // usedBones = the distinct bones of the positions the corners use, ascending; false when a
  // corner's position is not one of them.
  bool Close(const PolyPositionList& positions);
  // Some corner's first-set u or v lies outside the open interval (0, 1).
  bool HasUVWrap() const;
  bool IsAtlasCombinable(const CPolyMaterialList& materials) const;
  void RemapUV(float scaleU, float offsetU, float scaleV, float offsetV);
  bool CanMerge(const CPolyMesh& other, int32_t maxBones) const;
  void Merge(const CPolyMesh& other);
  // The mesh's line of the model's info text; `bones` is the number of distinct bones of its
  // corner positions.
  std::string GetInfoLine(int32_t bones) const;

  std::string name;
  int32_t materialIndex;
  int32_t subMaterialIndex;
  bool hasUV2;
  bool hasUV3;
  bool isSprite;
  bool skyDome = false;
  CPolyFaceList faces;
  std::vector<int32_t> usedBones;
  bool drawShadow = true;
  bool zWrite = true;
  float parallaxScale = 0.1f;
  float reliefScale = 0.1f;
  float uvScroll[2] = {0.0f, 0.0f};
  float specularColor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float specularPower = 0.0f;
  bool heightDetection = false;
  bool collision = false;
  int32_t blendMode = 0;
  bool water = false;
  bool lighting = true;
  bool noMakeShadow = false;
  bool alpha = false;
  bool env = false;
  bool meshCombinable = true;
  int32_t mergeCount = 0;
};

// Applies the PRP text's definitions to the meshes by name; false when the text does not parse
// (reported) or a definition's values are wrong or unknown (applying stops there).
bool ApplyProperties(const char* text, size_t size, std::vector<std::unique_ptr<CPolyMesh>>& meshes);

}  // namespace teskengine
