// The test-only GlyphPainter: what it was asked to draw, read by the tests through its exports.
// Each character it draws is a box of one coverage value that depends only on the character and
// the font size (GlyphCoverage), filling the surface from the position it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glyphpainterstub {

struct PaintRecord {
  std::string text;
  int32_t size;
  std::string face;
  int32_t x;
  int32_t y;
  int32_t surfaceWidth;
  int32_t surfaceHeight;
};

struct StubState {
  std::vector<PaintRecord> paints;
  int32_t live = 0;       // interfaces handed out and not released
  int32_t releases = 0;
  int32_t attribute11 = 0;
  uint8_t attribute12 = 0;
  uint8_t attribute13 = 0;
  int32_t attribute14 = 0;
};

// The coverage the stub writes for a character (its bytes as in the text) at a font size: never
// 0, so a drawn box can be told from the cleared surface.
inline uint8_t GlyphCoverage(const std::string& character, int32_t size) {
  uint32_t v = uint32_t(size) * 7u;
  for (char c : character) v = v * 31u + uint8_t(c);
  return uint8_t(1 + v % 254u);
}

// The export the tests find with dlsym.
using StateFunction = StubState* (*)();
inline constexpr const char* kStateExport = "GlyphPainterStubState";

}  // namespace glyphpainterstub
