// Face packs and the vertex upload list. Every triangle of a polygon mesh becomes a face of three
// write vertices (a corner record of the model and, for skinned objects, its bones renumbered into
// the mesh's palette). The faces of one mesh form a face pack, which owns the palette: the bone
// map (model bone -> palette index, in order of first appearance) and the matrix index list the
// skinned shader reads. All corners of an object are merged into one upload list, equal corners
// stored once in the order they first come; the list writes the object's 88-byte vertices:
//
//   0 position (3 floats)   12 normal (3 floats)   24 tangent (3 floats, 0 when off)
//   36 colour (the corner's 32 bits as stored)
//   40 blend value (corner byte << 24 with the second layer on, else 0xFFFFFFFF)
//   44 uv1   52 uv2 (0, 0 when off)   60 uv3 (0, 0 when off)
//   68 four bone bytes (palette indices; 255 for a bone outside the palette, 0 for none)
//   72 four weights (1, 0, 0, 0 for a position without bones)
//
// With skinning off the bone bytes are 0 and the weights 1, 0, 0, 0. A negative model bone number
// gives byte 0 and weight 0; bone numbers of 1024 and more are refused when the pack is built.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/math_kit.h"
#include "render/render_param.h"

class IVertexBuffer;

namespace teskengine {

class CPolyData;
class CPolyVertex;
class CRenderer;
class CShadowMap;
class CWriteVertexList;

inline constexpr int32_t kWriteVertexSize = 88;
// Model bone numbers a pack takes: 0 to 1023.
inline constexpr int32_t kMaxPackBoneNumber = 1024;
// The vertex element kinds of the 88-byte layout, in order.
extern const uint32_t kWriteVertexKinds[10];

// An axis-aligned box: minimum and maximum on each axis, empty (inverted) after Reset.
struct CClipBox {
  float minX = 3.4028235e38f, maxX = -3.4028235e38f;
  float minY = 3.4028235e38f, maxY = -3.4028235e38f;
  float minZ = 3.4028235e38f, maxZ = -3.4028235e38f;
  void Reset() { *this = CClipBox(); }
  void Add(float x, float y, float z);
};

class CWriteVertex {
 public:
  CWriteVertex() = default;
  explicit CWriteVertex(const CPolyVertex* corner) : corner(corner) {}
  virtual ~CWriteVertex() = default;
  CWriteVertex(const CWriteVertex&) = default;
  CWriteVertex& operator=(const CWriteVertex&) = default;
  CWriteVertex(CWriteVertex&&) = default;
  CWriteVertex& operator=(CWriteVertex&&) = default;

  const CPolyVertex* corner = nullptr;  // not owned
  std::vector<int32_t> bones;           // palette indices; empty for unskinned objects
};

// The upload list's order: position index, normal index, colour, corner byte, uv1, uv2, uv3 (u
// then v, by value), the number of bones, the bones. A missing corner counts as indices -1 and
// zeros elsewhere.
struct WriteVertexLess {
  bool operator()(const CWriteVertex& a, const CWriteVertex& b) const;
};

class CFace {
 public:
  CFace() = default;
  CFace(const CPolyVertex* a, const CPolyVertex* b, const CPolyVertex* c)
      : corners{CWriteVertex(a), CWriteVertex(b), CWriteVertex(c)} {}
  virtual ~CFace() = default;
  CFace(const CFace&) = default;
  CFace& operator=(const CFace&) = default;
  CFace(CFace&&) = default;
  CFace& operator=(CFace&&) = default;

  // Adds the corners to the list in order; their list indices become the face's.
  void WriteTo(CWriteVertexList& list);
  // Each corner's bones become those of its position, renumbered through lookup (a table of
  // kMaxPackBoneNumber entries, -1 where the bone is not in the palette; negative model bones
  // give -1). False when a position index or bone number lies outside the model or the table.
  bool RemapBones(const int32_t* lookup, const CPolyData& data);

  CWriteVertex corners[3];
  int32_t indices[3] = {-1, -1, -1};
};

// The palette a skinned pack hands the shader: entry k is the model bone of palette index k.
class CPackMatrixIndexList final : public IMatrixIndexList {
 public:
  int32_t GetCount() const override { return int32_t(indexes.size()); }
  // 0 for an index outside the list.
  int32_t GetIndex(int32_t i) const override {
    return i >= 0 && i < GetCount() ? indexes[size_t(i)] : 0;
  }
  std::vector<int32_t> indexes;
};

class CFacePack {
 public:
  CFacePack() = default;
  virtual ~CFacePack() = default;
  CFacePack(const CFacePack&) = delete;
  CFacePack& operator=(const CFacePack&) = delete;

  // The palette from meshBones (negative numbers skipped; a number of 1024 or more fails the
  // build); skinned packs renumber their corners' bones into it.
  bool Build(std::vector<CFace> faces, bool skinned, const std::vector<int32_t>& meshBones,
             const CPolyData& data, int32_t startIndex);
  void Clear();
  // Adds every face to the list; first vertex and vertex count then span the indices used. A pack
  // without faces keeps its values.
  void WriteVertices(CWriteVertexList& list);
  // Widens the box by every corner's position (corners outside the model are left out).
  void GetBounds(const CPolyData& data, CClipBox& box) const;
  // The palette to the draw parameters, the renderer's set-up, then one indexed draw of the
  // pack's range; false at the first failing step.
  bool Draw(CRenderer* renderer, CDrawParam& draw, IVertexBuffer* vertices) const;
  // The shadow map's caster set-up, the same indexed draw, then the render states reset.
  bool DrawShadow(CShadowMap* shadowMap, const math::Matrix& world, const IMatrixList* matrices,
                  IVertexBuffer* vertices, bool skinned, CDrawParam& draw) const;

  const std::vector<CFace>& faces() const { return faces_; }
  std::vector<CFace>& faces() { return faces_; }
  const std::map<int32_t, int32_t>& boneMap() const { return boneMap_; }
  const CPackMatrixIndexList& matrixIndexList() const { return matrixIndexes_; }
  int32_t startIndex() const { return startIndex_; }
  int32_t firstVertex() const { return firstVertex_; }
  int32_t vertexCount() const { return vertexCount_; }
  int32_t GetFaceCount() const { return int32_t(faces_.size()); }

 private:
  std::vector<CFace> faces_;
  std::map<int32_t, int32_t> boneMap_;
  CPackMatrixIndexList matrixIndexes_;
  int32_t startIndex_ = 0;
  int32_t firstVertex_ = 0;
  int32_t vertexCount_ = 0;
};

class CWriteVertexList {
 public:
  CWriteVertexList() = default;
  virtual ~CWriteVertexList() = default;
  CWriteVertexList(const CWriteVertexList&) = delete;
  CWriteVertexList& operator=(const CWriteVertexList&) = delete;

  // The vertex's list index, appended when new.
  int32_t Add(const CWriteVertex& vertex);
  // GetCount() x 88 bytes into out, in list order. False (out then partly written) when a
  // vertex has no corner or names a position or normal outside the model.
  bool Write(uint8_t* out, const CPolyData& data, bool lightMapUV, bool tangents,
             bool secondLayer, bool skinning) const;
  void Clear();
  // Drops the map only: the list indices stay valid for Write.
  void ClearIndex() { index_.clear(); }
  int32_t GetCount() const { return int32_t(vertices_.size()); }
  const std::vector<CWriteVertex>& vertices() const { return vertices_; }

  // What Write needs of a stored vertex besides the model's position, normal and tangent, taken
  // when the vertex is stored (the corners lie scattered over the model's faces; the model does
  // not change while its object is built). The middle block is bytes 36 to 67 of the vertex as
  // written with every layer on, so Write copies it whole.
  struct CornerFields {
    int32_t positionIndex, normalIndex;  // -1 for a missing corner
    uint32_t colour;
    uint32_t blend;  // corner byte << 24
    float uv1[2], uv2[2], uv3[2];
    uint8_t bones[4];  // the vertex's own palette indices, 255 past its last
  };

 private:
  std::vector<CWriteVertex> vertices_;
  std::vector<CornerFields> fields_;  // parallel to vertices_; a missing corner has index -1
  std::map<CWriteVertex, int32_t, WriteVertexLess> index_;
};

}  // namespace teskengine
