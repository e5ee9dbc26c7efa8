// Fonts over fontconfig (finding the file for a face name) and FreeType (metrics and aliased
// glyph bitmaps). Each font owns its own FreeType library, so fonts used on different threads
// share nothing; fontconfig lookups are serialised.
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/codepage.h"

namespace platform {

namespace {

// A height of 0 asks for the usual size of a dialog font.
constexpr int32_t kDefaultHeight = 16;
// Glyphs are drawn aliased, like a Windows font without smoothing: a pixel is ink when the
// outline covers this much of it (of 255). FreeType's own one-bit rasteriser loses the thin
// strokes of the CJK faces at small sizes; the covered share keeps them.
constexpr uint8_t kInkThreshold = 100;
// Weights from this one up draw bold.
constexpr int32_t kBoldWeight = 600;
// The CJK faces the game data was made with and the installed faces that stand in for them.
// The Windows Gothic and Ming faces are fixed-pitch: a half-width letter is half as wide as a
// full-width character, and the engine sets characters one per cell of those widths. Their
// stand-ins are faces of the same widths (proportional letters would leave holes in every word);
// the serif faces with proportional Latin letters (Noto, Source Han) are therefore not used.
constexpr const char* kChineseSans = "WenQuanYi Zen Hei Mono";
constexpr const char* kChineseSerifs[] = {"AR PL UMing CN"};
constexpr const char* kLanguage = "zh-cn";

std::mutex& FontconfigLock() {
  static std::mutex lock;
  return lock;
}

// Loads fontconfig's configuration once; it is handed back at exit so that nothing it read
// stays allocated. Called with the lock held.
bool InitFontconfig() {
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit([] { FcFini(); });
    return true;
  }();
  return ready;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// True when fontconfig knows a face of exactly this family. Called with the lock held.
bool FamilyInstalled(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  const bool found = set != nullptr && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

std::string FirstInstalled(std::initializer_list<const char*> families, const char* fallback) {
  for (const char* family : families) {
    if (FamilyInstalled(family)) return family;
  }
  return fallback;
}

// Called with the lock held.
std::string MapFaceNameLocked(std::string_view engineFaceName) {
  const std::string utf8 = ToUtf8(engineFaceName, CodePage::Gbk);
  const std::string key = AsciiLower(utf8);
  if (key == "黑体" || key == "simhei") return kChineseSans;
  if (key == "宋体" || key == "新宋体" || key == "simsun" || key == "nsimsun") {
    for (const char* serif : kChineseSerifs) {
      if (FamilyInstalled(serif)) return serif;
    }
    return kChineseSans;
  }
  if (key == "ＭＳ ゴシック" || key == "ms gothic") return "IPAGothic";
  if (key == "ＭＳ Ｐゴシック" || key == "ms pgothic") return "IPAPGothic";
  if (key == "ＭＳ 明朝" || key == "ms mincho") return FirstInstalled({"IPAMincho"}, "IPAGothic");
  if (key == "ＭＳ Ｐ明朝" || key == "ms pmincho") {
    return FirstInstalled({"IPAPMincho"}, "IPAPGothic");
  }
  return utf8;
}

struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
};

// fontconfig's best match for the family (null: any face), with the Chinese characters when
// `needLanguage` is set. Called with the lock held.
bool MatchLocked(const std::string* family, bool needLanguage, bool bold, FontFile& out) {
  FcPattern* pattern = FcPatternCreate();
  if (family != nullptr) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
  }
  if (needLanguage) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(kLanguage));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
  if (ok) {
    out.path = reinterpret_cast<const char*>(file);
    int index = 0;
    out.index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* name = nullptr;
    out.family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name
                     ? reinterpret_cast<const char*>(name)
                     : std::string();
    // A face without the Chinese characters would draw boxes where the game expects text, as
    // the Windows font mapper never would for a GB2312 font: the caller then asks for the
    // language's own face.
    FcLangSet* has = nullptr;
    if (needLanguage && FcPatternGetLangSet(match, FC_LANG, 0, &has) == FcResultMatch &&
        FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>(kLanguage)) == FcLangDifferentLang) {
      ok = false;
    }
  }
  FcPatternDestroy(match);
  return ok;
}

bool FindFontFile(std::string_view engineFaceName, bool bold, FontFile& out) {
  std::lock_guard<std::mutex> lock(FontconfigLock());
  if (!InitFontconfig()) return false;
  const std::string utf8 = ToUtf8(engineFaceName, CodePage::Gbk);
  const std::string family = MapFaceNameLocked(engineFaceName);
  if (family != utf8) {
    // A stand-in from the table: that face itself, whatever languages it declares.
    if (MatchLocked(&family, false, bold, out) && AsciiLower(out.family) == AsciiLower(family)) {
      return true;
    }
  } else if (MatchLocked(&family, true, bold, out)) {
    return true;
  }
  if (MatchLocked(nullptr, true, bold, out)) return true;
  // No face has the language: any face at all still draws the ASCII text.
  return MatchLocked(nullptr, false, bold, out);
}

// The Unicode character of one code-page-936 character (one or two bytes).
char32_t DecodeUtf8(const std::string& s) {
  if (s.empty()) return 0xFFFD;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (p[0] < 0x80) return p[0];
  int n = (p[0] >> 5) == 0x6 ? 2 : (p[0] >> 4) == 0xE ? 3 : (p[0] >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || size_t(n) > s.size()) return 0xFFFD;
  char32_t c = p[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

int32_t RoundToPixels(FT_Pos value26_6) {
  return int32_t((value26_6 + 32) >> 6);
}

}  // namespace

std::string MapFaceName(std::string_view engineFaceName) {
  std::lock_guard<std::mutex> lock(FontconfigLock());
  if (!InitFontconfig()) return ToUtf8(engineFaceName, CodePage::Gbk);
  return MapFaceNameLocked(engineFaceName);
}

struct Font::Impl {
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool Load(const FontFile& file, int32_t height, bool bold);
  // The character's glyph in the slot (its advance), and its aliased bitmap after Render.
  bool LoadGlyph(char32_t c);
  bool Render();
  int32_t Advance() const {
    return RoundToPixels(face->glyph->advance.x) + (syntheticBold ? boldExtra : 0);
  }
  char32_t CharAt(std::string_view text, size_t& i);
  void FillRows(uint8_t* dest, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t x1,
                int32_t top, int32_t rows);

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FontMetrics metrics;
  std::string family;
  std::string path;
  bool syntheticBold = false;
  int32_t boldExtra = 0;  // pixels a synthetic bold adds to each advance
  bool underline = false;
  bool strikeOut = false;
  int32_t underlinePosition = 0;  // pixels below the baseline to the line's top
  int32_t underlineThickness = 1;
  int32_t strikePosition = 0;  // pixels above the baseline to the line's top
  int32_t strikeThickness = 1;
  std::unordered_map<uint16_t, char32_t> decoded;
};

bool Font::Impl::Load(const FontFile& file, int32_t height, bool bold) {
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return false;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  family = file.family;
  path = file.path;

  // The character height is the em, as a Windows font asked for by its character height: a
  // full-width character is as wide as the height and a half-width one half as wide, the widths
  // the engine's character cells have. The cell is as tall as the em, with the baseline where the
  // face's em box puts it (its typographic ascent when that box is the em), else where its Windows
  // ascent and descent share the height.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const bool hasOs2 = os2 != nullptr && os2->version != 0xFFFF;
  int32_t unitsAscent = face->ascender;
  int32_t unitsDescent = -face->descender;
  if (hasOs2 && os2->sTypoAscender > 0 &&
      int32_t(os2->sTypoAscender) - os2->sTypoDescender == face->units_per_EM) {
    unitsAscent = os2->sTypoAscender;
    unitsDescent = -os2->sTypoDescender;
  } else if (hasOs2 && os2->usWinAscent + os2->usWinDescent > 0) {
    unitsAscent = os2->usWinAscent;
    unitsDescent = os2->usWinDescent;
  }
  if (FT_IS_SCALABLE(face)) {
    const int32_t units = std::max(1, unitsAscent + unitsDescent);
    if (FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(FT_F26Dot6(height) * 64, 64), 72, 72) != 0) {
      return false;
    }
    metrics.ascent = int32_t(std::lround(double(height) * unitsAscent / units));
    metrics.descent = height - metrics.ascent;
  } else {
    // A bitmap face: the strike nearest the height.
    if (face->num_fixed_sizes < 1) return false;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - height) <
          std::abs(face->available_sizes[best].height - height)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return false;
    metrics.ascent = RoundToPixels(face->size->metrics.ascender);
    metrics.descent = -RoundToPixels(face->size->metrics.descender);
  }
  metrics.height = metrics.ascent + metrics.descent;

  const double unitsToPixels = double(face->size->metrics.y_ppem) / face->units_per_EM;
  syntheticBold = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD) && FT_IS_SCALABLE(face);
  boldExtra = std::max(1, int32_t(face->size->metrics.y_ppem) / 24);
  const int32_t lineThickness =
      std::max(1, int32_t(std::lround(face->underline_thickness * unitsToPixels)));
  underlineThickness = lineThickness;
  underlinePosition =
      face->underline_position != 0
          ? std::max(1, int32_t(std::lround(-face->underline_position * unitsToPixels)))
          : std::max(1, metrics.descent / 2);
  // The underline stays inside the cell.
  underlinePosition =
      std::max(0, std::min(underlinePosition, metrics.descent - underlineThickness));
  strikeThickness = lineThickness;
  strikePosition = metrics.ascent / 3 + lineThickness / 2;
  if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0) {
    strikePosition = int32_t(std::lround(os2->yStrikeoutPosition * unitsToPixels));
    if (os2->yStrikeoutSize > 0) {
      strikeThickness = std::max(1, int32_t(std::lround(os2->yStrikeoutSize * unitsToPixels)));
    }
  }
  return true;
}

bool Font::Impl::LoadGlyph(char32_t c) {
  // A character the face lacks loads glyph 0, the face's missing-character box.
  const FT_UInt index = FT_Get_Char_Index(face, c);
  // Light hinting: the bytecode hints of the CJK faces break strokes apart at small sizes.
  FT_Int32 flags = FT_LOAD_TARGET_LIGHT;
  if (FT_IS_SCALABLE(face)) flags |= FT_LOAD_NO_BITMAP;
  return FT_Load_Glyph(face, index, flags) == 0;
}

bool Font::Impl::Render() {
  FT_GlyphSlot slot = face->glyph;
  if (syntheticBold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_EmboldenXY(&slot->outline, boldExtra * 64, 0);
  }
  return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

char32_t Font::Impl::CharAt(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 1;
  if (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) length = 2;
  uint16_t key = lead;
  if (length == 2) key = uint16_t((lead << 8) | static_cast<unsigned char>(text[i + 1]));
  const std::string_view bytes = text.substr(i, length);
  i += length;
  auto it = decoded.find(key);
  if (it != decoded.end()) return it->second;
  const char32_t c = DecodeUtf8(ToUtf8(bytes, CodePage::Gbk));
  decoded.emplace(key, c);
  return c;
}

void Font::Impl::FillRows(uint8_t* dest, int32_t width, int32_t height, int32_t pitch, int32_t x0,
                          int32_t x1, int32_t top, int32_t rows) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width);
  for (int32_t y = std::max(top, 0); y < std::min(top + rows, height); ++y) {
    if (x0 < x1) std::memset(dest + intptr_t(y) * pitch + x0, 0xFF, size_t(x1 - x0));
  }
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Font::~Font() = default;

std::unique_ptr<Font> Font::Open(std::string_view engineFaceName, int32_t characterHeight,
                                 int32_t weight, bool underline, bool strikeOut) {
  const int32_t height = characterHeight == 0 ? kDefaultHeight : std::abs(characterHeight);
  const bool bold = weight >= kBoldWeight;
  FontFile file;
  if (!FindFontFile(engineFaceName, bold, file)) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (!impl->Load(file, height, bold)) return nullptr;
  impl->underline = underline;
  impl->strikeOut = strikeOut;
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

FontMetrics Font::Metrics() const {
  return impl_->metrics;
}

const std::string& Font::FamilyName() const {
  return impl_->family;
}

const std::string& Font::FilePath() const {
  return impl_->path;
}

void Font::DrawText(std::string_view engineText, uint8_t* dest, int32_t width, int32_t height,
                    int32_t pitch, int32_t x, int32_t y) {
  if (dest == nullptr || width < 1 || height < 1) return;
  const int32_t baseline = y + impl_->metrics.ascent;
  // A stand-in face may reach a hair past its em box, where the face it stands for does not: its
  // ink stays in the character's cell, as the engine's cell-sized text surfaces expect.
  const int32_t cellTop = std::max(y, 0);
  const int32_t cellBottom = int32_t(std::min<int64_t>(int64_t(y) + impl_->metrics.height, height));
  int32_t penX = x;
  for (size_t i = 0; i < engineText.size();) {
    const char32_t c = impl_->CharAt(engineText, i);
    if (!impl_->LoadGlyph(c)) continue;
    const int32_t advance = impl_->Advance();
    if (!impl_->Render()) {
      penX += advance;
      continue;
    }
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t left = penX + slot->bitmap_left;
    const int32_t top = baseline - slot->bitmap_top;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // The glyph's columns that land inside the destination, clipped once per glyph.
    const int32_t firstCol = std::max(0, -left);
    const int32_t endCol = int32_t(std::min<int64_t>(int64_t(bitmap.width), int64_t(width) - left));
    for (int32_t row = 0; row < int32_t(bitmap.rows) && firstCol < endCol; ++row) {
      const int32_t dy = top + row;
      if (dy < cellTop || dy >= cellBottom) continue;
      const uint8_t* src = bitmap.buffer + intptr_t(row) * bitmap.pitch;
      uint8_t* line = dest + intptr_t(dy) * pitch + left;
      // Ink is white at full strength, which is also the largest value a pixel can hold.
      if (mono) {
        for (int32_t col = firstCol; col < endCol; ++col) {
          if ((src[col >> 3] & (0x80 >> (col & 7))) != 0) line[col] = 0xFF;
        }
      } else {
        for (int32_t col = firstCol; col < endCol; ++col) {
          line[col] = src[col] >= kInkThreshold ? uint8_t(0xFF) : line[col];
        }
      }
    }
    penX += advance;
  }
  if (impl_->underline) {
    impl_->FillRows(dest, width, height, pitch, x, penX, baseline + impl_->underlinePosition,
                    impl_->underlineThickness);
  }
  if (impl_->strikeOut) {
    impl_->FillRows(dest, width, height, pitch, x, penX, baseline - impl_->strikePosition,
                    impl_->strikeThickness);
  }
}

int32_t Font::TextExtent(std::string_view engineText) {
  int32_t extent = 0;
  for (size_t i = 0; i < engineText.size();) {
    const char32_t c = impl_->CharAt(engineText, i);
    if (impl_->LoadGlyph(c)) extent += impl_->Advance();
  }
  return extent;
}

}  // namespace platform
