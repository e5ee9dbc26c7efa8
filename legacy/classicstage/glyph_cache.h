// Characters drawn through the outside GlyphPainter: each character is rendered once per font
// into an alpha-only surface and kept for reuse; DrawGlyphString lays a text's glyphs into the
// alpha plane of a surface.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "legacy/classicstage/frame.h"

namespace classicstage {

using canvasmakerdll::ISurface;

inline constexpr ComponentId kGlyphPainterId = MakeId("EF3C3E60-572B-11D4-BEB2-00C0F6B0E9BE");

// GlyphPainter's interface as the library calls it, by position.
class IGlyphPainter {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // Draws the NUL-terminated text with the current font at (x, y) as coverage in the surface's
  // alpha plane.
  virtual void DrawText(ISurface* surface, int32_t x, int32_t y, const char* text) = 0;
  virtual void SetFontSize(int32_t size) = 0;
  virtual void SetFontFace(const char* face) = 0;
  virtual void Placeholder5() = 0;
  virtual void Placeholder6() = 0;
  virtual void Placeholder7() = 0;
  virtual void Placeholder8() = 0;
  virtual int32_t GetFontSize() = 0;
  virtual const char* GetFontFace() = 0;
  // Four further attributes of the current font, used only to tell glyphs apart.
  virtual int32_t GetAttribute11() = 0;
  virtual uint8_t GetAttribute12() = 0;
  virtual uint8_t GetAttribute13() = 0;
  virtual int32_t GetAttribute14() = 0;

 protected:
  ~IGlyphPainter() = default;
};

// A cached glyph: the font it was drawn with, and the character (first byte low, second byte
// high, 0 for a one-byte character).
struct GlyphKey {
  int32_t size;
  std::string face;
  int32_t attribute11;
  uint8_t attribute12;
  uint8_t attribute13;
  int32_t attribute14;
  uint16_t code;

  bool operator<(const GlyphKey& o) const {
    return std::tie(size, face, attribute11, attribute12, attribute13, attribute14, code) <
           std::tie(o.size, o.face, o.attribute11, o.attribute12, o.attribute13, o.attribute14,
                    o.code);
  }
};

class CGlyphCache {
 public:
  CGlyphCache() = default;
  CGlyphCache(const CGlyphCache&) = delete;
  CGlyphCache& operator=(const CGlyphCache&) = delete;
  ~CGlyphCache();

  // The painter, bound on first use; null when GlyphPainter is not loaded.
  IGlyphPainter* Painter();
  // Draws text into d's alpha plane at (x, y) with the painter's current font: each byte counts
  // half the font size. Nothing without a painter.
  void DrawGlyphString(ISurface* d, int32_t x, int32_t y, const std::string& text);
  size_t GlyphCount() const { return glyphs_.size(); }
  // The unload: the painter first, then every glyph surface.
  void Teardown();

 private:
  ISurface* Glyph(const GlyphKey& key, const std::string& character);

  CComponentBinding binding_;
  bool tried_ = false;
  std::map<GlyphKey, ISurface*> glyphs_;
};

CGlyphCache& GetGlyphPainter();

}  // namespace classicstage
