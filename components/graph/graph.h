// Graph's one static object: the 35 pixel operations over its blend tables, with a vector path
// for the hot blends and the optional binding of PixelOpsSimd.
#pragma once

#include <cstdint>
#include <string>

#include "components/common/blend_tables.h"
#include "components/common/component_frame.h"
#include "components/graph/graph_interfaces.h"

namespace graphdll {

// PixelOpsSimd as Graph binds it: found among the loaded modules, never loaded or released here.
struct CSimdBinding {
  // Filled in before CreateInterface is asked for the table, so a failure after that point has to
  // Clear the binding again.
  void* module = nullptr;
  componentcommon::ComponentId id = pixelopssimd::kPixelOpsSimdId;
  std::string moduleName;
  pixelopssimd::IPixelOpsTable* ops = nullptr;
  // Forgets the binding without a call into the module. The id stays, since it is the same
  // constant for each binding.
  void Clear() {
    module = nullptr;
    moduleName.clear();
    ops = nullptr;
  }
};

// Init builds the tables and sets the MMX flag, and has to succeed before an operation that looks
// up a table. SetUseMmx and EnableSimd then choose the path, in that order, because SetUseMmx
// drops the SIMD path. The choice affects Copy, Blend and AlphaBlend; the other operations go
// through the tables or plain copies whatever the flags say.
class CGraph final : public componentcommon::StaticObject<IPixelOps> {
 public:
  CGraph() = default;
  ~CGraph();

  bool Init() override;
  void SetUseMmx(bool on) override;
  // noexcept: the strings it keeps are the only allocations; none may leave the component.
  void EnableSimd(IOptionHost* host) noexcept override;

  // Also takes a source of 16 bits per pixel, which it widens to three bytes per pixel.
  void Copy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
            int32_t h) override;
  void CopyAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) override;
  void CopyBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t bright) override;
  // A rate of 0 or less leaves the destination as it is, and one of 255 or more is a Copy.
  void Blend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
             int32_t h, int32_t rate) override;
  void BlendBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                   int32_t w, int32_t h, int32_t rate, int32_t bright) override;
  void AddCopy(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
               int32_t h) override;
  void AlphaBlend(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                  int32_t w, int32_t h) override;
  void AlphaAdd(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
                int32_t h) override;
  // Reads the alpha plane of `s` and not its pixels: the colour comes from r, g and b.
  void ColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) override;
  void BlendColourThroughAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                               int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b,
                               int32_t rate) override;
  void AlphaBlendRate(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                      int32_t w, int32_t h, int32_t rate) override;
  void AlphaBlendBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                        int32_t w, int32_t h, int32_t bright) override;
  void AlphaBlendRateBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx,
                            int32_t sy, int32_t w, int32_t h, int32_t rate,
                            int32_t bright) override;
  // `m` gives the mask through its alpha plane; a higher threshold fills more of the block.
  void WipeFill(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* m, int32_t mx,
                int32_t my, int32_t r, int32_t g, int32_t b, int32_t threshold) override;
  void Screen(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
              int32_t h) override;
  void Multiply(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
                int32_t h) override;
  void ScreenBright(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                    int32_t w, int32_t h, int32_t bright) override;
  void Fill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
            int32_t b) override;
  void FillAlpha(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value) override;
  void BlendFill(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                 int32_t b, int32_t rate) override;
  void BrightenByAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) override;
  void ScreenAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy,
                   int32_t w, int32_t h) override;
  void AddAlpha(ISurface* d, int32_t dx, int32_t dy, ISurface* s, int32_t sx, int32_t sy, int32_t w,
                int32_t h) override;
  void Dim(ISurface* d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bright) override;
  // (px, py) is the phase: the tile pixel that lands on (dx, dy), taken modulo the tile size. With
  // tw = 8, px = -3 starts at tile column 5.
  void TileCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s, int32_t tx,
                int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py) override;
  void TileBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s, int32_t tx,
                 int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py, int32_t rate) override;
  // The source rectangle is in source pixels and may start or end between them; each destination
  // pixel takes one source pixel, with no mixing of neighbours.
  void StretchCopy(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s, float fx,
                   float fy, float fw, float fh) override;
  void StretchBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                    float fx, float fy, float fw, float fh, int32_t rate) override;
  void StretchAlphaBlend(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                         float fx, float fy, float fw, float fh) override;
  void StretchCopyAlpha(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s,
                        float fx, float fy, float fw, float fh) override;

 private:
  // Tile operations share their walk; `rate` < 0 copies.
  void Tile(ISurface* d, int32_t dx, int32_t dy, int32_t w, int32_t h, ISurface* s, int32_t tx,
            int32_t ty, int32_t tw, int32_t th, int32_t px, int32_t py, int32_t rate);

  // Row by factor, column by byte: mulTable_[rate][value]. Blends add the row of the rate and the
  // row of 255 - rate.
  componentcommon::CByteTable mulTable_;
  // Row by destination byte, column by source byte; filled from mulTable_, so it depends on that
  // table being ready.
  componentcommon::CByteTable screenTable_;
  // Indexed by the plain sum of two bytes, 0 to 510.
  componentcommon::CAddTable addTable_;
  // WipeFill reads entries 1 to 16, one for each step of its soft edge.
  int32_t edgeWeights_[componentcommon::kEdgeWeightCount] = {};
  // True only when the processor has MMX; EnableSimd refuses without it.
  bool useMmx_ = false;
  // The test for using simd_.ops. SetUseMmx lowers this flag but leaves simd_ filled, so a
  // non-null ops does not mean the path is on.
  bool useSimd_ = false;
  CSimdBinding simd_;
};

}  // namespace graphdll
