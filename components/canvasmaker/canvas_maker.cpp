// CanvasMaker: its two static factories and its CreateInterface.
#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/canvasmaker/surface.h"
#include "components/common/component_frame.h"

namespace canvasmakerdll {
namespace {

// One class serves both factories; the flag alone decides whether the surfaces it makes count
// references.
class CCanvasMaker final : public componentcommon::StaticObject<ICanvasMaker> {
 public:
  void SetCountsReferences(bool counts) { countsReferences_ = counts; }

  ISurface* CreateSurface(int32_t width, int32_t height, int32_t bitsPerPixel) override {
    return CSurface::Create(width, height, bitsPerPixel, true, true, countsReferences_);
  }
  ISurface* CreateSurfaceWithoutAlpha(int32_t width, int32_t height,
                                      int32_t bitsPerPixel) override {
    return CSurface::Create(width, height, bitsPerPixel, true, false, countsReferences_);
  }
  // Create checks the depth only when there is a pixel plane, so 0 passes. Rows round up to 8
  // bytes here: width 20 gives an alpha pitch of 24, against 32 with both planes.
  ISurface* CreateAlphaSurface(int32_t width, int32_t height) override {
    return CSurface::Create(width, height, 0, false, true, countsReferences_);
  }

 private:
  // Copied into each surface at creation, so a later change leaves existing surfaces as they were.
  bool countsReferences_ = false;
};

// Two objects, because a user may hold both factories at once and each must keep its own flag.
CCanvasMaker g_factoryA;
CCanvasMaker g_factoryB;

void* FactoryA() {
  g_factoryA.SetCountsReferences(false);
  // Cast before the pointer becomes void*, so that it holds the address of the interface whose
  // slots the user calls.
  return static_cast<ICanvasMaker*>(&g_factoryA);
}

void* FactoryB() {
  g_factoryB.SetCountsReferences(true);
  return static_cast<ICanvasMaker*>(&g_factoryB);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kCanvasMakerId, FactoryA},
    {kCountingCanvasMakerId, FactoryB},
    {kCountingCanvasMakerId2, FactoryB},
};

}  // namespace
}  // namespace canvasmakerdll

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, canvasmakerdll::kInterfaces);
}
