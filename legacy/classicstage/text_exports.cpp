// The text CG exports: a string or a number rendered into a new user CG buffer.
#include <algorithm>
#include <string>

#include "legacy/classicstage/cg_store.h"
#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/host_string.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/text_writer.h"

namespace classicstage {
namespace {

// The widest number field a script can ask for.
constexpr int32_t kMaxFigures = 4096;

void CreateTextBuffer(int32_t n, int32_t size, int32_t r, int32_t g, int32_t b,
                      const std::string& text) {
  const int64_t width = int64_t(size) * std::max<int64_t>(int64_t(text.size()), 1) / 2;
  // A size no buffer can have makes none (MakeSurface refuses it).
  if (width <= 0 || width > kMaxSurfaceSide) return;
  if (!GetUserSurface().Make(n, int32_t(width), size, 24, true, true)) return;
  ISurface* buffer = GetUserSurface().Get(n);
  if (buffer == nullptr) return;
  ClippedFillAlpha(buffer, 0, 0, int32_t(width), size, 0);
  if (IGlyphPainter* painter = GetGlyphPainter().Painter()) painter->SetFontSize(size);
  GetGlyphPainter().DrawGlyphString(buffer, 0, 0, text.empty() ? std::string(" ") : text);
  ClippedFill(buffer, 0, 0, int32_t(width), size, r, g, b);
  buffer->Release();
}

}  // namespace

// value in decimal, right-aligned in a field of figures characters, the fill before any sign;
// a longer number is kept whole.
std::string FigureText(int32_t figures, bool zeroPad, int32_t value) {
  std::string digits = std::to_string(value);
  const int32_t field = std::min(figures, kMaxFigures);
  if (int32_t(digits.size()) < field) {
    digits.insert(0, size_t(field) - digits.size(), zeroPad ? '0' : ' ');
  }
  return digits;
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void CG_CreateText(int32_t n, int32_t size, int32_t red, int32_t green,
                                       int32_t blue, IString* text) {
  if (!IsInitialized()) return;
  CreateTextBuffer(n, size, red, green, blue, TextOf(text));
}

CLASSICSTAGE_EXPORT void CG_CreateTextNum(int32_t n, int32_t size, int32_t red, int32_t green,
                                          int32_t blue, int32_t figures, int32_t zeroPad,
                                          int32_t value) {
  if (!IsInitialized()) return;
  CreateTextBuffer(n, size, red, green, blue, FigureText(figures, zeroPad != 0, value));
}
