// PixelFx's one interface as its users call it: one frame of a transition on 24-bit surfaces per
// call (cross-fade, screen mix, masked soft wipe, brightening through a mask, colour addition).
// The slot order is the contract; there is no destructor slot.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_id.h"

namespace pixelfx {

using canvasmakerdll::ISurface;

class IPixelFx {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // D = mul[rate][S2] + mul[255 − rate][S1].
  virtual void CrossFade(ISurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x,
                         int32_t s1y, ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h,
                         int32_t rate) = 0;
  // D = screen[S1][S2].
  virtual void ScreenMix(ISurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x,
                         int32_t s1y, ISurface* s2, int32_t s2x, int32_t s2y, int32_t w,
                         int32_t h) = 0;
  // Starts a masked wipe: soft-edge weights ready, the last threshold 0.
  virtual void BeginWipe() = 0;
  // One frame of the wipe from S1 to S2 along the alpha plane of M, up to `threshold`.
  virtual void WipeStep(ISurface* d, int32_t dx, int32_t dy, ISurface* s1, int32_t s1x, int32_t s1y,
                        ISurface* s2, int32_t s2x, int32_t s2y, int32_t w, int32_t h, ISurface* m,
                        int32_t mx, int32_t my, int32_t threshold) = 0;
  // D = add[S + mul[rate][mask]].
  virtual void BrightenThroughMask(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                   int32_t sy, int32_t w, int32_t h, ISurface* m, int32_t mx,
                                   int32_t my, int32_t rate) = 0;
  // D = add[S + colour byte] (red to the third byte of a pixel, blue to the first).
  virtual void AddColour(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                         int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) = 0;

 protected:
  ~IPixelFx() = default;
};

inline constexpr componentcommon::ComponentId kPixelFxId =
    componentcommon::MakeId("D6433341-4DB3-11D4-BEB2-00C0F6B0E9BE");

}  // namespace pixelfx
