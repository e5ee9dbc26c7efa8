// The glyph cache over GlyphPainter.
#include "legacy/classicstage/glyph_cache.h"

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/pixel_ops.h"
#include "platform/codepage.h"

namespace classicstage {

CGlyphCache::~CGlyphCache() {
  Teardown();
}

IGlyphPainter* CGlyphCache::Painter() {
  if (!tried_) {
    tried_ = true;
    binding_.Bind<IGlyphPainter>("GlyphPainter.dll", "CreateInterface", kGlyphPainterId);
  }
  return static_cast<IGlyphPainter*>(binding_.Interface());
}

void CGlyphCache::Teardown() {
  binding_.Release();
  for (auto& [key, surface] : glyphs_) {
    if (surface != nullptr) surface->Release();
    surface = nullptr;
  }
  glyphs_.clear();
  tried_ = false;
}

ISurface* CGlyphCache::Glyph(const GlyphKey& key, const std::string& character) {
  const auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  const int32_t width = character.size() == 2 ? key.size : key.size / 2 + 1;
  ISurface* glyph = MakeSurface(width, key.size, 0, false, true);
  // A font size no surface can have draws nothing; it is asked again next time.
  if (glyph == nullptr) return nullptr;
  ClippedFillAlpha(glyph, 0, 0, glyph->GetWidth(), glyph->GetHeight(), 0);
  glyphs_.emplace(key, glyph);
  Painter()->DrawText(glyph, 0, 0, character.c_str());
  return glyph;
}

void CGlyphCache::DrawGlyphString(ISurface* d, int32_t x, int32_t y, const std::string& text) {
  IGlyphPainter* painter = Painter();
  if (painter == nullptr || d == nullptr) return;
  GlyphKey key{};
  key.size = painter->GetFontSize();
  const char* face = painter->GetFontFace();
  key.face = face != nullptr ? face : "";
  key.attribute11 = painter->GetAttribute11();
  key.attribute12 = painter->GetAttribute12();
  key.attribute13 = painter->GetAttribute13();
  key.attribute14 = painter->GetAttribute14();

  int64_t bytesDrawn = 0;
  for (size_t i = 0; i < text.size() && text[i] != '\0';) {
    // A lead byte with its trail byte is one character; a lead byte that ends the text stands
    // alone.
    const bool twoBytes = platform::IsLeadByte932(uint8_t(text[i])) && i + 1 < text.size() &&
                          text[i + 1] != '\0';
    const std::string character = text.substr(i, twoBytes ? 2 : 1);
    key.code = uint16_t(uint8_t(character[0]) | (twoBytes ? uint8_t(character[1]) << 8 : 0));
    if (ISurface* glyph = Glyph(key, character)) {
      // 64 bits: a long text at a large size stays in range before the clip.
      const int64_t gx = int64_t(x) + bytesDrawn * key.size / 2;
      if (gx >= INT32_MIN && gx <= INT32_MAX) {
        ClippedCopyAlpha(d, int32_t(gx), y, glyph, 0, 0, glyph->GetWidth(), glyph->GetHeight());
      }
    }
    bytesDrawn += twoBytes ? 2 : 1;
    i += twoBytes ? 2 : 1;
  }
}

CGlyphCache& GetGlyphPainter() {
  return ModuleObject<CGlyphCache>();
}

}  // namespace classicstage
