// The glyph tests' world: the recording GlyphPainter loaded before Init, its record, and an
// alpha-only destination read back row by row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/tests/glyph_painter_stub.h"
#include "legacy/classicstage/tests/interaction_fixture.h"
#include "platform/shared_library.h"

namespace classicstagetest {

using glyphpainterstub::GlyphCoverage;

// SetUp fetches the stub's state through its export before the base SetUp runs Init, then makes
// the destination. Font and Draw act on the painter and the cache. Row reads the resulting alpha,
// and Expected computes the same row from GlyphCoverage, so a test can compare the two directly.
class GlyphTest : public InteractionTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(painter_.loaded());
    auto state = reinterpret_cast<glyphpainterstub::StateFunction>(
        platform::FindExport(painter_.module(), glyphpainterstub::kStateExport));
    ASSERT_NE(state, nullptr);
    stub_ = state();
    InteractionTest::SetUp();
    ASSERT_NE(classicstage::GetGlyphPainter().Painter(), nullptr);
    dest_ = classicstage::MakeSurface(96, 40, 0, false, true);
    ASSERT_NE(dest_, nullptr);
    classicstage::ClippedFillAlpha(dest_, 0, 0, 96, 40, 0);
  }
  void TearDown() override {
    // A failed assertion in SetUp can leave dest_ null. The surface is released before the base
    // TearDown calls Unload.
    if (dest_ != nullptr) dest_->Release();
    InteractionTest::TearDown();
  }
  // DrawGlyphString takes no font, so it is set on the painter first and stays in force for later
  // Draw calls.
  void Font(int32_t size, const char* face = "ＭＳ ゴシック") {
    classicstage::GetGlyphPainter().Painter()->SetFontSize(size);
    classicstage::GetGlyphPainter().Painter()->SetFontFace(face);
  }
  void Draw(int32_t x, int32_t y, const std::string& text) {
    classicstage::GetGlyphPainter().DrawGlyphString(dest_, x, y, text);
  }
  // The destination's alpha along row y, columns 0 to width - 1.
  std::vector<uint8_t> Row(int32_t y) { return AlphaRow(dest_, y); }
  static std::vector<uint8_t> AlphaRow(classicstage::ISurface* s, int32_t y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < s->GetWidth(); ++x) row.push_back(*s->GetAlphaAddress(x, y));
    return row;
  }
  // What the row should read: boxes (start, width, character) laid in order, later over earlier.
  struct Box {
    int32_t x, width;
    std::string character;
  };
  // A negative width means the destination's own. Columns outside the row are dropped: a 9-wide
  // box at -5 fills columns 0 to 3, and a next box at 3 then overwrites column 3.
  std::vector<uint8_t> Expected(const std::vector<Box>& boxes, int32_t size,
                                int32_t width = -1) {
    std::vector<uint8_t> row(size_t(width >= 0 ? width : dest_->GetWidth()), 0);
    for (const Box& b : boxes) {
      for (int32_t x = b.x; x < b.x + b.width; ++x) {
        if (x >= 0 && x < int32_t(row.size())) row[size_t(x)] = GlyphCoverage(b.character, size);
      }
    }
    return row;
  }
  // Repeats are kept in painting order, so a character rendered twice shows up as an extra entry.
  std::vector<std::string> PaintedTexts() const {
    std::vector<std::string> texts;
    for (const auto& p : stub_->paints) texts.push_back(p.text);
    return texts;
  }

  // As a member it is constructed before SetUp runs, which puts the loading ahead of Init.
  testsupport::LoadedComponent painter_{"GlyphPainter"};
  glyphpainterstub::StubState* stub_ = nullptr;
  classicstage::ISurface* dest_ = nullptr;
};

}  // namespace classicstagetest
