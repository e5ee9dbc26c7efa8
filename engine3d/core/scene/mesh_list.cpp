// Meshes and mesh lists (mesh_list.h).
#include "engine3d/core/scene/mesh_list.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/model/poly_mesh.h"
#include "engine3d/core/scene/render_material.h"
#include "render/graph_engine.h"

namespace teskengine {
namespace {

// Lets callers pass a layer that may be absent: a null surface texture becomes a null ITexture, so
// FillDrawParam need not test each one.
ITexture* GpuTexture(const CSurfaceTexture* texture) {
  return texture != nullptr ? texture->GetTexture() : nullptr;
}

template <class Value>
const KeyTrack<Value>* FindTrack(const std::map<std::string, KeyTrack<Value>>* tracks,
                                 const std::string& name) {
  // No map and no entry for the name both come back as null, which the setters below treat as the
  // neutral key. The pointer leads into the caller's map, so no keys are copied and it lasts only
  // as long as that entry.
  if (tracks == nullptr) return nullptr;
  const auto it = tracks->find(name);
  return it == tracks->end() ? nullptr : &it->second;
}

// The render material of a polygon mesh and, for two-layer meshes, its second layer's.
void ChooseMaterials(const CMaterialList& materials, const CPolyMesh& mesh, CMaterial*& first,
                     CMaterial*& second) {
  CMaterial* m = materials.Find(mesh.materialIndex);
  if (m != nullptr && m->IsMulti() && m->GetChildCount() > 0) {
    const int32_t sub = mesh.subMaterialIndex;
    // A sub-material index that is negative or past the end falls back to child 0. If that child
    // is null too, the multi material itself stays chosen.
    CMaterial* chosen =
        sub >= 0 && size_t(sub) < m->GetChildCount() ? m->GetChild(size_t(sub)) : nullptr;
    if (chosen == nullptr) chosen = m->GetChild(0);
    if (chosen != nullptr) m = chosen;
  }
  CMaterial* s = nullptr;
  // Two-layer meshes ignore the sub-material picked above when it is a plain material: they return
  // to the list entry and take child 0 as first layer and child 1 as second. With children A and B
  // and sub index 1, the result is A and B, not B alone. An entry without children gives a null
  // first material, which makes CMeshList::Build fail.
  if (mesh.hasUV3 && m != nullptr) {
    if (!m->IsMulti()) {
      const CMaterial* entry = materials.Find(mesh.materialIndex);
      if (entry == nullptr) {
        m = nullptr;
      } else {
        s = entry->GetChildCount() >= 2 ? entry->GetChild(1) : nullptr;
        m = entry->GetChildCount() > 0 ? entry->GetChild(0) : nullptr;
      }
    } else if (m->GetChildCount() > 0) {
      s = m->GetChildCount() >= 2 ? m->GetChild(1) : nullptr;
      m = m->GetChild(0);
    }
  }
  first = m;
  second = s;
}

}  // namespace

float ScrollOffset(float offset, float speedPerSecond, float elapsedMs) {
  // The speed is per second and the time in milliseconds, hence the 0.001: offset 0.9 at speed 0.5
  // over 400 ms gives 1.1, which the next step wraps to 0.1.
  if (speedPerSecond != 0.0f) offset += elapsedMs * speedPerSecond * 0.001f;
  if (offset >= 1.0f) offset -= std::trunc(offset);
  // Truncation goes towards zero, so a negative offset needs its own wrap: -1.25 truncates to -1,
  // leaves a fraction of 0.25 and becomes 0.75.
  if (offset < 0.0f) offset = 1.0f - (std::trunc(offset) - offset);
  return offset;
}

// ---- CMesh

bool CMesh::Build(CMaterial* first, CMaterial* second, std::vector<CFace> faces,
                  int32_t startIndex, const CPolyData& data, bool isSkinned,
                  const CPolyMesh* sourceMesh) {
  // State of an earlier build is dropped before the arguments are checked. After an early failure
  // the source is null, and Draw and GetPassMask then treat the mesh as having nothing to draw.
  scroll[0] = scroll[1] = 0.0f;
  boundsValid = false;
  facePack.Clear();
  source = nullptr;
  name.clear();
  if (first == nullptr || sourceMesh == nullptr) return false;
  name = sourceMesh->name;
  lightMapped = sourceMesh->hasUV2;
  normalMapped = first->HasNormalMap();
  twoLayer = sourceMesh->hasUV3;
  lit = sourceMesh->lighting;
  noShadow = sourceMesh->noMakeShadow;
  env = sourceMesh->env;
  // Stays set whatever alpha is assigned later, so such a mesh never counts as opaque, even at
  // alpha 1.
  forcedAlpha = sourceMesh->alpha ? 1 : 0;
  material = first;
  secondMaterial = second;
  skinned = isSkinned;
  // Kept as a plain pointer and read again in drawing and scrolling, so the polygon data must
  // outlive this mesh.
  source = sourceMesh;
  if (!facePack.Build(std::move(faces), skinned, sourceMesh->usedBones, data, startIndex)) {
    ReportError("フェイスパックの作成に失敗しました");
    return false;
  }
  return true;
}

bool CMesh::IsAlpha() {
  return forcedAlpha != 0 || !(alpha == 1.0f);
}

// Sorts the mesh into opaque, transparent or invisible, then sets one bit per pass. Alpha 0.5 with
// alphaPassAllowed and a blend mode other than 1 gives bits 2 and 4, or 0x14. Alpha 0, the value
// before SetMulAlpha has run, gives no bits, and neither does NaN. Bit 6 is never set.
uint32_t CMesh::VisiblePasses() const {
  // Passes 1, 2, 4, 5 and 6 have their own rules; every other pass draws the opaque meshes.
  constexpr uint32_t kOwnRules = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6);
  const bool opaque = forcedAlpha == 0 && alpha == 1.0f;
  const bool transparent = !opaque && alpha > 0.0f;
  uint32_t mask = opaque ? ~kOwnRules : 0u;
  if (opaque && states.switch3) mask |= 1u << 1;
  if (transparent) {
    if (states.alphaPassAllowed) mask |= 1u << 2;
    // Blend mode 1 goes to pass 5 and the others to pass 4, so a mesh with a source is blended in
    // just one of them.
    if (source == nullptr || source->blendMode != 1) mask |= 1u << 4;
    if (source == nullptr || source->blendMode == 1) mask |= 1u << 5;
  }
  return mask;
}

bool CMesh::IsVisibleInPass(int32_t pass) const {
  // Shifting a 32-bit mask by a negative count or by 32 and more is undefined, so such passes are
  // answered here with the rule for opaque meshes.
  if (pass < 0 || pass >= 32) return forcedAlpha == 0 && alpha == 1.0f;
  return (VisiblePasses() >> pass) & 1u;
}

uint32_t CMesh::GetPassMask() {
  // Draw's own tests, then the passes IsVisibleInPass names.
  if (facePack.GetFaceCount() == 0 || source == nullptr) return 0;
  // Tested before the collision flag because Draw skips both its visibility and its collision test
  // when there is no material. The two methods must change together, or the mask will disagree
  // with what Draw does.
  if (material == nullptr) return kAllPasses;
  if (source->collision) return 0;
  return VisiblePasses();
}

bool CMesh::CastsShadow() const {
  return facePack.GetFaceCount() > 0 && !noShadow && forcedAlpha == 0 && alpha == 1.0f;
}

uint32_t CMesh::Query(int32_t which) {
  if (material == nullptr) return 0;
  const CSurfaceTexture* texture =
      which != 0 ? material->GetTexture(textureFrame) : material->lightMap();
  return texture != nullptr ? texture->GetId() : 0;
}

void CMesh::FillDrawParam(int32_t pass, CDrawParam& out) const {
  // Only these passes get the mesh's colours and extra texture layers. The others receive the
  // neutral factors, 1 to multiply and 0 to add.
  const bool full = pass == 0 || pass == 4 || pass == 5;
  for (int i = 0; i < 4; ++i) {
    out.mulColor[i] = full ? mulColor[i] : 1.0f;
    out.addColor[i] = full ? addColor[i] : 0.0f;
  }
  out.mulAlpha = (pass == 4 || pass == 5) ? alpha : 1.0f;
  out.meshFactorA = meshValue;
  if (pass >= 0 && pass <= 5 && material != nullptr) {
    ITexture* main = GpuTexture(material->GetTexture(textureFrame));
    // Without a main texture the light map, normal map and overlay layers are left unset as well.
    if (main != nullptr) {
      out.texture = main;
      if (full) {
        out.lightMapTexture = GpuTexture(material->lightMap());
        if (normalMapped) out.bumpTexture = GpuTexture(material->normalMap());
        if (secondMaterial != nullptr) {
          out.overlayTexture1 = GpuTexture(secondMaterial->GetTexture(textureFrame));
          out.overlayTexture2 = GpuTexture(secondMaterial->normalMap());
        }
      }
    }
  }
  if (material != nullptr) {
    out.materialFactorA = material->GetScaleU();
    out.materialFactorB = material->GetScaleV();
  }
  const bool secondScale = twoLayer && secondMaterial != nullptr;
  // Scale 1 leaves the overlay coordinates unchanged when there is no second layer.
  out.overlayFactorA = secondScale ? secondMaterial->GetScaleU() : 1.0f;
  out.overlayFactorB = secondScale ? secondMaterial->GetScaleV() : 1.0f;
  if (states.world != nullptr) CopyMatrixToRecord(*states.world, out.worldMatrix);
  out.skinned = skinned;
  if (skinned && states.matrices != nullptr) out.boneMatrices = states.matrices;
  out.lighting = (pass == 2 || pass == 3) ? false : lit;
  out.bump = normalMapped && states.switch1;
  out.shadowReceive = states.switch2 && source != nullptr && source->drawShadow;
  // The depth switch asks for a depth offset; only pass 3 draws the depth map itself.
  out.zPass = pass == 3;
  out.zOffset = states.switch3 && source != nullptr && source->zWrite;
  if (source != nullptr) {
    out.skyDome = source->skyDome;
    for (int i = 0; i < 4; ++i) out.specularColor[i] = source->specularColor[i];
    out.specularPower = source->specularPower;
  }
  out.envMapping = env;
}

bool CMesh::Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) {
  if (facePack.GetFaceCount() == 0 || source == nullptr) return true;
  if (material != nullptr && (!IsVisibleInPass(pass) || source->collision)) return true;
  CDrawParam draw;
  FillDrawParam(pass, draw);
  // Both buffers come from SetDrawStates. A visible mesh drawn before that call finds them null
  // and returns false, which also stops DrawAll.
  IIndexBuffer* indices = states.indexBuffer;
  IVertexBuffer* vertices = states.vertexBuffer;
  if (indices == nullptr || vertices == nullptr || graph == nullptr) return false;
  if (!indices->Bind() || !vertices->Bind()) return false;
  bool alphaTest = false;
  if (pass == 4 || pass == 5) {
    graph->SetBlendKind(source->blendMode == 1 ? kBlendAlphaAdd : kBlendAlpha);
    draw.mulAlpha = alpha;
  } else if (source->isSprite && pass != 3) {
    graph->SetAlphaTest(true, 192);
    alphaTest = true;
  } else {
    graph->SetBlendKind(kBlendOpaque);
  }
  graph->SetDepthTest(true);
  // Blended passes leave the depth buffer alone; otherwise a transparent surface would hide what
  // is drawn behind it later.
  graph->SetDepthWrite(source->zWrite && pass != 4 && pass != 5);
  const bool drawn = facePack.Draw(renderer, draw, vertices);
  if (alphaTest) graph->SetAlphaTest(false, 0);
  return drawn;
}

bool CMesh::DrawShadow(CShadowMap* shadowMap, const math::Matrix& world,
                       const IMatrixList* matrices, IVertexBuffer* vertices) {
  // A mesh that casts nothing reports success, since false would end the list's shadow loop.
  if (!CastsShadow()) return true;
  CDrawParam draw;
  // Just the texture is filled in; the remaining parameters keep their defaults.
  if (material != nullptr) draw.texture = GpuTexture(material->GetTexture(textureFrame));
  return facePack.DrawShadow(shadowMap, world, matrices, vertices, skinned, draw);
}

// ---- CMeshList

CMeshList::~CMeshList() {
  Clear();
}

void CMeshList::Clear() {
  vertexList_.Clear();
  // Gives back the one reference the list holds on each mesh, so a pointer taken from meshes()
  // must not be used after this without a reference of its own.
  for (CMesh* mesh : meshes_) mesh->Release();
  meshes_.clear();
}

bool CMeshList::Build(const CPolyData& data, const CMaterialList& materials, bool skinned,
                      bool computeBounds) {
  // Building again replaces the old meshes. After a failure further down, the vertex list stays
  // empty because WriteVertices is reached only at the end.
  Clear();
  int32_t start = 0;
  for (const std::unique_ptr<CPolyMesh>& mesh : data.meshes) {
    if (!mesh) {
      ReportError("メッシュの取得に失敗しました");
      return false;
    }
    // Meshes without faces get no entry, so positions in meshes_ can differ from positions in
    // data.meshes.
    if (mesh->faces.empty()) continue;
    std::vector<CFace> faces;
    faces.reserve(mesh->faces.size());
    for (const CPolyFace& face : mesh->faces) {
      faces.emplace_back(&face.corners[0], &face.corners[1], &face.corners[2]);
    }
    CMaterial* first = nullptr;
    CMaterial* second = nullptr;
    ChooseMaterials(materials, *mesh, first, second);
    if (first == nullptr) {
      ReportError("メッシュ【 " + mesh->name + " 】にマテリアルが存在しません");
      return false;
    }
    CMesh* built = new (std::nothrow) CMesh;
    if (built == nullptr) return false;
    if (!built->Build(first, second, std::move(faces), start, data, skinned, mesh.get())) {
      ReportError("メッシュの作成に失敗しました");
      // The mesh is not in the list yet, so Clear would not reach it and its reference has to be
      // dropped here.
      built->Release();
      return false;
    }
    meshes_.push_back(built);
    // Each mesh starts where the previous one ends in the shared buffers, at three entries per
    // face: packs of 10 and 5 faces start at 0 and 30, and the next at 45. The pack's own count is
    // used, as in GetNumofVertex.
    start += 3 * built->facePack.GetFaceCount();
  }
  if (computeBounds) ComputeBounds(data);
  WriteVertices();
  return true;
}

void CMeshList::WriteVertices() {
  // Emptied first so that a repeated call does not append the same vertices twice. The packs then
  // write in list order, the order the start indices were given out in.
  vertexList_.Clear();
  for (CMesh* mesh : meshes_) mesh->facePack.WriteVertices(vertexList_);
  vertexList_.ClearIndex();
}

bool CMeshList::WriteIndices16(uint16_t* out) const {
  for (const CMesh* mesh : meshes_) {
    for (const CFace& face : mesh->facePack.faces()) {
      for (const int32_t index : face.indices) {
        // 65535 still fits and 65536 does not. On false, the indices before the bad one are
        // already in the buffer, so its content must not be used.
        if (index < 0 || index > 0xFFFF) return false;
        *out++ = uint16_t(index);
      }
    }
  }
  return true;
}

// The caller provides the room, three entries per face over all meshes, as for the 16-bit version.
void CMeshList::WriteIndices32(uint32_t* out) const {
  for (const CMesh* mesh : meshes_) {
    for (const CFace& face : mesh->facePack.faces()) {
      for (const int32_t index : face.indices) *out++ = uint32_t(index);
    }
  }
}

int32_t CMeshList::GetNumofVertex() const {
  int32_t count = 0;
  // Counts every face corner separately, so corners shared by faces are not merged: 12 faces count
  // as 36.
  for (const CMesh* mesh : meshes_) count += 3 * mesh->facePack.GetFaceCount();
  return count;
}

bool CMeshList::ComputeBounds(const CPolyData& data) {
  for (CMesh* mesh : meshes_) {
    mesh->bounds.Reset();
    mesh->facePack.GetBounds(data, mesh->bounds);
    mesh->boundsValid = true;
  }
  return true;
}

void CMeshList::ComputeCentres(const CPolyData& data) {
  for (CMesh* mesh : meshes_) {
    CClipBox box;
    mesh->facePack.GetBounds(data, box);
    // The middle of the bounding box, not the average of the vertices: an extent from -2 to 6
    // gives 2. ComputeDepths reads these centres, so this has to run first.
    mesh->centre[0] = (box.minX + box.maxX) * 0.5f;
    mesh->centre[1] = (box.minY + box.maxY) * 0.5f;
    mesh->centre[2] = (box.minZ + box.maxZ) * 0.5f;
  }
}

void CMeshList::ComputeDepths(const math::Matrix& m) {
  for (CMesh* mesh : meshes_) {
    const float* c = mesh->centre;
    // Transforms the centre as a row vector; only the z and w columns are needed for a depth.
    const float z = c[0] * m.m[2] + c[1] * m.m[6] + c[2] * m.m[10] + m.m[14];
    const float w = c[0] * m.m[3] + c[1] * m.m[7] + c[2] * m.m[11] + m.m[15];
    // The division is skipped for w 1, where it changes nothing, and for w 0, where it is
    // impossible. With z 6 and w 3 the depth is 2.
    mesh->depth = (w == 1.0f || w == 0.0f) ? z : z / w;
  }
}

void CMeshList::UpdateAll(float elapsedMs) {
  for (CMesh* mesh : meshes_) {
    if (mesh->source == nullptr) continue;
    for (int i = 0; i < 2; ++i) {
      const float speed = mesh->source->uvScroll[i], offset = mesh->scroll[i];
      // Still and inside [0, 1): the step would give the offset back.
      if (speed == 0.0f && offset >= 0.0f && offset < 1.0f) continue;
      mesh->scroll[i] = ScrollOffset(offset, speed, elapsedMs);
    }
  }
}

void CMeshList::SetMulColor(const float colour[4], const MaterialKeyLists* keys, float frame) {
  for (CMesh* mesh : meshes_) {
    const KeyTrack<CFrameMulColor>* track =
        keys != nullptr ? FindTrack(keys->mulColor, mesh->name) : nullptr;
    // A mesh without a track gets the neutral white and so shows the owner's colour unchanged.
    const CFrameMulColor k = track != nullptr ? EvaluateMulColorKeys(*track, frame)
                                              : CFrameMulColor();
    const float v[4] = {k.r, k.g, k.b, k.a};
    // Computed afresh from the owner's colour on each call, so repeated calls do not accumulate:
    // 0.5 with a key of 0.5 is 0.25 every time.
    for (int i = 0; i < 4; ++i) mesh->mulColor[i] = colour[i] * v[i];
  }
}

void CMeshList::SetAddColor(const float colour[4], const MaterialKeyLists* keys, float frame) {
  for (CMesh* mesh : meshes_) {
    const KeyTrack<CFrameAddColor>* track =
        keys != nullptr ? FindTrack(keys->addColor, mesh->name) : nullptr;
    const CFrameAddColor k = track != nullptr ? EvaluateAddColorKeys(*track, frame)
                                              : CFrameAddColor();
    const float v[4] = {k.r, k.g, k.b, k.a};
    // The sum is not clamped here: 0.75 plus a key of 0.5 is stored as 1.25.
    for (int i = 0; i < 4; ++i) mesh->addColor[i] = colour[i] + v[i];
  }
}

void CMeshList::SetMulAlpha(float value, const MaterialKeyLists* keys, float frame) {
  for (CMesh* mesh : meshes_) {
    const KeyTrack<CFrameMulAlpha>* track =
        keys != nullptr ? FindTrack(keys->mulAlpha, mesh->name) : nullptr;
    // This value also decides the passes. With value 1 and a linear key pair from 1 at frame 0 to
    // 0 at frame 10, frame 5 gives 0.5 and the mesh leaves the opaque passes for the blended ones.
    mesh->alpha = track != nullptr ? value * EvaluateMulAlphaKeys(*track, frame) : value;
  }
}

void CMeshList::SetTextureFrame(const MaterialKeyLists* keys, float frame) {
  for (CMesh* mesh : meshes_) {
    const KeyTrack<CFrameIndex>* track =
        keys != nullptr ? FindTrack(keys->textureFrame, mesh->name) : nullptr;
    // Index keys hold without blending, and a frame before the first key uses that first key.
    // Without a track the index returns to 0, so a frame from an earlier motion does not linger.
    mesh->textureFrame = track != nullptr ? EvaluateIndexKeys(*track, frame) : 0;
  }
}

void CMeshList::SetDrawStates(const CMesh::DrawStates& states) {
  // Each mesh copies the struct, but its matrix and buffer pointers are still the owner's and must
  // stay valid until drawing is done. Meshes built later start with empty states and need another
  // call.
  for (CMesh* mesh : meshes_) mesh->states = states;
}

void CMeshList::CollectDrawables(CDrawInstanceList& list) const {
  for (CMesh* mesh : meshes_) {
    if (mesh->facePack.GetFaceCount() > 0) list.Add(mesh);
  }
}

bool CMeshList::DrawAll(int32_t pass, CRenderer* renderer, IGraphEngine* graph) const {
  for (CMesh* mesh : meshes_) {
    // Meshes skipped in this pass return true, so only a real drawing failure ends the loop.
    if (!mesh->Draw(pass, renderer, graph)) return false;
  }
  return true;
}

bool CMeshList::IsAnyVisible(int32_t pass) const {
  for (const CMesh* mesh : meshes_) {
    // Tests alpha and draw states only. Faces, source and the collision flag are not looked at, so
    // true does not promise that DrawAll draws something.
    if (mesh->IsVisibleInPass(pass)) return true;
  }
  return false;
}

bool CMeshList::HasShadowCaster() const {
  for (const CMesh* mesh : meshes_) {
    if (mesh->CastsShadow()) return true;
  }
  return false;
}

bool CMeshList::DrawShadow(CShadowMap* shadowMap, const math::Matrix& world,
                           const IMatrixList* matrices, IVertexBuffer* vertices) const {
  for (CMesh* mesh : meshes_) {
    if (!mesh->DrawShadow(shadowMap, world, matrices, vertices)) return false;
  }
  return true;
}

bool CMeshList::IsAnyAlpha() const {
  for (CMesh* mesh : meshes_) {
    // A mesh faded to alpha 0 counts as well, although it is visible in none of passes 0 to 31.
    if (mesh->IsAlpha()) return true;
  }
  return false;
}

}  // namespace teskengine
