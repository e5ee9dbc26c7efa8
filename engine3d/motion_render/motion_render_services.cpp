// The library's services and their registration (motion_render_services.h).
#include "engine3d/motion_render/motion_render_services.h"

#include "engine3d/motion_render/billboard.h"
#include "engine3d/motion_render/detect_polygon.h"
#include "engine3d/motion_render/height_detection.h"
#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/motion_object.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "engine3d/motion_render/skeleton.h"

namespace teskengine {
namespace {

// Hands the engine core freshly made objects of this library through one interface, and ties that
// interface and the motion loader into the engine's start and end. Each creator returns a new
// object as its interface type, while the renderer calls are passed on to free functions or to the
// renderer itself. One shared instance serves the whole program, and its address is also how the
// end step recognises its own registration. StartMotionRender has to run before the core asks for
// services, and EndMotionRender undoes it.
class MotionRenderServices final : public IMotionRenderServices {
 public:
  ISkeleton* CreateSkeleton() override { return new CSkeleton; }
  IMotion* CreateMotion(CResourceManager* manager) override { return new CMotion(manager); }
  IMotionObject* CreateMotionObject() override { return new CMotionObject; }
  IBillboard* CreateBillboard(CGameTextureManager* textures) override {
    return new CBillboard(textures);
  }
  ILineListView* CreateLineListView() override { return new CLineListView; }
  IShadowSphere* CreateShadowSphere() override { return new CMotionObjectShadowSphere; }
  IDetectPolygonList* CreateDetectPolygonList() override { return new CDetectPolygonList; }
  IDetectPolygonMap* CreateDetectPolygonMap() override { return new CDetectPolygonMap; }
  IHeightDetection* CreateHeightDetection() override { return new CHeightDetection; }
  // The view's renderer: the renderer's own functions (the resource manager is not needed to
  // set it up).
  CRenderer* CreateRenderer() override { return teskengine::CreateRenderer(); }
  void DestroyRenderer(CRenderer* renderer) override { teskengine::DestroyRenderer(renderer); }
  bool InitRenderer(CRenderer* renderer, IGraphEngine* graph, CResourceManager*) override {
    return teskengine::InitRenderer(renderer, graph);
  }
  bool ResetRenderState(CRenderer* renderer) override {
    return teskengine::ResetRenderState(renderer);
  }
  CRenderParam* GetRenderParam(CRenderer* renderer) override {
    return teskengine::GetRenderParam(renderer);
  }
  CRenderConfig* GetRenderConfig(CRenderer* renderer) override {
    return teskengine::GetRenderConfig(renderer);
  }
  bool SetupDraw(CRenderer* renderer, const IDrawParam& draw) override {
    // A null renderer reports a failed set-up here, unlike ResetRenderState, where null counts as
    // success.
    return renderer != nullptr && renderer->SetupDraw(draw);
  }
  bool BeginShadowCaster(CShadowMap* map, const math::Matrix& world, bool skinned,
                         const IMatrixList* bones, const IMatrixIndexList* boneIndexes,
                         CDrawParam* draw) override {
    return map != nullptr && map->DrawMesh(world, skinned, bones, boneIndexes, draw);
  }
  void EndShadowCaster(CShadowMap* map) override {
    // Returns nothing, so a null map is simply passed over; a caster refused by BeginShadowCaster
    // for a null map can still be ended.
    if (map != nullptr) map->ResetCasterState();
  }
};

}  // namespace

IMotionRenderServices* GetMotionRenderServiceObject() {
  // Built on the first call and kept until the program ends. Every call gives the same address,
  // which EndMotionRender relies on.
  static MotionRenderServices services;
  return &services;
}

void StartMotionRender() {
  RegisterMotionRenderServices(GetMotionRenderServiceObject());
  // The set is read, changed in one slot and written back, because registering replaces the set as
  // a whole and would otherwise lose the other loaders.
  ResourceLoaderSet loaders = GetResourceLoaders();
  loaders.motion = GetMotionDataLoader();
  RegisterResourceLoaders(loaders);
}

void EndMotionRender() {
  // Services and loader are tested separately, so if only one of them was replaced the other is
  // still withdrawn.
  if (GetMotionRenderServices() == GetMotionRenderServiceObject()) {
    RegisterMotionRenderServices(nullptr);
  }
  ResourceLoaderSet loaders = GetResourceLoaders();
  if (loaders.motion == GetMotionDataLoader()) {
    loaders.motion = nullptr;
    RegisterResourceLoaders(loaders);
  }
}

}  // namespace teskengine
