// Fonts and text drawing over FreeType and fontconfig, written to match what the engine expects
// of a Windows bitmap font: the face is asked for by its Windows name (code page 936 bytes), a
// table turns the names the game data uses into installed faces, the height is the character
// height (the em; the cell is as tall, ascent + descent), and drawing writes aliased white ink
// into an 8-bit buffer the way TextOut does with a transparent background.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct FontMetrics {
  int32_t ascent = 0;   // pixels above the baseline
  int32_t descent = 0;  // pixels below it
  int32_t height = 0;   // ascent + descent
};

class Font {
 public:
  struct Impl;
  // Null only when no font can be found on the machine at all or the file cannot be loaded.
  // weight: 0 = the face's default, 400 normal, 700 bold (600 and up draw bold).
  static std::unique_ptr<Font> Open(std::string_view engineFaceName, int32_t characterHeight,
                                    int32_t weight = 0, bool underline = false,
                                    bool strikeOut = false);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  FontMetrics Metrics() const;
  // The installed family and file that the face name led to.
  const std::string& FamilyName() const;
  const std::string& FilePath() const;

  // Draws `engineText` with its top-left corner at (x, y): the baseline lies at y + ascent.
  // Coverage is 0 or 255 and is combined as max(existing, coverage); pixels outside the
  // width x height buffer are left alone.
  void DrawText(std::string_view engineText, uint8_t* dest, int32_t width, int32_t height,
                int32_t pitch, int32_t x, int32_t y);
  // The advance of the whole text in pixels.
  int32_t TextExtent(std::string_view engineText);

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The fontconfig family the engine's face name (code page 936) is looked up with: the Windows
// faces the game data names map to installed CJK faces; any other name is asked for as it is.
std::string MapFaceName(std::string_view engineFaceName);

}  // namespace platform
