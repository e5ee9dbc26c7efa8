// What the 3D core needs of the libraries built after it, declared here as small faces:
// engine3d_motion_render (motion data, skeletons and motions, motion objects, the renderer and its
// passes, billboards and line lists, the detect-polygon map and height detection) and
// engine3d_particles (particle effects and their views) implement them and register themselves
// when the 3D engine starts, before TeskEngine_Init; the polygon data of the core's model folder
// registers its loader the same way. Tests register fakes. Without a registered loader the
// resource manager loads nothing of that kind; without registered services nothing of theirs is
// made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/core/sqt.h"
#include "foundation/interface.h"
#include "foundation/math_kit.h"

class IDrawParam;
class IGraphEngine;
class IMatrixIndexList;
class IMatrixList;
class IMemory;

namespace teskengine {

class CCachedResource;
class CCamera;
class CMeshList;
struct CSphereVolume;
struct MotionMaterialKeys;
class CProjection;
class CDrawParam;
struct CRenderConfig;
class CRenderParam;
class CResourceManager;
class CGameTextureManager;
class CSceneInstance;
struct CViewFrame;
class CShadowMap;
class CSurfaceTextureManager;
class IResourceCacheOwner;

// One file image handed to a loader: the bytes and their length (null and 0 when empty).
struct FileBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// A particle effect made from its ".3de" text; it keeps the sound it is given (its own
// reference).
class IParticleEffect : public IInterface {
 public:
  virtual void SetSound(IMemory* sound) = 0;
  // The smallest start and largest end frame over the emitters; 0 and 0 without emitters.
  virtual void GetFrameRange(int32_t& start, int32_t& end) = 0;
  // The loop's start and end frames; false (both -1) when either is not set.
  virtual bool GetLoopFrames(int32_t& start, int32_t& end) const = 0;
  // The generation of the effect's content: raised by every load and every edit that changes
  // what a view builds.
  virtual int32_t GetEditCounter() const = 0;
};

class IResourceLoaders {
 public:
  // Polygon data of model `name` from its ".pol" and ".opr" images (the ".opr" may be empty),
  // owned by `cache`; `merge` asks the data to merge its meshes. A loaded resource with one
  // reference, or null.
  virtual CCachedResource* LoadPolyData(const std::string& name, IResourceCacheOwner* cache,
                                        FileBytes pol, FileBytes opr,
                                        const std::string& polFileName, bool merge) = 0;
  // The same for `manager`, whose texture manager, canvas maker and graph the model's materials
  // and atlases use; loaders that need none of them keep the plain form.
  virtual CCachedResource* LoadPolyDataFor(CResourceManager* manager, const std::string& name,
                                           IResourceCacheOwner* cache, FileBytes pol,
                                           FileBytes opr, const std::string& polFileName,
                                           bool merge) {
    return LoadPolyData(name, cache, pol, opr, polFileName, merge);
  }
  // Motion data under `key` (model + "/" + motion) from its ".mot" and ".mpr" images.
  virtual CCachedResource* LoadMotionData(const std::string& key, IResourceCacheOwner* cache,
                                          FileBytes mot, FileBytes mpr) = 0;
  // A particle effect named `name` read from `path`, its pictures through `manager`.
  virtual IParticleEffect* LoadParticleEffect(const std::string& name, const std::string& path,
                                              FileBytes text, CResourceManager* manager) = 0;

 protected:
  ~IResourceLoaders() = default;
};

// The loaders of each kind; any may be null. Registered before the first engine starts.
struct ResourceLoaderSet {
  IResourceLoaders* poly = nullptr;
  IResourceLoaders* motion = nullptr;
  IResourceLoaders* particles = nullptr;
};

void RegisterResourceLoaders(const ResourceLoaderSet& loaders);
const ResourceLoaderSet& GetResourceLoaders();

// ---- what the core makes and drives of engine3d_motion_render

// A debug line: two points, each a position and an ARGB colour (opaque white unless given).
struct CPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t color = 0xFFFFFFFFu;
};
struct CLine {
  CPoint a, b;
};

// What a skeleton reads of a model's bone list: the polygon data resource implements it beside
// CCachedResource, and the skeleton finds it there.
class IPolyBoneList {
 public:
  virtual int32_t GetBoneCount() const = 0;
  // The parent number of a bone (-1 for a root); false for a bone out of range.
  virtual bool GetObjectInfo(int32_t bone, int32_t& parent) const = 0;

 protected:
  ~IPolyBoneList() = default;
};

// The bones of a model, built from its polygon data and its ".bone" file.
// One bone collision shape as the debug lines draw it: kind 0 a sphere at pointA, kind 1 a capsule
// from pointA to pointB; both in the bone's space.
struct CBoneShapeInfo {
  int32_t kind = 0;
  int32_t bone = -1;
  math::Vector3 pointA{0.0f, 0.0f, 0.0f};
  math::Vector3 pointB{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

class ISkeleton {
 public:
  virtual ~ISkeleton() = default;
  virtual bool Load(CCachedResource* polyData, CResourceManager* manager) = 0;
  virtual int32_t GetBoneCount() = 0;
  // Whether the bones' local transforms were preset (by the ".bone" file).
  virtual bool IsPoseSet() const = 0;
  // False, changing nothing, unless the list has one transform per bone.
  virtual bool SetSQTList(const std::vector<CSQT>& list) = 0;
  // The motion's transforms for the bones it drives, then one simulation step of dt seconds.
  virtual void Update(const std::vector<CSQT>& list, float dt) = 0;
  // Each bone's world matrix at its index.
  virtual void GetMatrixList(std::vector<math::Matrix>& out) = 0;
  virtual int32_t GetShapeCount() const = 0;
  // False for an index outside the shape list.
  virtual bool GetShape(int32_t index, CBoneShapeInfo& out) const = 0;
  // The local rotation of a bone; false for a bone outside the list.
  virtual bool GetBoneRotation(int32_t bone, math::Quaternion& out) const = 0;
};

// A counted handle of one motion's data, bound to a resource manager.
class IMotion : public IInterface {
 public:
  virtual bool Load(const std::string& dataName, const std::string& motionName) = 0;
  virtual int32_t GetBoneCount() = 0;  // 0 without data
  virtual const std::string& GetName() = 0;
  virtual bool HasData() = 0;
  // The pose at `frame`, one transform per track; false (out emptied) without data.
  virtual bool GetSQTList(float frame, std::vector<CSQT>& out) = 0;
  // This motion at frameA blended with `other` at frameB by `rate`; false when either has no
  // data.
  virtual bool GetBlendedMatrixList(IMotion* other, float rate, float frameA, float frameB,
                                    std::vector<math::Matrix>& out) = 0;
  // The material animation of the motion's data (engine3d/core/scene/motion_keys.h), valid while
  // the motion keeps that data; false, `out` untouched, when the motion has none.
  virtual bool GetMaterialKeys(MotionMaterialKeys& /*out*/) { return false; }
};

// A skinned drawable of a model.
class IMotionObject : public CDrawInstance {
 public:
  // The materials and skinned meshes of the model; `debugNormals` is the view's creation option.
  virtual bool Create(CCachedResource* polyData, bool debugNormals,
                      CSurfaceTextureManager* textures) = 0;
  // The GPU buffers (main thread).
  virtual bool Build(IGraphEngine* graph) = 0;
  virtual bool IsBuilt() const = 0;
  // What the instance view copies in every frame: placement (rotation in degrees about Y, X, Z),
  // the shadow size, the three drawing switches (shadow receive, shadow cast, edge) and one more
  // switch kept for the owner.
  virtual void SetPlacement(const math::Vector3& position, const float rotation[3],
                            const math::Vector3& scale, float shadowSize, const bool drawing[3],
                            bool stored) = 0;
  // One matrix per bone taking the model's bind pose into the bone's own space (the inverse of
  // the bone's bind-pose world matrix); the instance view gives them once after Create. Each
  // update skins with offset i x bone matrix i.
  virtual void SetOffsetMatrices(std::vector<math::Matrix> offsets) = 0;
  virtual bool Update(std::span<const math::Matrix> bones, const math::Matrix& view,
                      const math::Matrix& projection, float elapsedMs, float value,
                      int32_t shadowSwitch) = 0;
  virtual void ApplyDrawFlags() = 0;
  virtual bool DrawShadow(CShadowMap* map, IGraphEngine* graph, int32_t shadowSwitch) = 0;
  // The meshes the instance view hands colours, alpha, mesh value and texture frame; null for an
  // object without them.
  virtual CMeshList* GetMeshList() { return nullptr; }
  // The bounding sphere the last Update set for the shadow maps; false when that update set none
  // (shadow cast off, or no update since the object was made).
  virtual bool GetBoundingSphere(CSphereVolume& /*out*/) const { return false; }
};

// The translucent sphere drawn at an animated object's bounding sphere.
class IShadowSphere : public CDrawInstance {
 public:
  // Releases the sphere's buffers and builds them again.
  virtual bool Create(IGraphEngine* graph) = 0;
  virtual bool IsBuilt() const = 0;
  // Scaled by the volume's radius and moved to its centre.
  virtual bool Place(const CSphereVolume& volume) = 0;
};

// A camera-facing textured quad.
class IBillboard : public CDrawInstance {
 public:
  virtual void Clear() = 0;
  // Frame 0 is name + "\\" + the name's last component + ".png", frame i after it the same with
  // "[i].png"; a frame count below 1 loads nothing.
  virtual bool LoadTextures(const std::string& name, int32_t frameCount) = 0;
  virtual bool CreateTextures(IGraphEngine* graph) = 0;
  virtual bool CreateVertexBuffer(IGraphEngine* graph) = 0;
  virtual bool IsSameSource(const std::string& name, int32_t frameCount) = 0;
  virtual void SetVertexPositions(const math::Vector3 corners[4]) = 0;
  virtual void SetTextureCoords(const float uv[4][2]) = 0;
  virtual void SetCentre(const math::Vector3& centre) = 0;
  virtual void SetAlpha(float alpha) = 0;
  virtual bool Update(int32_t frame, const math::Matrix& viewProjection,
                      const math::Vector3& axisX, const math::Vector3& axisY) = 0;
};

// Draws a list of debug lines (a vertex buffer of two vertices per line, made again when the
// number of lines changes).
class ILineListView : public CDrawInstance {
 public:
  virtual bool DrawLines(const std::vector<CLine>& lines, const float colour[4], bool depthTest,
                         bool depthWrite, IGraphEngine* graph) = 0;
};

// The walkable triangles of one instance's model, placed at the instance's position.
class IDetectPolygonList {
 public:
  virtual ~IDetectPolygonList() = default;
  virtual bool Create(CCachedResource* polyData, const math::Vector3& position) = 0;
};

// The walkable floor of a scene, combined from the instances' detection models.
class IDetectPolygonMap {
 public:
  virtual ~IDetectPolygonMap() = default;
  // Joins the lists (neighbour links, bounds, grid cells); the lists stay their owner's.
  virtual bool Create(const std::vector<const IDetectPolygonList*>& lists) = 0;
  virtual void ClipMoveByWalls(const math::Vector3& from, const math::Vector3& to,
                               math::Vector3& out, float radius) = 0;
  virtual void PushOutFromWalls(math::Vector3& point, float radius) = 0;
  // The highest Y of the polygons under (x, z); 0 outside the map.
  virtual float GetHeight(float x, float z) = 0;
  // Over the polygons with a corner in the view of camera and projection.
  virtual bool FindPath(const math::Vector3& start, const math::Vector3& goal,
                        const CCamera& camera, const CProjection& projection) = 0;
  // The hit of the segment nearest by its depth under `depthMatrix` (the camera's view matrix).
  virtual bool IntersectSegment(const math::Vector3& from, const math::Vector3& to,
                                const math::Matrix& depthMatrix, math::Vector3& hit) = 0;
  virtual bool GetDebugLines(std::vector<CLine>& out) = 0;
  virtual std::vector<math::Vector3> GetRoute() = 0;
  virtual std::vector<math::Vector3> GetSmoothedRoute() = 0;
};

// The triangle grid of a model for ground heights and ray picking, in the model's own space.
class IHeightDetection {
 public:
  virtual ~IHeightDetection() = default;
  virtual bool Create(CCachedResource* polyData) = 0;
  virtual void Clear() = 0;
  // The highest floor under (x, z) into `out`; false (out unchanged) where there is none.
  virtual bool GetHeight(float& out, float x, float z) = 0;
  virtual bool IntersectRay(const math::Vector3& nearPoint, const math::Vector3& farPoint,
                            const math::Matrix& view, math::Vector3& hit) = 0;
};

class IMotionRenderServices {
 public:
  virtual ISkeleton* CreateSkeleton() = 0;
  virtual IMotion* CreateMotion(CResourceManager* manager) = 0;  // one reference
  virtual IMotionObject* CreateMotionObject() = 0;               // one reference
  virtual IBillboard* CreateBillboard(CGameTextureManager* textures) = 0;  // one reference
  virtual ILineListView* CreateLineListView() = 0;  // one reference
  // One reference; null where the library draws no shadow spheres.
  virtual IShadowSphere* CreateShadowSphere() { return nullptr; }
  virtual IDetectPolygonList* CreateDetectPolygonList() = 0;
  virtual IDetectPolygonMap* CreateDetectPolygonMap() = 0;
  virtual IHeightDetection* CreateHeightDetection() = 0;
  // The view's 3D renderer: made, set up on the graph engine, reset, read and destroyed here.
  virtual CRenderer* CreateRenderer() = 0;
  virtual void DestroyRenderer(CRenderer* renderer) = 0;
  virtual bool InitRenderer(CRenderer* renderer, IGraphEngine* graph,
                            CResourceManager* manager) = 0;
  virtual bool ResetRenderState(CRenderer* renderer) = 0;
  virtual CRenderParam* GetRenderParam(CRenderer* renderer) = 0;
  virtual CRenderConfig* GetRenderConfig(CRenderer* renderer) = 0;
  // The core's meshes draw through these. SetupDraw: the renderer's set-up of one 3D draw
  // (shader, constants and textures of the draw parameters); false without a renderer or its
  // shader. BeginShadowCaster: the shadow map's set-up of one caster (its light matrices, the
  // world, the bones); EndShadowCaster resets the render states after the caster's draw and
  // switches the alpha test off.
  virtual bool SetupDraw(CRenderer* /*renderer*/, const IDrawParam& /*draw*/) { return false; }
  virtual bool BeginShadowCaster(CShadowMap* /*map*/, const math::Matrix& /*world*/,
                                 bool /*skinned*/, const IMatrixList* /*bones*/,
                                 const IMatrixIndexList* /*boneIndexes*/, CDrawParam* /*draw*/) {
    return false;
  }
  virtual void EndShadowCaster(CShadowMap* /*map*/) {}

 protected:
  ~IMotionRenderServices() = default;
};

// ---- what the core makes and drives of engine3d_particles

// The simulation and drawing of one particle effect for an instance view.
class IParticleEffectView : public CDrawInstance {
 public:
  // Builds every particle of the effect (on the worker or directly); `textures` is what the
  // polygon particles build their models with.
  virtual bool Build(IParticleEffect* effect, CSurfaceTextureManager* textures) = 0;
  // The GPU objects, on the main thread after a successful Build.
  virtual bool Create(IGraphEngine* graph) = 0;
  // Whether the view was built from the effect of that name at that edit counter.
  virtual bool IsBuiltFrom(const std::string& name, int32_t editCounter) = 0;
  // One scene frame at the instance's current frame.
  virtual bool Update(CSceneInstance* instance, const CViewFrame& frame, IGraphEngine* graph) = 0;
  // A camera particle of the effect writes the scene camera's pose; true and the pose untouched
  // without one.
  virtual bool Prepare(CSceneInstance* instance, CSQT& camera) = 0;
  // Gives back the GPU objects of the polygon particles.
  virtual void Clear() = 0;
};

class IParticleServices {
 public:
  virtual IParticleEffectView* CreateParticleEffectView(CResourceManager* manager) = 0;

 protected:
  ~IParticleServices() = default;
};

// The later libraries register their services when the 3D engine starts (null when they end).
void RegisterMotionRenderServices(IMotionRenderServices* services);
IMotionRenderServices* GetMotionRenderServices();
void RegisterParticleServices(IParticleServices* services);
IParticleServices* GetParticleServices();

}  // namespace teskengine
