// The TeskEngine functions of bones, bone shapes, meshes, bounds and debug lines: the simulation
// settings of the skeleton's bones, its collision shapes, the counts and per-mesh facts of the
// polygon data, the bounding box and ground height, debug lines and the generated pictures of
// bones and bone shapes, light parameters between scene and instance, a few instance values, and
// the saves and frame range of the instance's particle effect.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/motion_render/skeleton.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/tesk_engine_common.h"
#include "engine3d/particles/tesk_engine_instance_values.h"
#include "foundation/math_kit_inline.h"
#include "foundation/strings.h"
#include "platform/host_path.h"
#include "render/render_param.h"

namespace teskapi {

namespace bones_family {

using teskengine::CBone;
using teskengine::CBoneCollisionShape;
using teskengine::CPolyData;
using teskengine::CPolyMesh;
using teskengine::CSceneInstance;
using teskengine::CSkeleton;

// The loaded polygon data; null without one or while its job runs.
const CPolyData* PolyOf(const CSceneInstance* instance) {
  if (instance == nullptr || instance->IsPolyDataPending()) return nullptr;
  return dynamic_cast<const CPolyData*>(instance->GetPolyData());
}

// The skeleton; null while the model's job rebuilds it.
CSkeleton* SkeletonOf(const CSceneInstance* instance) {
  if (instance == nullptr || instance->IsPolyDataPending()) return nullptr;
  return dynamic_cast<CSkeleton*>(instance->GetSkeleton());
}

// The bone numbered in slot 2 of the instance's skeleton.
CBone* BoneAt(const uint64_t* args) {
  CSkeleton* skeleton = SkeletonOf(Instance(args));
  return skeleton != nullptr ? skeleton->GetBones().GetBone(ArgInt(args, 2)) : nullptr;
}

// The bone shape numbered in slot 2.
CBoneCollisionShape* ShapeAt(const uint64_t* args) {
  CSkeleton* skeleton = SkeletonOf(Instance(args));
  return skeleton != nullptr ? skeleton->GetShapes().Get(ArgInt(args, 2)) : nullptr;
}

// The particle effect; null without one or while its job runs.
teskengine::CParticleEffect* EffectOf(const CSceneInstance* instance) {
  if (instance == nullptr || instance->IsParticlePending()) return nullptr;
  return dynamic_cast<teskengine::CParticleEffect*>(instance->GetParticleEffect());
}

// The mesh numbered in slot 2.
const CPolyMesh* MeshAt(const uint64_t* args) {
  const CPolyData* data = PolyOf(Instance(args));
  const int32_t n = ArgInt(args, 2);
  if (data == nullptr || n < 0 || size_t(n) >= data->meshes.size()) return nullptr;
  return data->meshes[size_t(n)].get();
}

void WriteVector(const uint64_t* args, int first, const math::Vector3& v) {
  WriteRefFloat(ArgFloatRef(args, first), v.x);
  WriteRefFloat(ArgFloatRef(args, first + 1), v.y);
  WriteRefFloat(ArgFloatRef(args, first + 2), v.z);
}

math::Vector3 ReadVector(const uint64_t* args, int first) {
  return {ArgFloat(args, first), ArgFloat(args, first + 1), ArgFloat(args, first + 2)};
}

// ---- bones
void IsBoneDynamic(uint64_t* args, uint64_t* result) {
  const CBone* bone = BoneAt(args);
  ResultBool(result, bone != nullptr && bone->dynamic);
}

// Through the skeleton, which runs its simulation only while some bone is dynamic.
void SetBoneDynamic(uint64_t* args, uint64_t* result) {
  CSkeleton* skeleton = SkeletonOf(Instance(args));
  ResultBool(result,
             skeleton != nullptr && skeleton->SetBoneDynamic(ArgInt(args, 2), ArgBool(args, 3)));
}

void GetBoneRotation(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  math::Vector3 angles;
  const bool ok = instance != nullptr && instance->GetBoneRotation(ArgInt(args, 2), angles);
  if (ok) WriteVector(args, 3, angles);
  ResultBool(result, ok);
}

template <math::Vector3 CBone::*kAngles>
void GetAngles(uint64_t* args, uint64_t* result) {
  const CBone* bone = BoneAt(args);
  if (bone != nullptr) WriteVector(args, 3, bone->*kAngles);
  ResultBool(result, bone != nullptr);
}

template <math::Vector3 CBone::*kAngles>
void SetAngles(uint64_t* args, uint64_t* result) {
  CBone* bone = BoneAt(args);
  if (bone != nullptr) bone->*kAngles = ReadVector(args, 3);
  ResultBool(result, bone != nullptr);
}

template <float CBone::*kValue>
void SetBoneValue(uint64_t* args, uint64_t* result) {
  CBone* bone = BoneAt(args);
  if (bone != nullptr) bone->*kValue = ArgFloat(args, 3);
  ResultBool(result, bone != nullptr);
}

template <float CBone::*kValue>
void GetBoneValue(uint64_t* args, uint64_t* result) {
  const CBone* bone = BoneAt(args);
  ResultFloat(result, bone != nullptr ? bone->*kValue : 0.0f);
}

// ---- bone shapes
void GetNumofBoneShape(uint64_t* args, uint64_t* result) {
  const CSkeleton* skeleton = SkeletonOf(Instance(args));
  ResultInt(result, skeleton != nullptr ? skeleton->GetShapes().GetCount() : 0);
}

void GetBoneShapeKind(uint64_t* args, uint64_t* result) {
  const CBoneCollisionShape* shape = ShapeAt(args);
  ResultInt(result, shape != nullptr ? shape->shape.kind : -1);
}

void GetBoneShapeBone(uint64_t* args, uint64_t* result) {
  const CBoneCollisionShape* shape = ShapeAt(args);
  ResultInt(result, shape != nullptr ? shape->bone : -1);
}

void GetBoneShapeRadius(uint64_t* args, uint64_t* result) {
  const CBoneCollisionShape* shape = ShapeAt(args);
  ResultFloat(result, shape != nullptr ? shape->shape.radius : 0.0f);
}

template <math::Vector3 teskengine::CCollisionShape::*kPoint>
void GetShapePoint(uint64_t* args, uint64_t* result) {
  const CBoneCollisionShape* shape = ShapeAt(args);
  if (shape != nullptr) WriteVector(args, 3, shape->shape.*kPoint);
  ResultBool(result, shape != nullptr);
}

template <math::Vector3 teskengine::CCollisionShape::*kPoint>
void SetShapePoint(uint64_t* args, uint64_t* result) {
  CBoneCollisionShape* shape = ShapeAt(args);
  if (shape != nullptr) shape->shape.*kPoint = ReadVector(args, 3);
  ResultBool(result, shape != nullptr);
}

void SetBoneShapeKind(uint64_t* args, uint64_t* result) {
  CBoneCollisionShape* shape = ShapeAt(args);
  if (shape != nullptr) shape->shape.kind = ArgInt(args, 3);
  ResultBool(result, shape != nullptr);
}

void SetBoneShapeRadius(uint64_t* args, uint64_t* result) {
  CBoneCollisionShape* shape = ShapeAt(args);
  if (shape != nullptr) shape->shape.radius = ArgFloat(args, 3);
  ResultBool(result, shape != nullptr);
}

// Any number: the shape list keeps what it is given, as its file does.
void SetBoneShapeBone(uint64_t* args, uint64_t* result) {
  CBoneCollisionShape* shape = ShapeAt(args);
  if (shape != nullptr) shape->bone = ArgInt(args, 3);
  ResultBool(result, shape != nullptr);
}

// A new shape with kind 0, both points and the radius 0 and no bone; refused once the list holds
// as many shapes as a ".bone" file may.
void AddBoneShape(uint64_t* args, uint64_t* result) {
  CSkeleton* skeleton = SkeletonOf(Instance(args));
  const bool ok = skeleton != nullptr && skeleton->GetShapes().GetCount() < CSkeleton::kMaxShapes;
  if (ok) skeleton->GetShapes().Add(CBoneCollisionShape());
  ResultBool(result, ok);
}

void RemoveBoneShape(uint64_t* args, uint64_t* result) {
  CSkeleton* skeleton = SkeletonOf(Instance(args));
  ResultBool(result, skeleton != nullptr && skeleton->GetShapes().Remove(ArgInt(args, 2)));
}

// ---- polygon data
int32_t Count(size_t n) {
  return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

void GetNumofPolygon(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  ResultInt(result, data != nullptr ? data->GetFaceCount() : 0);
}

void GetNumofVertex(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  ResultInt(result, data != nullptr ? Count(data->positions.size()) : 0);
}

void GetNumofSubVertex(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  ResultInt(result, data != nullptr ? Count(data->normalKeys.keys.size()) : 0);
}

void GetNumofMesh(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  ResultInt(result, data != nullptr ? Count(data->meshes.size()) : 0);
}

void GetMeshName(uint64_t* args, uint64_t* result) {
  const CPolyMesh* mesh = MeshAt(args);
  if (mesh != nullptr) WriteString(args, 3, mesh->name);
  ResultBool(result, mesh != nullptr);
}

void GetMeshMaterial(uint64_t* args, uint64_t* result) {
  const CPolyMesh* mesh = MeshAt(args);
  ResultInt(result, mesh != nullptr ? mesh->materialIndex : -1);
}

void GetMeshSubMaterial(uint64_t* args, uint64_t* result) {
  const CPolyMesh* mesh = MeshAt(args);
  ResultInt(result, mesh != nullptr ? mesh->subMaterialIndex : -1);
}

void GetMeshNumofPolygon(uint64_t* args, uint64_t* result) {
  const CPolyMesh* mesh = MeshAt(args);
  ResultInt(result, mesh != nullptr ? Count(mesh->faces.size()) : 0);
}

void IsMeshAlpha(uint64_t* args, uint64_t* result) {
  const CPolyMesh* mesh = MeshAt(args);
  ResultBool(result, mesh != nullptr && mesh->name.find("(alpha)") != std::string::npos);
}

// Summed in 64 bits by the material list and held at INT32_MAX.
void GetTextureMemorySize(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  ResultInt(result, data != nullptr ? data->materialList.GetTextureMemory() : 0);
}

// No result: the string is left alone for a missing instance.
void GetPolyDataName(uint64_t* args, uint64_t*) {
  CSceneInstance* instance = Instance(args);
  if (instance == nullptr) return;
  const teskengine::CCachedResource* data =
      instance->IsPolyDataPending() ? nullptr : instance->GetPolyData();
  WriteString(args, 2, data != nullptr ? data->GetName() : std::string());
}

void GetMotionDataName(uint64_t* args, uint64_t*) {
  CSceneInstance* instance = Instance(args);
  if (instance == nullptr) return;
  teskengine::IMotion* motion = instance->IsMotionPending() ? nullptr : instance->GetMotion();
  WriteString(args, 2, motion != nullptr ? motion->GetName() : std::string());
}

// The vertex table's box; without polygon data the box of the effect's emitter paths, each key
// widened by the emitter's spawn distance (at least 1). A keyless effect answers the start values.
void GetBoundingBox(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  float box[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool ok = false;
  if (const CPolyData* data = PolyOf(instance)) {
    ok = data->GetBoundingBox(box);
  } else if (const teskengine::CParticleEffect* effect = EffectOf(instance);
             effect != nullptr && !effect->emitters.empty()) {
    for (const teskengine::CEmitter& emitter : effect->emitters) {
      const float r = emitter.spawnDistance > 1.0f ? emitter.spawnDistance : 1.0f;
      for (const auto& key : emitter.positionKeys) {
        const float at[3] = {key.value.x, key.value.y, key.value.z};
        for (int k = 0; k < 3; ++k) {
          box[k] = std::fmin(box[k], at[k] - r);
          box[k + 3] = std::fmax(box[k + 3], at[k] + r);
        }
      }
    }
    ok = true;
  }
  if (ok) {
    for (int k = 0; k < 6; ++k) WriteRefFloat(ArgFloatRef(args, 2 + k), box[k]);
  }
  ResultBool(result, ok);
}

// In the model's own coordinates: the instance's placement plays no part.
void GetGroundHeight(uint64_t* args, uint64_t* result) {
  const CPolyData* data = PolyOf(Instance(args));
  float y = 0.0f;
  const bool ok = data != nullptr && data->heightDetection != nullptr &&
                  data->heightDetection->GetHeight(y, ArgFloat(args, 2), ArgFloat(args, 3));
  if (ok) WriteRefFloat(ArgFloatRef(args, 4), y);
  ResultBool(result, ok);
}

// ---- debug lines
void ClearDebugLines(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->ClearDebugLines();
  ResultBool(result, instance != nullptr);
}

void AddDebugLine(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) {
    instance->AddDebugLine(ReadVector(args, 2), uint32_t(ArgInt(args, 5)), ReadVector(args, 6),
                           uint32_t(ArgInt(args, 9)));
  }
  ResultBool(result, instance != nullptr);
}

constexpr uint32_t kSelectedBone = 0x0000C0u;
constexpr uint32_t kMarkedBone = 0xFF0000u;
constexpr uint32_t kPlainBone = 0xC0C0C0u;

// The bone pictures work on four float lanes (x, y, z and a spare) at once: each lane does the
// scalar arithmetic of math::TransformedPoint and of the vector helpers in the same order, so the
// points are those of the scalar code bit for bit.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = uint32_t __attribute__((vector_size(16)));

inline Lanes Load(const float* four) {
  Lanes v;
  std::memcpy(&v, four, sizeof v);
  return v;
}

// One bone of the picture: the rows of its posed space (the bone's matrix times the instance's
// world matrix, as GetBonePos makes it), made once for all points of the picture, its head (the
// space's origin) and the bone whose head ends it. A bone without a matrix leaves points as
// they are.
struct PosedBone {
  Lanes rows[4];
  Lanes head;
  int32_t child = -1;
  bool posed = false;
};

// (x, y, z, 1) x the bone's space with the perspective divide, skipped when w is exactly 1 or 0.
inline Lanes At(const PosedBone& bone, float x, float y, float z) {
  if (!bone.posed) return Lanes{x, y, z, 0.0f};
  Lanes t = x * bone.rows[0] + y * bone.rows[1] + z * bone.rows[2] + bone.rows[3];
  const float w = t[3];
  if (w != 1.0f && w != 0.0f) t = t * (1.0f / w);
  return t;
}

inline float Length(Lanes v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The unit vector along `v`; a zero vector stays as it is.
inline Lanes Normalised(Lanes v) {
  const float length = Length(v);
  if (!(length > 0.0f)) return v;
  return v / length;
}

// A line end: the point's x, y, z and the colour in the spare lane.
inline void Put(teskengine::CPoint& to, Lanes point, uint32_t colour) {
  LaneBits bits = (LaneBits)point;  // the same bits, read as words
  bits[3] = colour;
  static_assert(sizeof(teskengine::CPoint) == sizeof bits);
  std::memcpy(static_cast<void*>(&to), &bits, sizeof bits);
}

// Each bone of the model as a thin pyramid pair from its head to its tip, drawn into the line
// instance: a ring of four points a quarter of the way along, joined to each other, the head and
// the tip. A bone's tip lies towards its child (the last bone naming it as parent), 0.1 long
// without one. The twelve lines go to `picture` in that order.
inline void AddBonePicture(teskengine::CLine* picture, const PosedBone& bone,
                           const Lanes* childHead, uint32_t colour) {
  const Lanes head = bone.head;
  const float length = childHead != nullptr ? Length(*childHead - head) : 0.1f;
  const Lanes tip = At(bone, length, 0.0f, 0.0f);
  const Lanes sideY = Normalised(At(bone, 0.0f, 1.0f, 0.0f) - head);
  const Lanes sideZ = Normalised(At(bone, 0.0f, 0.0f, 1.0f) - head);
  const Lanes ring = head + 0.25f * (tip - head);
  const Lanes points[4] = {ring + sideY * 0.01f, ring + sideZ * 0.01f, ring + sideY * -0.01f,
                           ring + sideZ * -0.01f};
  for (int k = 0; k < 4; ++k) {
    Put(picture[k].a, points[k], colour);
    Put(picture[k].b, points[(k + 1) % 4], colour);
    Put(picture[4 + k].a, head, colour);
    Put(picture[4 + k].b, points[k], colour);
    Put(picture[8 + k].a, tip, colour);
    Put(picture[8 + k].b, points[k], colour);
  }
}

void MakeBoneDebugLines(uint64_t* args, uint64_t* result) {
  CSceneInstance* lines = InstanceAt(args, 0, 1);
  const CSceneInstance* model = InstanceAt(args, 0, 2);
  const CPolyData* data = PolyOf(model);
  if (lines == nullptr || data == nullptr) {
    ResultBool(result, false);
    return;
  }
  const int32_t selected = ArgInt(args, 3), marked = ArgInt(args, 4);
  const int32_t count = data->GetBoneCount();
  // The spaces and heads of all bones first: each head starts its own picture and ends its
  // parent's.
  const std::vector<math::Matrix>& matrices = model->GetBoneMatrices();
  const math::Matrix world = model->GetWorldMatrix();
  const Lanes worldRows[4] = {Load(world.m), Load(world.m + 4), Load(world.m + 8),
                              Load(world.m + 12)};
  std::vector<PosedBone> bones(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    PosedBone& bone = bones[size_t(i)];
    bone.posed = size_t(i) < matrices.size();
    if (bone.posed) {
      // Row r of bone x world, as math::MultiplyInPlace makes it.
      const float* a = matrices[size_t(i)].m;
      for (int r = 0; r < 4; ++r, a += 4) {
        bone.rows[r] = a[0] * worldRows[0] + a[1] * worldRows[1] + a[2] * worldRows[2] +
                       a[3] * worldRows[3];
      }
    }
    bone.head = At(bone, 0.0f, 0.0f, 0.0f);
    const int32_t parent = data->bones[size_t(i)].parentIndex;
    if (parent >= 0 && parent < count) bones[size_t(parent)].child = i;
  }
  // The pictures replace the instance's lines; a list of the same length (the picture drawn
  // again) is overwritten where it stands.
  lines->debugLines.resize(size_t(count) * 12);
  teskengine::CLine* picture = lines->debugLines.data();
  for (int32_t i = 0; i < count; ++i, picture += 12) {
    const uint32_t colour = i == selected ? kSelectedBone : i == marked ? kMarkedBone : kPlainBone;
    const int32_t child = bones[size_t(i)].child;
    AddBonePicture(picture, bones[size_t(i)], child >= 0 ? &bones[size_t(child)].head : nullptr,
                   colour);
  }
  ResultBool(result, true);
}

void MakeBoneShapeDebugLines(uint64_t* args, uint64_t* result) {
  CSceneInstance* lines = InstanceAt(args, 0, 1);
  const CSceneInstance* shapes = InstanceAt(args, 0, 2);
  const bool ok = lines != nullptr && shapes != nullptr;
  if (ok) lines->DrawBoneShapes(*shapes, ArgInt(args, 3), ArgInt(args, 4));
  ResultBool(result, ok);
}

// ---- instance values
template <int kIndex>
void GetObjectParam(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  ResultFloat(result, instance != nullptr ? instance->objectParam[kIndex] : 0.0f);
}

template <int kIndex>
void SetObjectParam(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  if (instance != nullptr) instance->objectParam[kIndex] = ArgFloat(args, 2);
  ResultBool(result, instance != nullptr);
}

// ---- light parameters
void CopySceneLightToInstance(uint64_t* args, uint64_t* result) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  CSceneInstance* instance = Instance(args);
  teskengine::CLightParamList* scene = engine != nullptr ? engine->model.lightParams : nullptr;
  bool ok = false;
  if (instance != nullptr && scene != nullptr && instance->CreateLightParamList()) {
    teskengine::CLightParamList* own = instance->GetLightParam();
    ok = own != nullptr && own->CopyFrom(scene);
  }
  ResultBool(result, ok);
}

void CopyInstanceLightToScene(uint64_t* args, uint64_t* result) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  CSceneInstance* instance = Instance(args);
  teskengine::CLightParamList* scene = engine != nullptr ? engine->model.lightParams : nullptr;
  teskengine::CLightParamList* own =
      instance != nullptr && !instance->IsLightParamPending() ? instance->GetLightParam() : nullptr;
  ResultBool(result, scene != nullptr && own != nullptr && scene->CopyFrom(own));
}

// ---- the particle effect
// Its own path, which the load set (or the last successful save under another name).
void SaveParticleEffect(uint64_t* args, uint64_t* result) {
  const teskengine::CParticleEffect* effect = EffectOf(Instance(args));
  ResultBool(result, effect != nullptr && !effect->GetName().empty() &&
                         !effect->GetPath().empty() && effect->Save(effect->GetPath()));
}

// The script's name, '/' taken as '\', must stay inside the loose 3D folder; the file is written
// whole or not at all and becomes the effect's path only when it was written.
void SaveParticleEffectAs(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  teskengine::CParticleEffect* effect = EffectOf(instance);
  teskengine::CResourceManager* resources =
      instance != nullptr ? instance->GetResourceManager() : nullptr;
  std::string name, folded;
  bool ok = effect != nullptr && resources != nullptr && !resources->GetLooseFolder().empty() &&
            ArgString(args, 2, name) && common::IsNameInsideFolder(name) &&
            teskengine::FoldResourceName(name, folded) && !folded.empty() &&
            folded.back() != '\\';
  std::string path;
  if (ok) {
    const std::string& folder = resources->GetLooseFolder();
    path = folder + folded;
    ok = platform::IsInsideFolder(platform::EngineToHostPath(folder),
                                  platform::EngineToHostPath(path)) &&
         effect->Save(path);
  }
  if (ok) effect->SetPath(path);
  ResultBool(result, ok);
}

void GetParticleFrameRange(uint64_t* args, uint64_t* result) {
  CSceneInstance* instance = Instance(args);
  teskengine::IParticleEffect* effect =
      instance != nullptr && !instance->IsParticlePending() ? instance->GetParticleEffect()
                                                            : nullptr;
  if (effect != nullptr) {
    int32_t start = 0, end = 0;
    effect->GetFrameRange(start, end);
    WriteRefInt(ArgIntRef(args, 2), start);
    WriteRefInt(ArgIntRef(args, 3), end);
  }
  ResultBool(result, effect != nullptr);
}

}  // namespace bones_family

void AddBoneFunctions(FunctionTable& table) {
  using namespace bones_family;
  using teskengine::CCollisionShape;
  table.Set(kIsBoneDynamic, IsBoneDynamic);
  table.Set(kSetBoneDynamic, SetBoneDynamic);
  table.Set(kGetBoneRotation, GetBoneRotation);
  table.Set(kGetBoneMinAngle, GetAngles<&CBone::angleMinimum>);
  table.Set(kGetBoneMaxAngle, GetAngles<&CBone::angleMaximum>);
  table.Set(kSetBoneMinAngle, SetAngles<&CBone::angleMinimum>);
  table.Set(kSetBoneMaxAngle, SetAngles<&CBone::angleMaximum>);
  table.Set(kSetBoneMass, SetBoneValue<&CBone::mass>);
  table.Set(kSetBoneDamping, SetBoneValue<&CBone::damping>);
  table.Set(kSetBoneHitFactor, SetBoneValue<&CBone::hitFactor>);
  table.Set(kGetBoneMass, GetBoneValue<&CBone::mass>);
  table.Set(kGetBoneDamping, GetBoneValue<&CBone::damping>);
  table.Set(kGetBoneHitFactor, GetBoneValue<&CBone::hitFactor>);
  table.Set(kGetNumofBoneShape, GetNumofBoneShape);
  table.Set(kGetBoneShapeKind, GetBoneShapeKind);
  table.Set(kGetBoneShapePointA, GetShapePoint<&CCollisionShape::pointA>);
  table.Set(kGetBoneShapePointB, GetShapePoint<&CCollisionShape::pointB>);
  table.Set(kGetBoneShapeRadius, GetBoneShapeRadius);
  table.Set(kGetBoneShapeBone, GetBoneShapeBone);
  table.Set(kSetBoneShapeKind, SetBoneShapeKind);
  table.Set(kSetBoneShapePointA, SetShapePoint<&CCollisionShape::pointA>);
  table.Set(kSetBoneShapePointB, SetShapePoint<&CCollisionShape::pointB>);
  table.Set(kSetBoneShapeRadius, SetBoneShapeRadius);
  table.Set(kSetBoneShapeBone, SetBoneShapeBone);
  table.Set(kAddBoneShape, AddBoneShape);
  table.Set(kRemoveBoneShape, RemoveBoneShape);
  table.Set(kGetNumofPolygon, GetNumofPolygon);
  table.Set(kGetNumofVertex, GetNumofVertex);
  table.Set(kGetNumofSubVertex, GetNumofSubVertex);
  table.Set(kGetNumofMesh, GetNumofMesh);
  table.Set(kGetMeshName, GetMeshName);
  table.Set(kGetMeshMaterial, GetMeshMaterial);
  table.Set(kGetMeshSubMaterial, GetMeshSubMaterial);
  table.Set(kGetMeshNumofPolygon, GetMeshNumofPolygon);
  table.Set(kIsMeshAlpha, IsMeshAlpha);
  table.Set(kGetTextureMemorySize, GetTextureMemorySize);
  table.Set(kGetPolyDataName, GetPolyDataName);
  table.Set(kGetMotionDataName, GetMotionDataName);
  table.Set(kGetBoundingBox, GetBoundingBox);
  table.Set(kGetGroundHeight, GetGroundHeight);
  table.Set(kClearDebugLines, ClearDebugLines);
  table.Set(kAddDebugLine, AddDebugLine);
  table.Set(kGetBoundMargin, GetObjectParam<0>);
  table.Set(kSetBoundMargin, SetObjectParam<0>);
  table.Set(kSetShadowHeight, SetObjectParam<1>);
  table.Set(kGetShadowHeight, GetObjectParam<1>);
  table.Set(kCopySceneLightToInstance, CopySceneLightToInstance);
  table.Set(kCopyInstanceLightToScene, CopyInstanceLightToScene);
  table.Set(kSetTimeScale, SetFlag<&CSceneInstance::timeScaled>);
  table.Set(kIsTimeScale, GetFlag<&CSceneInstance::timeScaled>);
  table.Set(kIsStoredSwitch, GetFlag<&CSceneInstance::storedSwitch2>);
  table.Set(kSetStoredSwitch, SetFlag<&CSceneInstance::storedSwitch2>);
  table.Set(kMakeBoneDebugLines, MakeBoneDebugLines);
  table.Set(kMakeBoneShapeDebugLines, MakeBoneShapeDebugLines);
  table.Set(kSaveParticleEffect, SaveParticleEffect);
  table.Set(kSaveParticleEffectAs, SaveParticleEffectAs);
  table.Set(kGetParticleFrameRange, GetParticleFrameRange);
}

}  // namespace teskapi
