// The test-only GlyphPainter shared object (build/bin/GlyphPainter.so): CreateInterface gives a
// painter that keeps the font size and face and records every string it draws.
#include "legacy/classicstage/tests/glyph_painter_stub.h"

#include <algorithm>

#include "legacy/classicstage/glyph_cache.h"

namespace glyphpainterstub {
namespace {

// One record serves every painter this shared object creates, so paints and releases outlast the
// painter that caused them.
StubState g_state;

// Size and face belong to each painter, while the attributes are read from g_state on every call,
// so a test can change them between draws.
class StubPainter final : public classicstage::IGlyphPainter {
 public:
  int32_t AddRef() override { return ++count_; }
  // The result is kept in a local because count_ is gone after the delete. Every call adds to
  // releases, but live drops only with the last reference.
  int32_t Release() override {
    ++g_state.releases;
    const int32_t left = --count_;
    if (left == 0) {
      --g_state.live;
      delete this;
    }
    return left;
  }
  void DrawText(classicstage::ISurface* s, int32_t x, int32_t y, const char* text) override {
    // Recorded before the alpha check, so a draw on a surface without an alpha plane still counts.
    g_state.paints.push_back({text, size_, face_, x, y, s->GetWidth(), s->GetHeight()});
    if (!s->HasAlphaPlane()) return;
    const uint8_t value = GlyphCoverage(text, size_);
    // Height follows the font size, but columns run to the surface's right edge whatever the
    // text's length. Size 16 at y 3 fills rows 3 to 18 if the surface is tall enough.
    const int32_t bottom = std::min(s->GetHeight(), y + size_);
    for (int32_t row = std::max(0, y); row < bottom; ++row) {
      for (int32_t col = std::max(0, x); col < s->GetWidth(); ++col) {
        *s->GetAlphaAddress(col, row) = value;
      }
    }
  }
  void SetFontSize(int32_t size) override { size_ = size; }
  void SetFontFace(const char* face) override { face_ = face != nullptr ? face : ""; }
  void Placeholder5() override {}
  void Placeholder6() override {}
  void Placeholder7() override {}
  void Placeholder8() override {}
  int32_t GetFontSize() override { return size_; }
  const char* GetFontFace() override { return face_.c_str(); }
  int32_t GetAttribute11() override { return g_state.attribute11; }
  uint8_t GetAttribute12() override { return g_state.attribute12; }
  uint8_t GetAttribute13() override { return g_state.attribute13; }
  int32_t GetAttribute14() override { return g_state.attribute14; }

 private:
  // Private, so a painter can only end through Release.
  ~StubPainter() = default;
  int32_t count_ = 1;
  int32_t size_ = 16;
  std::string face_ = "";
};

}  // namespace
}  // namespace glyphpainterstub

extern "C" __attribute__((visibility("default"))) void* CreateInterface(
    const componentcommon::ComponentId* id) {
  if (id == nullptr || !componentcommon::SameId(*id, classicstage::kGlyphPainterId)) return nullptr;
  ++glyphpainterstub::g_state.live;
  // The new painter's count of 1 is the caller's reference. The cast comes before the conversion
  // to void* so that the caller gets the address of the interface.
  return static_cast<classicstage::IGlyphPainter*>(new glyphpainterstub::StubPainter());
}

extern "C" __attribute__((visibility("default"))) glyphpainterstub::StubState*
GlyphPainterStubState() {
  return &glyphpainterstub::g_state;
}
