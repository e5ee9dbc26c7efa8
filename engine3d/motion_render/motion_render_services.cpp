// The library's services and their registration (motion_render_services.h).
#include "engine3d/motion_render/motion_render_services.h"

#include "engine3d/motion_render/motion.h"
#include "engine3d/motion_render/skeleton.h"

namespace teskengine {
namespace {

class MotionRenderServices final : public IMotionRenderServices {
 public:
  ISkeleton* CreateSkeleton() override { return new CSkeleton; }
  IMotion* CreateMotion(CResourceManager* manager) override { return new CMotion(manager); }
  IMotionObject* CreateMotionObject() override { return nullptr; }
  IBillboard* CreateBillboard() override { return nullptr; }
  ILineListView* CreateLineListView() override { return nullptr; }
  IDetectPolygonMap* CreateDetectPolygonMap() override { return nullptr; }
  IHeightDetection* CreateHeightDetection() override { return nullptr; }
  CRenderer* CreateRenderer() override { return nullptr; }
  void DestroyRenderer(CRenderer*) override {}
  bool InitRenderer(CRenderer*, IGraphEngine*, CResourceManager*) override { return false; }
  bool ResetRenderState(CRenderer*) override { return false; }
  CRenderParam* GetRenderParam(CRenderer*) override { return nullptr; }
  CRenderConfig* GetRenderConfig(CRenderer*) override { return nullptr; }
};

}  // namespace

IMotionRenderServices* GetMotionRenderServiceObject() {
  static MotionRenderServices services;
  return &services;
}

void StartMotionRender() {
  RegisterMotionRenderServices(GetMotionRenderServiceObject());
  ResourceLoaderSet loaders = GetResourceLoaders();
  loaders.motion = GetMotionDataLoader();
  RegisterResourceLoaders(loaders);
}

void EndMotionRender() {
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
