// The world of the text tests: the text-surface service over a font pack written here, so that
// glyphs are exact. Font type 510 draws font 254 of the pack, which holds one size, 32 rows, for
// 8-pixel text. Every glyph is a cell of its listed width by 8 whose first column is blank and
// whose other columns are fully inked, so a glyph's left edge is visible in what is drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/external_font_pack.h"
#include "parts/core/text_decoration.h"
#include "tests/support/font_pack_writer.h"
#include "tests/support/parts_world.h"

namespace texttest {

inline constexpr int32_t kPackFontType = 510;
inline constexpr int32_t kGlyphHeight = 8;

// Characters of the pack and their widths in pixels at size 8.
inline const std::vector<std::pair<std::string, int32_t>>& PackWidths() {
  static const std::vector<std::pair<std::string, int32_t>> widths = {
      {" ", 2},        {"a", 4},  {"b", 6}, {"c", 5}, {"d", 7}, {"e", 3},        {"f", 2},
      {"q", 1},        {"x", 10}, {"A", 4}, {"B", 6}, {"@", 4}, {"\x81\x40", 8},  // a two-byte
                                                                                  // character
      {"\x81\x5C", 8},                                                            // the dash
  };
  return widths;
}

inline int32_t PackWidth(const std::string& character) {
  for (const auto& [c, w] : PackWidths()) {
    if (c == character) return w;
  }
  return 0;
}

inline std::vector<uint8_t> TextTestPack() {
  testsupport::FontPackSize size;
  size.size = 32;
  for (const auto& [character, width] : PackWidths()) {
    const int32_t index = textsurface::GetGlyphIndex(textsurface::GetCharCode(character));
    if (size_t(index) >= size.glyphs.size()) size.glyphs.resize(size_t(index) + 1, {4, {}, {}, {}});
    std::vector<std::string> rows(32,
                                  std::string(4, '.') + std::string(size_t(width - 1) * 4, '#'));
    size.glyphs[size_t(index)] = testsupport::FontPackGlyphOf(rows);
  }
  std::vector<testsupport::FontPackFont> fonts(255);
  fonts[254].sizes.push_back(size);
  return testsupport::FontPackFile({}, fonts);
}

inline partsengine::CCharSpriteProperty PackFont(int32_t r = 255, int32_t g = 255,
                                                 int32_t b = 255) {
  return partsengine::CCharSpriteProperty(kPackFontType, kGlyphHeight, r, g, b, 0.0f, 0.0f, 0, 0,
                                          0);
}

class TextWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> pack = TextTestPack();
    world_.dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
    ASSERT_TRUE(world_.StartText());
  }

  testsupport::PartsWorld world_;
};

}  // namespace texttest
