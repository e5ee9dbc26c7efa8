// The software pixel toolkit on 32-bit surfaces: copies, fills, blends, colour arithmetic,
// mirrored copies, box blurs and three kinds of resizing. One instance serves the process.
//
// Colour means bytes 0 to 2 of a pixel (red, green, blue), alpha byte 3. Every rectangle must
// lie inside its surface: an operation given one that does not (or a null surface) does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/interface.h"

class ISurface;

inline constexpr InterfaceID IID_IGraph = MakeInterfaceID("A3D3E0BE-2B8F-417F-B817-EA5C075DB470");

class IGraph : public IInterface {
 public:
  // True: use the SIMD forms where the processor has them. False: plain forms only.
  virtual void Init(bool enable) = 0;
  // Colour from src, dst alpha kept. On a colour-only destination with SIMD: whole pixels.
  virtual void CopyColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                         int32_t sy, int32_t w, int32_t h) = 0;
  virtual void CopyAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                         int32_t sy, int32_t w, int32_t h) = 0;
  // colour = T[a][src] + T[255 - a][dst]; a is held to 0..255.
  virtual void BlendColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                          int32_t sy, int32_t w, int32_t h, int32_t a) = 0;
  // Saturating add of the colour.
  virtual void AddColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h) = 0;
  // Blend by the source alpha; the SIMD form on colour-only destinations stores alpha 0.
  virtual void BlendByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                            int32_t sy, int32_t w, int32_t h) = 0;
  // Paints (r, g, b) through the source alpha.
  virtual void PaintByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                            int32_t sy, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) = 0;
  // Colour as the plain blend by alpha; alpha = max(src alpha, dst alpha).
  virtual void LayerByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                            int32_t sy, int32_t w, int32_t h) = 0;
  // colour = T[dst][src].
  virtual void MultiplyColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                             int32_t sy, int32_t w, int32_t h) = 0;
  // Colour = (r, g, b); on a colour-only destination with SIMD the alpha becomes 255.
  virtual void FillColor(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                         int32_t g, int32_t b) = 0;
  virtual void FillAlpha(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a) = 0;
  // colour = T[a][c] + T[255 - a][dst]; a is held to 0..255.
  virtual void BlendFillColor(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                              int32_t g, int32_t b, int32_t a) = 0;
  // Nearest-neighbour resize of the colour.
  virtual void StretchCopyColor(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                ISurface* src, float sx, float sy, float sw, float sh) = 0;
  // Area-average resize of the colour; of all four bytes.
  virtual void ResampleColor(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             ISurface* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh) = 0;
  virtual void Resample(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                        ISurface* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh) = 0;
  // Mirrored copies: X reverses each row, Y turns the rectangle upside down.
  virtual void CopyColorMirrorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                                int32_t sy, int32_t w, int32_t h) = 0;
  virtual void CopyColorMirrorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                                int32_t sy, int32_t w, int32_t h) = 0;
  virtual void CopyAlphaMirrorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                                int32_t sy, int32_t w, int32_t h) = 0;
  virtual void CopyAlphaMirrorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                                int32_t sy, int32_t w, int32_t h) = 0;
  // Box blurs of the colour along rows and along columns; window 2 * radius + 1.
  virtual void BlurColorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                          int32_t sy, int32_t w, int32_t h, int32_t radius) = 0;
  virtual void BlurColorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                          int32_t sy, int32_t w, int32_t h, int32_t radius) = 0;
  // Whole pixels.
  virtual void Copy(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) = 0;
  virtual void CopyAlphaRect(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                             int32_t sy, int32_t w, int32_t h) = 0;
  virtual void Fill(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                    int32_t b, int32_t a) = 0;
  // Nearest-neighbour resize of whole pixels.
  virtual void StretchCopy(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           ISurface* src, float sx, float sy, float sw, float sh) = 0;
  // Bilinear resize of all four bytes.
  virtual void StretchBilinear(ISurface* dst, float dx, float dy, float dw, float dh, ISurface* src,
                               float sx, float sy, float sw, float sh) = 0;
};

namespace graph {

// A rows x 256 table in one block, addressed as table[row][column].
template <class T>
class CArray2D {
 public:
  static constexpr int32_t kColumns = 256;

  explicit CArray2D(int32_t rows) : block_(size_t(rows) * kColumns), rows_(size_t(rows)) {
    for (int32_t i = 0; i < rows; ++i) rows_[size_t(i)] = block_.data() + size_t(i) * kColumns;
  }
  T* operator[](int32_t row) { return rows_[size_t(row)]; }
  const T* operator[](int32_t row) const { return rows_[size_t(row)]; }
  int32_t RowCount() const { return int32_t(rows_.size()); }
  int32_t ColumnCount() const { return kColumns; }

 private:
  std::vector<T> block_;
  std::vector<T*> rows_;
};

class CGraph final : public IGraph {
 public:
  // Builds the tables and turns the SIMD forms on.
  CGraph();
  CGraph(const CGraph&) = delete;
  CGraph& operator=(const CGraph&) = delete;
  ~CGraph() override = default;

  // The single instance is owned by the host: no counting.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 0; }
  void Init(bool enable) override;
  void CopyColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) override;
  void CopyAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) override;
  void BlendColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t a) override;
  void AddColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                int32_t w, int32_t h) override;
  void BlendByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) override;
  void PaintByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                    int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) override;
  void LayerByAlpha(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) override;
  void MultiplyColor(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) override;
  void FillColor(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                 int32_t b) override;
  void FillAlpha(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a) override;
  void BlendFillColor(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r,
                      int32_t g, int32_t b, int32_t a) override;
  void StretchCopyColor(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                        ISurface* src, float sx, float sy, float sw, float sh) override;
  void ResampleColor(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, ISurface* src,
                     int32_t sx, int32_t sy, int32_t sw, int32_t sh) override;
  void Resample(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, ISurface* src,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh) override;
  void CopyColorMirrorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h) override;
  void CopyColorMirrorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h) override;
  void CopyAlphaMirrorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h) override;
  void CopyAlphaMirrorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h) override;
  void BlurColorX(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t radius) override;
  void BlurColorY(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h, int32_t radius) override;
  void Copy(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy, int32_t w,
            int32_t h) override;
  void CopyAlphaRect(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy,
                     int32_t w, int32_t h) override;
  void Fill(ISurface* dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
            int32_t b, int32_t a) override;
  void StretchCopy(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, ISurface* src,
                   float sx, float sy, float sw, float sh) override;
  void StretchBilinear(ISurface* dst, float dx, float dy, float dw, float dh, ISurface* src,
                       float sx, float sy, float sw, float sh) override;

  // T[a][x] = floor(a * x / 255).
  const CArray2D<uint8_t>& BlendTable() const { return blend_; }
  // S[i] = min(i, 255) for i = 0..510.
  const std::array<uint8_t, 511>& SaturationTable() const { return saturate_; }

 private:
  // The shared walk of the area-average resizes; `bytes` is 3 (colour) or 4 (whole pixels).
  void ResampleBytes(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, ISurface* src,
                     int32_t sx, int32_t sy, int32_t sw, int32_t sh, int bytes);
  // The shared walk of the nearest-neighbour resizes; `bytes` as above.
  void StretchBytes(ISurface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, ISurface* src,
                    float sx, float sy, float sw, float sh, int bytes);
  // The shared walk of the box blurs along rows (`alongRows`) or columns.
  void Blur(ISurface* dst, int32_t dx, int32_t dy, ISurface* src, int32_t sx, int32_t sy, int32_t w,
            int32_t h, int32_t radius, bool alongRows);

  CArray2D<uint8_t> blend_;
  std::array<uint8_t, 511> saturate_{};
  // The processor's MMX, MMX with SSE, and SSE2. Only the SSE2 forms are written: every
  // processor with the MMX forms' instructions and 64-bit code has SSE2 too.
  bool mmx_ = false;
  bool mmxSse_ = false;
  bool sse2_ = false;
};

// Deletes the previous instance and makes a new one. True even when none could be made (the
// global then stays null).
bool CreateGraph();
// The process-wide instance, borrowed; null when there is none.
IGraph* GetGraph();
// Deletes the process-wide instance at shutdown.
void DestroyGraph();

}  // namespace graph
