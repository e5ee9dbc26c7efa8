// The engine's font object: a face name, a character height and a few style fields, made into a
// platform font by Create. The text surfaces and the debugger windows draw through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Font;
}  // namespace platform

namespace win32only {

class CFont {
 public:
  CFont();
  // Deletes the font.
  virtual ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Deletes an existing font, then makes one from the fields below (the face name cut to its
  // first 31 bytes); true when a font was made.
  bool Create();
  void Destroy();

  std::unique_ptr<platform::Font> font;
  int32_t size = 0;      // character height in pixels
  std::string faceName;  // engine text
  int32_t weight = 0;
  bool underline = false;
  bool strikeOut = false;
};

}  // namespace win32only
