// The operation table of the pixel operations, slots 0 to 32, as PixelOpsSimd implements it and
// Graph's IPixelOps begins (Graph adds slots 33 and 34). The slot order is the contract; there is
// no destructor slot.
//
// D, dx, dy: the destination surface and the top-left pixel written; S, sx, sy: the source and
// its top-left pixel; w, h: the block in pixels. Nothing is clipped: blocks lie inside the
// surfaces. Colours are red, green, blue (0 to 255); a rate or brightness is 0 to 255.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_id.h"

namespace pixelopssimd {

using canvasmakerdll::ISurface;

// An abstract table that callers reach by position: AddRef is slot 0, Copy slot 4 and
// StretchAlphaBlend slot 32. Inserting, removing or reordering a virtual method shifts the ones
// after it, and callers built against the old order would then reach the wrong one. An implementer
// has to override every slot, even those it does not support, before it can be instantiated.
class IPixelOpsTable {
 public:
  // CPixelOpsSimd overrides neither this nor Release; both come from its StaticObject base.
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // PixelOpsSimd builds its multiplication table here and returns false if memory for it is
  // refused. Call it, and check the result, before Blend or AlphaBlend.
  virtual bool Init() = 0;
  // Has no effect in PixelOpsSimd, but must stay to hold slot 3.
  virtual void SetUseMmx(bool on) = 0;
  virtual void Copy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) = 0;
  virtual void CopyAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                         int32_t w, int32_t h) = 0;
  virtual void CopyBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t bright) = 0;
  // In PixelOpsSimd a rate of 0 keeps D and 255 copies S; the rates between mix the two.
  virtual void Blend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                     int32_t w, int32_t h, int32_t rate) = 0;
  // The rate comes before the brightness. Both are int32_t, so swapping them compiles without
  // complaint; AlphaBlendRateBright has the same order.
  virtual void BlendBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                           int32_t w, int32_t h, int32_t rate, int32_t bright) = 0;
  virtual void AddCopy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) = 0;
  // Takes the alpha from S itself, at the same sx, sy as the pixels, so S needs both planes.
  virtual void AlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                          int32_t w, int32_t h) = 0;
  virtual void AlphaAdd(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                        int32_t w, int32_t h) = 0;
  virtual void ColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                  int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g,
                                  int32_t b) = 0;
  // The rate follows the three colour values here, and in BlendFill too.
  virtual void BlendColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                       int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g,
                                       int32_t b, int32_t rate) = 0;
  virtual void AlphaBlendRate(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                              int32_t sy, int32_t w, int32_t h, int32_t rate) = 0;
  virtual void AlphaBlendBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                int32_t sy, int32_t w, int32_t h, int32_t bright) = 0;
  virtual void AlphaBlendRateBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                                    int32_t sy, int32_t w, int32_t h, int32_t rate,
                                    int32_t bright) = 0;
  // The size of the block comes straight after dx, dy and before the second surface, unlike in
  // Copy and its relatives, where it follows the source position. The tile and stretch slots share
  // this order.
  virtual void WipeFill(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* m,
                        int32_t mx, int32_t my, int32_t r, int32_t g, int32_t b,
                        int32_t threshold) = 0;
  virtual void Screen(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h) = 0;
  virtual void Multiply(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                        int32_t w, int32_t h) = 0;
  virtual void ScreenBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                            int32_t sy, int32_t w, int32_t h, int32_t bright) = 0;
  // Takes no source surface: the block's position and size are followed directly by the colour.
  virtual void Fill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                    int32_t b) = 0;
  virtual void FillAlpha(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t value) = 0;
  virtual void BlendFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                         int32_t g, int32_t b, int32_t rate) = 0;
  virtual void BrightenByAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                               int32_t sy, int32_t w, int32_t h) = 0;
  virtual void ScreenAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                           int32_t w, int32_t h) = 0;
  virtual void AddAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                        int32_t w, int32_t h) = 0;
  virtual void Dim(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bright) = 0;
  // Two sizes are passed: w, h before the source surface and tw, th after it. All are int32_t, so
  // the compiler cannot catch a mix-up.
  virtual void TileCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                        int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py) = 0;
  virtual void TileBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                         int32_t tx, int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py,
                         int32_t rate) = 0;
  // The four values after S are floats, while the destination block stays in whole pixels. Integer
  // arguments convert silently, and large ones can lose precision.
  virtual void StretchCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                           float fx, float fy, float fw, float fh) = 0;
  virtual void StretchBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                            float fx, float fy, float fw, float fh, int32_t rate) = 0;
  virtual void StretchAlphaBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h,
                                 ISurface* s, float fx, float fy, float fw, float fh) = 0;

 protected:
  // Being protected, it makes a delete through an interface pointer fail to compile. It is also
  // not virtual: a virtual destructor declared here would add to the table after slot 32, just
  // where Graph's own slots begin.
  ~IPixelOpsTable() = default;
};

// The one static operation table of PixelOpsSimd.
inline constexpr componentcommon::ComponentId kPixelOpsSimdId =
    componentcommon::MakeId("6FBEDF60-FD09-11D4-AD65-00C0F6B0E9BE");

}  // namespace pixelopssimd
