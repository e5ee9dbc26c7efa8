// The engine's polygon model: the shared, read-only result of building one POL file and its
// optional PRP text. It holds the materials, the bones, the meshes (each within a 112-bone
// palette), one list of skinned positions and one of distinct corner normals for the whole model,
// tangents when a material has a normal map, and the height-detection grid when a mesh asks for
// one. The resource manager loads it on the worker thread and shares it by reference counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/model/poly_material.h"
#include "engine3d/core/model/poly_mesh.h"
#include "engine3d/core/resources/cached_resource.h"
#include "engine3d/core/sqt.h"

class ICanvasMaker;
class IGraph;

namespace teskengine {

class CPOLData;
struct POLObject;
class IHeightDetection;

struct PolyBone {
  std::string name;
  int32_t parentIndex = -1;
  CSQT transform;
};

struct PolyNormalKey {
  PolyNormalKey() : PolyNormalKey(0.0f, 0.0f, 0.0f, 0, 0, 0) {}
  PolyNormalKey(float nx, float ny, float nz, int32_t positionIndex, int32_t objectIndex,
                int32_t subMaterialIndex)
      : nx(nx),
        ny(ny),
        nz(nz),
        positionIndex(positionIndex),
        objectIndex(objectIndex),
        subMaterialIndex(subMaterialIndex) {}
  explicit PolyNormalKey(UnsetRecord) {}
  float nx, ny, nz;
  int32_t positionIndex;
  int32_t objectIndex;
  int32_t subMaterialIndex;
};
using PolyNormalKeyList = std::vector<PolyNormalKey, UnsetWhenGrown<PolyNormalKey>>;

struct PolyTangent {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Corner normals are shared by every corner of the same position, object and sub-material with
// exactly equal components. The index of a key is the index of the first equal key, and new keys
// are appended, so any search that finds the first equal key gives the same list. A caller that
// knows a key to be new (no key of its position is in the list yet) may append it to `keys`
// itself; the next search indexes such keys in order first.
class CNormalKeyList {
 public:
  CNormalKeyList();
  ~CNormalKeyList();
  CNormalKeyList(const CNormalKeyList&) = delete;
  CNormalKeyList& operator=(const CNormalKeyList&) = delete;
  // The index of the key, appended when new.
  int32_t Find(const PolyNormalKey& key);
  // The same by a walk over every key so far (quadratic over a model; the reference).
  int32_t FindLinear(const PolyNormalKey& key);
  void Clear();
  PolyNormalKeyList keys;

 private:
  struct Index;
  std::unique_ptr<Index> index_;
};

// Room the build reuses from object to object: it only grows, and what it holds is whatever the
// last user left there.
template <class T>
class ScratchList {
 public:
  // Room for `count` records, unset.
  T* Take(size_t count) {
    if (room_ < count) {
      data_.reset(new T[count]);
      room_ = count;
    }
    return data_.get();
  }
  // Room for `count` records, each `value`.
  T* Fill(size_t count, const T& value) {
    T* const at = Take(count);
    std::fill(at, at + count, value);
    return at;
  }

 private:
  std::unique_ptr<T[]> data_;
  size_t room_ = 0;
};

class CPolyData : public CCachedResource, public IPolyBoneList {
 public:
  static constexpr int32_t kMaxBonesPerMesh = 112;
  static constexpr int32_t kAtlasSize = 1024;
  // Positions in the file are in inches.
  static constexpr float kPOLScale = 0.0254f;

  CPolyData(const std::string& name, CGameTextureManager* textures, IResourceCacheOwner* owner);

  // Builds the model; a PRP text of at least one byte is applied to the meshes (its errors are
  // reported and never fail the load). The canvas maker and graph compose the texture atlases.
  bool Load(const void* pol, size_t polSize, const char* prp, size_t prpSize,
            const std::string& polFileName, ICanvasMaker* maker, IGraph* graph, bool merge);

  bool GetBoneName(int32_t index, std::string& out) const;
  bool GetBoneParent(int32_t index, int32_t& out) const;
  // The bone list as skeletons read it.
  int32_t GetBoneCount() const override { return int32_t(bones.size()); }
  bool GetObjectInfo(int32_t bone, int32_t& parent) const override {
    return GetBoneParent(bone, parent);
  }
  // The first bone whose name has "(Root)"; else among the parentless bones the first whose name
  // has "Root" when there are several, else the first of them; -1 without bones or a parentless
  // one.
  int32_t GetRootBoneIndex() const;
  // Every bone's bind-pose world matrix: its own rotation x translation times its parent's world
  // matrix (row vectors, as the skeleton poses it). A parent index outside the bone list, or one
  // that leads back into the bone's own chain, makes the bone a root.
  void GetBindPoseWorldMatrices(std::vector<math::Matrix>& out) const;
  bool GetBoundingBox(float box[6]) const;
  bool HasCollisionMesh() const;
  int32_t GetFaceCount() const { return faceCount; }
  // Every mesh for an empty name; else those whose name has it (partial) or equals it.
  std::vector<CPolyMesh*> SelectMeshes(const std::string& meshName, bool partial) const;
  std::string GetInfoText() const;
  // The distinct bones of the positions a mesh's corners use.
  int32_t CountMeshBones(const CPolyMesh& mesh) const;

  // For tests and measurements: builds by the reference corner loop, with the linear normal-key
  // walk and every corner's bones counted in turn (the same model as the faster loop).
  void UseLinearNormalSearch(bool linear) { linearNormalSearch_ = linear; }

  CPolyMaterialList materialList;
  std::vector<PolyBone> bones;
  std::vector<std::unique_ptr<CPolyMesh>> meshes;
  PolyPositionList positions;
  CNormalKeyList normalKeys;
  std::string path;
  int32_t faceCount = 0;
  std::vector<PolyTangent> tangents;
  std::unique_ptr<IHeightDetection> heightDetection;
  // The name of every object of the POL file in name order (byte order), kept whole when meshes
  // merge; an object without a name is an empty entry.
  std::vector<std::string> objectNames;

 protected:
  ~CPolyData() override;

 private:
  void Clear();
  bool BuildFromPOL(const void* pol, size_t polSize);
  bool BuildObject(const CPOLData& pol, size_t objectIndex);
  // The faces of an object by sub-material, with their bone cuts (poly_data.cpp).
  struct SubMeshes;
  using SubMeshMap = std::map<int32_t, SubMeshes>;
  // The reference corner loop: every corner searched and every bone counted in turn.
  bool BuildFacesInTurn(const POLObject& object, int32_t objectKey, size_t base, bool multi,
                        bool doubleSided, SubMeshMap& bySub);
  // The same faces, keys and cuts by way of what each vertex met last.
  // `objectBones`: the bones of all the object's vertices as bits (1024 of them), which are the
  // mesh's when no face can start a new one and every vertex has a corner.
  template <bool kOneSub, bool kCountBones, bool kDoubleSided>
  bool BuildFaces(const POLObject& object, int32_t objectKey, size_t base,
                  const uint64_t* objectBones, SubMeshMap& bySub);
  void ComputeTangents();
  void MergeMeshes();

  CGameTextureManager* textures_;
  bool linearNormalSearch_ = false;
  // By vertex of the object being built: the normal it last asked a key for (NaN before its
  // first corner) and that key (-1 before its first corner); one record for its front side and
  // one for the back side of a double-sided object.
  struct VertexCorner {
    float normal[3];
    int32_t normalKey;
  };
  ScratchList<VertexCorner> vertexCorners_;
  ScratchList<VertexCorner> vertexBacks_;
  ScratchList<int32_t> vertexSubs_;     // the sub-material of each vertex's remembered key
  ScratchList<uint32_t> vertexEpochs_;  // a vertex's bone epoch (see BuildFaces)
  ScratchList<float> raisedUVs_;        // the object's coordinates as corners take them
};

class IResourceLoaders;
// The resource manager's loader of polygon data (registered at engine start with the others).
IResourceLoaders* GetPolyDataLoader();

// Combines the single colour textures of simple meshes into 1024 x 1024 atlases with materials of
// their own from the list's first combined key on, remapping the meshes' texture coordinates;
// false only when an atlas cannot be composed or made a texture.
bool CombineTextures(std::vector<std::unique_ptr<CPolyMesh>>& meshes, CPolyMaterialList& list,
                     CGameTextureManager* textures, ICanvasMaker* maker, IGraph* graph);

}  // namespace teskengine
