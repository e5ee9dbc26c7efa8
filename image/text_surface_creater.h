// Rendering one character into a new 32-bit surface: the glyph is drawn white on black at four
// times the wanted size into an 8-bit buffer, optionally grown by a disc into a bold shape and an
// outline shape, and reduced 4 x 4 into the alpha bytes of the output while the colour bytes get
// the text and edge colours. The same steps draw the dash bar of the construction process.
//
// Every size that comes from a script is limited before anything is allocated: a font size above
// kMaxFontSize, a growth above kMaxGrowth, a dash side above kMaxDashSide or a buffer whose bytes
// would pass kMaxBufferBytes is refused like any other failure (null).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/win32_dib_surface.h"
#include "foundation/win32_font.h"
#include "image/external_font_pack.h"

class IGraph;

namespace textsurface {

class CTextSurfaceProperty;

inline constexpr int32_t kMaxFontSize = 1024;
inline constexpr int32_t kMaxGrowth = 256;
inline constexpr int32_t kMaxDashSide = 4096;
inline constexpr int64_t kMaxBufferBytes = int64_t(256) << 20;

// ceil(value) as an int, held to the int range; NaN gives 0.
int32_t CeilToInt(float value);

// One 8-bit channel as a surface; the object belongs to its bold buffer, so the last Release
// only empties it.
class CSurface8bpp final : public ISurface {
 public:
  CSurface8bpp() = default;
  CSurface8bpp(const CSurface8bpp&) = delete;
  CSurface8bpp& operator=(const CSurface8bpp&) = delete;
  ~CSurface8bpp() override = default;

  // Empties the surface, then makes width x height with rows raised to 16 bytes. False for a
  // side below 1 or more than kMaxBufferBytes.
  bool Create(int32_t width, int32_t height);
  void Empty();

  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override;
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override;
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return nullptr; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetBitsPerPixel() override { return 8; }
  int32_t GetPitch() override { return pitch_; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return !storage_.empty(); }
  bool HasAlpha() override { return false; }

 private:
  int32_t refCount_ = 1;
  std::vector<uint8_t> storage_;
  uint8_t* data_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
};

// The coverage of a glyph grown by a disc, at four times the cell size.
class CTextBoldBuf {
 public:
  virtual ~CTextBoldBuf() = default;

  // For a cell of w x h grown by R on every side: (w + 2R) x (h + 2R) times 4, cleared.
  bool Prepare(int32_t w, int32_t h, int32_t growth);
  // ORs a disc of radius 4r round every set pixel of the 8-bit source (its top-left lands at
  // 4R, 4R). False when the buffer was not prepared for ceil(r).
  bool Apply(const uint8_t* source, int32_t sourcePitch, float radius);
  void Reset();

  CSurface8bpp& Coverage() { return coverage_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Growth() const { return growth_; }
  const std::vector<uint8_t>& Kernel() const { return kernel_; }

 private:
  void BuildKernel(float radius);

  CSurface8bpp coverage_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t growth_ = 0;
  int32_t factor_ = 4;
  std::vector<uint8_t> kernel_;
  float kernelRadius_ = 0.0f;
  // Each kernel row's set bytes are one run [first, last]; an empty row has first > last.
  std::vector<int32_t> runFirst_;
  std::vector<int32_t> runLast_;
  // The distinct run lengths of the kernel's rows, ascending, and each row's index among them.
  std::vector<int32_t> lengths_;
  std::vector<int32_t> lengthIndex_;
  // Apply's working rows, kept between calls: the coverage as bit sets; the source row, the
  // row of the run being grown, scratch rows and the source row's stamp for each run length.
  std::vector<uint64_t> bits_;
  std::vector<uint64_t> scratch_;
};

// Writes into the alpha byte of every pixel of `dst` the mean of the 4 x 4 source bytes under
// it. False (nothing written) when the source area is smaller than four times the destination.
bool DownsampleToAlpha(ISurface* dst, const uint8_t* source, int32_t sourcePitch,
                       int32_t sourceWidth, int32_t sourceHeight);
bool DownsampleToAlpha(ISurface* dst, ISurface* source);

// 0 for an empty text; the font size for a text whose first byte starts a two-byte character;
// otherwise half the font size rounded up.
int32_t GetCharCellWidth(const CTextSurfaceProperty& property, std::string_view text);
// The GDI face of a font type, code page 936 bytes: 1 is the Ming face, all others the Gothic.
const std::string& GetFontFaceName(int32_t fontType);

// The work state both creators share: the glyph buffer and the two growth buffers, and the
// composition into the output surface.
class CTextRenderBase {
 public:
  virtual ~CTextRenderBase();

  // Each holder keeps one reference of the canvas maker; the pixel operations are borrowed.
  void SetCanvasMaker(ICanvasMaker* maker);
  void SetGraph(IGraph* graph);
  ICanvasMaker* CanvasMaker() const { return canvasMaker_.get(); }
  IGraph* Graph() const { return graph_.get(); }

  // The 8-bit glyph buffer and its used area (4x the cell).
  win32only::CDIBSurface& GlyphBuffer() { return glyph_; }
  int32_t UsedWidth() const { return usedWidth_; }
  int32_t UsedHeight() const { return usedHeight_; }

 protected:
  // Keeps the buffer when it is large enough, else makes one of exactly that size; records and
  // clears the used area.
  bool PrepareGlyphBuffer(int32_t width, int32_t height);
  // Grows the glyph buffer into the weight and edge buffers (growths bw, be; radii rw, re).
  bool Grow(int32_t w, int32_t h, int32_t bw, float rw, int32_t be, float re);
  // The output of (w + 2m) x (h + 2m) composed from the buffers; null on any failure.
  ISurface* ComposeOutput(const CTextSurfaceProperty& property, int32_t w, int32_t h, int32_t bw,
                          int32_t be);
  void ResetBuffers();

  common::Ref<ICanvasMaker> canvasMaker_;
  common::Ref<IGraph> graph_;
  win32only::CDIBSurface glyph_;
  int32_t usedWidth_ = 0;
  int32_t usedHeight_ = 0;
  int32_t factor_ = 4;
  int32_t shift_ = 4;
  CTextBoldBuf weight_;
  CTextBoldBuf edge_;

 private:
  bool Compose(ISurface* output, const CTextSurfaceProperty& property, int32_t bw, int32_t be);
};

class CTextSurfaceCreater : public CTextRenderBase {
 public:
  CTextSurfaceCreater() = default;
  CTextSurfaceCreater(const CTextSurfaceCreater&) = delete;
  CTextSurfaceCreater& operator=(const CTextSurfaceCreater&) = delete;
  ~CTextSurfaceCreater() override;

  // A new surface with one reference, or null.
  ISurface* Create(const CTextSurfaceProperty& property, std::string_view text);
  // The cell width plus twice the larger growth; always written. False when an external font
  // could not measure the character.
  bool GetTextWidth(const CTextSurfaceProperty& property, std::string_view text, int32_t& width);
  // The size the character is rendered at, and the factor that stretches it to the wanted one.
  int32_t GetScaledSize(int32_t fontType, int32_t fontSize);
  float GetScale(int32_t fontType, int32_t fontSize);
  void Reset();

  // The font pack is opened from this path on first use.
  void SetPackPath(std::string path) { packPath_ = std::move(path); }
  const std::string& PackPath() const { return packPath_; }
  // The font the last GDI drawing used (tests read its face and height).
  const win32only::CFont& Font() const { return font_; }
  CExternalFontPack& Pack() { return pack_; }

  // Draws the character from the pack into the glyph buffer: the cell is a quarter of the
  // glyph's width (raised) by the font size. False when the pack, the glyph or the buffer fails.
  bool DrawExternalGlyph(const CTextSurfaceProperty& property, std::string_view text,
                         int32_t& width, int32_t& height);

 private:
  bool SelectFont(const CTextSurfaceProperty& property);
  bool DrawGlyph(std::string_view text);
  // Opens the pack when it is not open; a pack whose file opened stays open, even damaged.
  bool PackReady();

  win32only::CFont font_;
  int32_t lastFontType_ = -1;
  int32_t lastFontHeight_ = 0;
  CExternalFontPack pack_;
  std::string packPath_;
};

// Draws the dash bar with the current weights and colours.
class CDashTextSurfaceCreater : public CTextRenderBase {
 public:
  CDashTextSurfaceCreater() = default;
  CDashTextSurfaceCreater(const CDashTextSurfaceCreater&) = delete;
  CDashTextSurfaceCreater& operator=(const CDashTextSurfaceCreater&) = delete;
  ~CDashTextSurfaceCreater() override;

  // A new surface of width x height with one reference, or null (also when a side is not
  // larger than twice the growth).
  ISurface* Create(const CTextSurfaceProperty& property, int32_t width, int32_t height);
  void Reset();

 private:
  void DrawDashBar();
};

}  // namespace textsurface
