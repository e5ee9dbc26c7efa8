// Poly meshes: name flags, PRP properties, merging (poly_mesh.h).
#include "engine3d/core/model/poly_mesh.h"

#include <algorithm>
#include <bitset>

#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_material.h"
#include "engine3d/core/resources/prp_data.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace teskengine {
namespace {

// The match is case-sensitive and may fall at any place in the text.
bool NameHas(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool IsSingleIdentifier(const CPRPDefine& d) {
  return d.values.size() == 1 && d.values[0].type == CPRPValue::kIdentifier;
}

// The count must match exactly, so callers that pass this test can index the values up to n
// without another bounds check.
bool HasNumbers(const CPRPDefine& d, size_t n) {
  if (d.values.size() != n) return false;
  for (const CPRPValue& v : d.values) {
    if (!v.IsNumber()) return false;
  }
  return true;
}

}  // namespace

// Every flag is assigned afresh, so renaming a mesh also clears what its old name had set.
// "pool(water)(alpha)" turns on water and alpha and keeps lighting true, while "collision2" is no
// collision mesh, because that test compares the whole name.
void CPolyMesh::SetName(const std::string& meshName) {
  name = meshName;
  collision = name == "collision";
  water = NameHas(name, "(water)");
  lighting = !NameHas(name, "(nolighting)");
  noMakeShadow = NameHas(name, "(nomakeshadow)");
  alpha = NameHas(name, "(alpha)");
  env = NameHas(name, "(env)");
}

// CanMerge and Merge rely on the ascending, duplicate-free list built here, so this has to run
// after the faces or positions change. On a bad position index it returns before anything is
// gathered, leaving usedBones empty.
bool CPolyMesh::Close(const PolyPositionList& positions) {
  usedBones.clear();
  // Bone indices of a model lie below 1024: marked in a table, gathered in order; any other
  // value is sorted in afterwards.
  std::bitset<1024> marked;
  // Holds negative values and those from 1024 up, repeats included. Bones 5, 2, 5, 1030 mark 2 and
  // 5 in the table and put 1030 here, giving 2, 5, 1030.
  std::vector<int32_t> others;
  for (const CPolyFace& f : faces) {
    for (const CPolyVertex& c : f.corners) {
      if (c.positionIndex < 0 || size_t(c.positionIndex) >= positions.size()) return false;
      const PolyPosition& p = positions[size_t(c.positionIndex)];
      for (int32_t i = 0; i < p.boneCount; ++i) {
        const int32_t bone = p.bones[i];
        if (bone >= 0 && size_t(bone) < marked.size()) {
          marked.set(size_t(bone));
        } else {
          others.push_back(bone);
        }
      }
    }
  }
  for (size_t bone = 0; bone < marked.size(); ++bone) {
    if (marked[bone]) usedBones.push_back(int32_t(bone));
  }
  // The extra values arrive unsorted and a negative one belongs in front of the marked bones, so
  // the whole list is sorted before unique, which only drops neighbouring repeats. Without such
  // values the table walk has already produced the final order.
  if (!others.empty()) {
    usedBones.insert(usedBones.end(), others.begin(), others.end());
    std::sort(usedBones.begin(), usedBones.end());
    usedBones.erase(std::unique(usedBones.begin(), usedBones.end()), usedBones.end());
  }
  return true;
}

bool CPolyMesh::HasUVWrap() const {
  for (const CPolyFace& f : faces) {
    for (const CPolyVertex& c : f.corners) {
      // Testing for "inside" and negating it makes a NaN coordinate count as wrapping too. Exactly
      // 0 or 1 also counts: a corner at u = 1.0 is enough to return true.
      if (!(c.uv1[0] > 0.0f && c.uv1[0] < 1.0f && c.uv1[1] > 0.0f && c.uv1[1] < 1.0f)) {
        return true;
      }
    }
  }
  return false;
}

// An atlas gives each texture only a part of the image, so coordinates that scroll or leave the 0
// to 1 range would run into neighbouring textures. A material with no loaded texture still passes
// the count test; a missing material does not.
bool CPolyMesh::IsAtlasCombinable(const CPolyMaterialList& materials) const {
  if (uvScroll[0] != 0.0f || uvScroll[1] != 0.0f) return false;
  const CPolyMaterial* material = materials.Find(materialIndex, subMaterialIndex);
  return material != nullptr && material->gameTextures.GetCount() <= 1 && !HasUVWrap() && !env;
}

// Maps the first UV set into a rectangle: with scale 0.25 and offset 0.5, u = 0.4 becomes 0.6. The
// result is written in place, so a second call works on already mapped values. The second and
// third sets stay as they are.
void CPolyMesh::RemapUV(float scaleU, float offsetU, float scaleV, float offsetV) {
  for (CPolyFace& f : faces) {
    for (CPolyVertex& c : f.corners) {
      c.uv1[0] = c.uv1[0] * scaleU + offsetU;
      c.uv1[1] = c.uv1[1] * scaleV + offsetV;
    }
  }
}

// A merged mesh is drawn with one set of settings, so everything that affects drawing must agree.
// The names are not compared, and Merge keeps the name of the mesh it is called on.
bool CPolyMesh::CanMerge(const CPolyMesh& o, int32_t maxBones) const {
  if (!meshCombinable || !o.meshCombinable) return false;
  if (materialIndex != o.materialIndex || subMaterialIndex != o.subMaterialIndex ||
      hasUV2 != o.hasUV2 || hasUV3 != o.hasUV3 || isSprite != o.isSprite || skyDome != o.skyDome) {
    return false;
  }
  // set_union needs both inputs ascending, as Close and Merge leave them. {1, 2, 5} and {2, 7}
  // give {1, 2, 5, 7}: four bones, accepted with maxBones 4 and refused with 3.
  std::vector<int32_t> both;
  std::set_union(usedBones.begin(), usedBones.end(), o.usedBones.begin(), o.usedBones.end(),
                 std::back_inserter(both));
  // A negative limit is raised to 0 first; cast directly to size_t it would become huge and let
  // every pair through.
  if (both.size() > size_t(std::max(maxBones, 0))) return false;
  // The floats are compared exactly, so even a tiny difference in a scale or colour keeps two
  // meshes apart.
  return drawShadow == o.drawShadow && zWrite == o.zWrite && parallaxScale == o.parallaxScale &&
         reliefScale == o.reliefScale && uvScroll[0] == o.uvScroll[0] &&
         uvScroll[1] == o.uvScroll[1] && specularColor[0] == o.specularColor[0] &&
         specularColor[1] == o.specularColor[1] && specularColor[2] == o.specularColor[2] &&
         specularColor[3] == o.specularColor[3] && specularPower == o.specularPower &&
         heightDetection == o.heightDetection && collision == o.collision &&
         blendMode == o.blendMode && water == o.water && lighting == o.lighting &&
         noMakeShadow == o.noMakeShadow && alpha == o.alpha && env == o.env;
}

// Does no checking of its own, so CanMerge has to be asked first. Corners are copied with their
// position indices unchanged, which means both meshes must refer to the same position list. The
// other mesh is left as it was, and its own mergeCount is not added.
void CPolyMesh::Merge(const CPolyMesh& o) {
  faces.insert(faces.end(), o.faces.begin(), o.faces.end());
  for (int32_t bone : o.usedBones) {
    // A linear search is needed here: bones appended during the loop leave the list unsorted until
    // the sort below restores the order.
    if (std::find(usedBones.begin(), usedBones.end(), bone) == usedBones.end()) {
      usedBones.push_back(bone);
    }
  }
  std::sort(usedBones.begin(), usedBones.end());
  ++mergeCount;
}

std::string CPolyMesh::GetInfoLine(int32_t bones) const {
  return " \"" + name + "\" " +
         FormatToString(ENGINE_TEXT("統合(%d)\n    Mat(%2d, %2d), Alpha(%d), Sprite(%d), "
                                    "UVWrap(%d), 使用ボーン数 = %3d, ポリゴン数 = %4d\n"),
                        mergeCount, materialIndex, subMaterialIndex, int32_t(alpha),
                        int32_t(isSprite), int32_t(HasUVWrap()), bones, int32_t(faces.size()));
}

// Works through the definitions in order, keeping a current selector that Mesh and MeshPart
// replace and the other definitions act on. Changes made before a failing definition stay in the
// meshes.
bool ApplyProperties(const char* text, size_t size,
                     std::vector<std::unique_ptr<CPolyMesh>>& meshes) {
  CPRPData prp;
  if (!prp.Parse(text, size)) return ReportError(ENGINE_TEXT("PRPデータの解析に失敗しました"));
  std::string selector;
  bool partial = false;
  for (const CPRPDefine& d : prp.defines) {
    std::vector<CPolyMesh*> selected;
    for (const auto& mesh : meshes) {
      if (mesh == nullptr) continue;
      // Until a selector is given, a definition reaches every mesh. Mesh then asks for the whole
      // name and MeshPart for a part of it: "tree" as a part also selects "tree_leaf".
      if (selector.empty() || (partial ? NameHas(mesh->name, selector.c_str())
                                       : mesh->name == selector)) {
        selected.push_back(mesh.get());
      }
    }
    auto each = [&](auto change) {
      for (CPolyMesh* mesh : selected) change(*mesh);
    };
    const std::string& n = d.name;
    const bool identifier = IsSingleIdentifier(d);
    const std::string word = identifier ? d.values[0].identifier : std::string();
    // Any identifier other than "true" switches a flag off; it is not treated as an error.
    const bool yes = word == "true";
    if (n == "Mesh" || n == "MeshPart") {
      if (d.values.empty() || d.values[0].type != CPRPValue::kString) return false;
      selector = d.values[0].string;
      partial = n == "MeshPart";
    } else if (n == "DrawShadow" || n == "ZWrite" || n == "HeightDetection" ||
               n == "MeshCombinable" || n == "SkyDome" || n == "BlendMode") {
      // Values are checked even when no mesh is selected, so a malformed definition fails
      // whichever meshes the model has.
      if (!identifier) return false;
      each([&](CPolyMesh& m) {
        if (n == "DrawShadow") m.drawShadow = yes;
        else if (n == "ZWrite") m.zWrite = yes;
        else if (n == "HeightDetection") m.heightDetection = yes;
        else if (n == "MeshCombinable") m.meshCombinable = yes;
        else if (n == "SkyDome") m.skyDome = yes;
        else m.blendMode = word == "Add" ? 1 : 0;
      });
    } else if (n == "UVScroll") {
      if (!HasNumbers(d, 2)) return false;
      each([&](CPolyMesh& m) {
        m.uvScroll[0] = d.values[0].GetReal();
        m.uvScroll[1] = d.values[1].GetReal();
      });
    } else if (n == "SpecularColor") {
      if (!HasNumbers(d, 3)) return false;
      each([&](CPolyMesh& m) {
        for (int i = 0; i < 3; ++i) m.specularColor[i] = d.values[size_t(i)].GetReal();
        // The fourth component is 0 by default, so a mesh given this definition will not merge
        // with one left at the default, even when the three colour values are equal.
        m.specularColor[3] = 1.0f;
      });
    } else if (n == "SpecularPower" || n == "ParallaxScale" || n == "ReliefScale") {
      if (!HasNumbers(d, 1)) return false;
      const float value = d.values[0].GetReal();
      each([&](CPolyMesh& m) {
        (n == "SpecularPower" ? m.specularPower
                              : n == "ParallaxScale" ? m.parallaxScale : m.reliefScale) = value;
      });
    } else if (n == "Edge" || n == "EdgeSize" || n == "EdgeColor") {
      // Accepted; edges are not drawn.
    } else {
      return ReportError(FormatToString(
          ENGINE_TEXT("PRPデータに解析できない定義名【 %s 】が現れました"), n));
    }
  }
  return true;
}

}  // namespace teskengine
