// Finding the menu overlay's face with fontconfig.

#include "platform/detail/menu_font.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform::detail {
namespace {

// The best match for a family and language, kept only when it really has the probe characters
// (fontconfig always answers with some face) and is an outline format the overlay can rasterise.
std::optional<MenuFontFace> Match(const char* family, const char* lang,
                                  std::initializer_list<FcChar32> probes) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;

  std::optional<MenuFontFace> face;
  FcCharSet* charset = nullptr;
  FcChar8* file = nullptr;
  FcChar8* format = nullptr;
  int index = 0;
  bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch;
  for (FcChar32 c : probes) covers = covers && FcCharSetHasChar(charset, c);
  const bool outline = FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                       (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 ||
                        std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0);
  if (covers && outline && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      access(reinterpret_cast<const char*>(file), R_OK) == 0) {
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    face = MenuFontFace{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return face;
}

std::optional<MenuFontFace> Lookup() {
  if (!FcInit()) return std::nullopt;
  // The configuration is handed back at exit, so nothing fontconfig read stays allocated
  // (handing it back twice, with the text fonts' own, is harmless).
  std::atexit([] { FcFini(); });
  // Hiragana, katakana, half-width katakana and a kanji; then two common hanzi.
  if (auto face = Match("IPAGothic", "ja", {0x3042, 0x30A2, 0xFF8B, 0x6F22})) return face;
  if (auto face = Match("WenQuanYi Zen Hei", "zh-cn", {0x4E2D, 0x6587})) return face;
  return std::nullopt;
}

std::optional<MenuFontFace> LookupFixedPitch() {
  FindMenuFont();  // sets fontconfig up and hands it back at exit
  if (!FcInit()) return std::nullopt;
  if (auto face = Match("IPAGothic", "ja", {0x3042, 0x30A2, 0xFF8B, 0x6F22})) return face;
  if (auto face = Match("WenQuanYi Zen Hei Mono", "zh-cn", {0x4E2D, 0x6587})) return face;
  return std::nullopt;
}

}  // namespace

const std::optional<MenuFontFace>& FindFixedPitchFont() {
  static const std::optional<MenuFontFace> face = LookupFixedPitch();
  return face;
}

const std::optional<MenuFontFace>& FindMenuFont() {
  static const std::optional<MenuFontFace> face = Lookup();
  return face;
}

}  // namespace platform::detail
