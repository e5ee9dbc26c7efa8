// A stand-in for PixelOpsSimd in Graph's binding tests, built once per way a binding can go
// (FAKE_SIMD_MODE): 0 binds and marks every block it is handed with 0x42 bytes; 1 refuses its
// Init; 2 answers its CreateInterface with null; 3 has no CreateInterface at all.
#include <cstring>

#include "components/common/component_frame.h"
#include "components/pixelopssimd/pixelopssimd_interfaces.h"

namespace {

using pixelopssimd::ISurface;

// Each row's address is asked from the surface, so no pitch is assumed. A pixel counts as three
// bytes: a width of 4 sets 12 bytes per row, and the destination must be 24-bit. A height of 0 or
// less marks nothing, but w must not be negative, since size_t would turn it into a huge length.
void Mark(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  for (int32_t i = 0; i < h; ++i) std::memset(d->GetPixelAddress(dx, dy + i), 0x42, size_t(w) * 3);
}

// Only Copy, Blend and AlphaBlend leave marks. The other drawing methods have empty bodies and are
// there so that the class implements the whole table and can be instantiated. The class adds no
// state of its own, so calls do not affect one another.
class CFakeOps final : public componentcommon::StaticObject<pixelopssimd::IPixelOpsTable> {
 public:
  // The answer is fixed at build time. In mode 1 the caller does receive the table and is turned
  // down only at this second step, unlike mode 2, where it gets no table.
  bool Init() override { return FAKE_SIMD_MODE != 1; }
  void SetUseMmx(bool) override {}
  // The source is never read, so the destination shows 0x42 bytes whatever the source holds. That
  // is how a test can tell this table was called and not a real copy.
  void Copy(ISurface* d, int32_t dx, int32_t dy, ISurface*, int32_t, int32_t, int32_t w,
            int32_t h) override {
    Mark(d, dx, dy, w, h);
  }
  // The last argument is ignored too: the block is marked in full for every value, even one for
  // which a real blend would change little.
  void Blend(ISurface* d, int32_t dx, int32_t dy, ISurface*, int32_t, int32_t, int32_t w, int32_t h,
             int32_t) override {
    Mark(d, dx, dy, w, h);
  }
  // Only the pixel plane of the destination is written; no alpha plane is read or changed.
  void AlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface*, int32_t, int32_t, int32_t w,
                  int32_t h) override {
    Mark(d, dx, dy, w, h);
  }
  // From here on the methods leave the destination as it was, so unchanged pixels cannot show
  // whether one of them was called. A test that needs such proof for another operation has to give
  // it a call to Mark.
  void CopyAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                 int32_t) override {}
  void CopyBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                  int32_t) override {}
  void BlendBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                   int32_t, int32_t) override {}
  void AddCopy(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
               int32_t) override {}
  void AlphaAdd(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t) override {}
  void ColourThroughAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                          int32_t, int32_t, int32_t, int32_t) override {}
  void BlendColourThroughAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void AlphaBlendRate(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override {}
  void AlphaBlendBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                        int32_t) override {}
  void AlphaBlendRateBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t) override {}
  void WipeFill(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t) override {}
  void Screen(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t) override {
  }
  void Multiply(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t) override {}
  void ScreenBright(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t, int32_t,
                    int32_t) override {}
  void Fill(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void FillAlpha(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void BlendFill(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t) override {}
  void BrightenByAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                       int32_t) override {}
  void ScreenAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                   int32_t) override {}
  void AddAlpha(ISurface*, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t) override {}
  void Dim(ISurface*, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void TileCopy(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t, int32_t,
                int32_t, int32_t, int32_t) override {}
  void TileBlend(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, int32_t, int32_t,
                 int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void StretchCopy(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, float, float, float,
                   float) override {}
  void StretchBlend(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, float, float, float,
                    float, int32_t) override {}
  void StretchAlphaBlend(ISurface*, int32_t, int32_t, int32_t, int32_t, ISurface*, float, float,
                         float, float) override {}
};

// One static object serves every CreateInterface call in the module, so it must never be deleted
// by a caller. In modes 2 and 3 it exists but is not handed out.
CFakeOps g_fake;

}  // namespace

#if FAKE_SIMD_MODE != 3
// Modes 0 and 1 both hand out the table for the matching ID. The null test has to stay ahead of
// SameId, which is given the dereferenced pointer.
COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  if (FAKE_SIMD_MODE == 2 || id == nullptr ||
      !componentcommon::SameId(*id, pixelopssimd::kPixelOpsSimdId)) {
    return nullptr;
  }
  // The cast to the interface comes before the conversion to void*, because the receiver can only
  // cast back to the type it knows. A bare CFakeOps pointer would be right only if that base
  // happened to sit at the same address.
  return static_cast<pixelopssimd::IPixelOpsTable*>(&g_fake);
}
#else
// The module still builds, loads and exports a symbol, so a binding fails at the lookup of
// CreateInterface and not at loading the file.
COMPONENT_EXPORT int NotTheInterface() {
  return 0;
}
#endif
