// Bitmap fonts shipped with a game in one pack file ("<code name stem>Font.fnl"). A pack holds
// several fonts, each font glyph sets at several pixel sizes (four times the display size), each
// glyph a one-bit bitmap packed with zlib and indexed in Shift-JIS order. Only the index is held
// in memory; a glyph is read and inflated at every request.
//
// The pack is game data: every count is checked against the index bytes left before a container
// is sized, every glyph against the file's size in 64-bit arithmetic, and a glyph must inflate to
// exactly its bitmap size. A damaged or hostile pack gives missing glyphs, never more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/filesystem.h"
#include "foundation/ref.h"

class IDecompressor;

namespace textsurface {

// One glyph's record in the index: its width in pixels and where its packed bitmap lies.
class CExternalCompressedFont {
 public:
  CExternalCompressedFont() = default;
  CExternalCompressedFont(uint16_t width, uint32_t offset, int32_t compressedSize)
      : width(width), offset(offset), compressedSize(compressedSize) {}
  virtual ~CExternalCompressedFont() = default;
  CExternalCompressedFont(const CExternalCompressedFont&) = default;
  CExternalCompressedFont& operator=(const CExternalCompressedFont&) = default;

  uint16_t width = 0;
  uint32_t offset = 0;  // absolute file offset
  int32_t compressedSize = 0;
};

// The glyphs of one font at one size (glyph height in pixels), in glyph-index order.
class CExternalFontBySize {
 public:
  CExternalFontBySize() = default;
  virtual ~CExternalFontBySize() = default;
  CExternalFontBySize(const CExternalFontBySize&) = default;
  CExternalFontBySize(CExternalFontBySize&&) = default;
  CExternalFontBySize& operator=(const CExternalFontBySize&) = default;
  CExternalFontBySize& operator=(CExternalFontBySize&&) = default;

  // The record of a character code (see GetGlyphIndex), or null when the code has none here.
  const CExternalCompressedFont* FindGlyph(int32_t code) const;

  uint32_t size = 0;
  std::vector<CExternalCompressedFont> glyphs;
};

// One font: its sizes in file (ascending) order.
class CExternalFont {
 public:
  CExternalFont() = default;
  virtual ~CExternalFont() = default;
  CExternalFont(const CExternalFont&) = default;
  CExternalFont(CExternalFont&&) = default;
  CExternalFont& operator=(const CExternalFont&) = default;
  CExternalFont& operator=(CExternalFont&&) = default;

  std::vector<CExternalFontBySize> sizes;
};

// The pack's zlib decompressor (the foundation's codec), made when the pack opens.
class CZlibDecompressor {
 public:
  CZlibDecompressor();
  virtual ~CZlibDecompressor();
  CZlibDecompressor(const CZlibDecompressor&) = delete;
  CZlibDecompressor& operator=(const CZlibDecompressor&) = delete;

  bool IsValid() const { return decompressor_ != nullptr; }
  // True only when the stream is complete and fills exactly the destination.
  bool Inflate(uint8_t* destination, uint32_t destinationSize, const uint8_t* source,
               uint32_t sourceSize);

 private:
  common::Ref<IDecompressor> decompressor_;
};

class CExternalFontPack {
 public:
  // The largest inflated glyph accepted (a 1024-pixel font drawn at four times its size needs
  // 2 MiB); a record asking for more is taken for damage before anything is allocated.
  static constexpr uint64_t kMaxGlyphBitmapBytes = uint64_t(1) << 26;

  CExternalFontPack() = default;
  virtual ~CExternalFontPack();
  CExternalFontPack(const CExternalFontPack&) = delete;
  CExternalFontPack& operator=(const CExternalFontPack&) = delete;

  // Closes, then opens the pack at the engine path and reads its index. False when the file
  // cannot be opened, the header is not "FNA"/version 0/index size >= 4, or the index is
  // damaged. A pack whose file opened stays open even when false (with the records read before
  // the damage), so callers that open only when !IsOpen() do not read a bad pack again; a file
  // that failed to open leaves the pack closed, to be tried at the next use.
  bool Open(const std::string& path);
  // Releases the decompressor, drops all fonts, closes the file.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // The first size of the font that is >= wanted, the last size when none is, 0 for a font
  // number out of range or a font without sizes. A size beyond the int range answers INT32_MAX
  // (which no exact lookup finds).
  int32_t GetNearestSize(int32_t font, int32_t wanted) const;
  // The glyph of a character code at exactly this size: its width and its inflated bitmap
  // (size rows, bottom row first, GlyphRowBytes(width) bytes each, most significant bit
  // leftmost, a set bit is ink). False for a missing glyph, a record outside the file, a
  // compressed size below 1, or data that does not inflate to exactly the bitmap size.
  bool GetGlyph(int32_t font, int32_t size, int32_t code, int32_t* width,
                std::vector<uint8_t>* bitmap);
  // The same lookup without reading: true with the record's width, also for a record with no
  // data.
  bool GetGlyphWidth(int32_t font, int32_t size, int32_t code, int32_t* width) const;

  const std::vector<CExternalFont>& fonts() const { return fonts_; }

 private:
  bool ReadIndex(const uint8_t* index, uint32_t indexSize);
  const CExternalCompressedFont* FindRecord(int32_t font, int32_t size, int32_t code) const;

  filesystem::CFile file_;
  std::vector<CExternalFont> fonts_;
  CZlibDecompressor* decompressor_ = nullptr;
};

// The character code of one character's text: length 1 -> its byte; length 2 -> first byte *
// 256 + second byte; any other length -> 0.
int32_t GetCharCode(std::string_view text);

// The glyph index of a character code in Shift-JIS order, or -1 when the code has none:
// 0x20..0x7E -> 0..94, 0xA1..0xDF -> 95..157, lead bytes 0x81..0x9F and 0xE0..0xEF with a trail
// byte in 0x40..0x7E or 0x80..0xFC -> 158 + row * 188 + cell.
int32_t GetGlyphIndex(int32_t code);

// Bytes in one row of a pack glyph of this width: ceil(width / 8) raised to a multiple of 4.
uint32_t GlyphRowBytes(int32_t width);

// The text creator's step from a pack glyph to its 8-bit glyph buffer. `bitmap` is what
// CExternalFontPack::GetGlyph gave for a glyph of `glyphWidth` pixels; it must hold exactly
// `rows` rows of GlyphRowBytes(glyphWidth) bytes (else false, nothing written). Glyph row r (the
// bitmap is stored bottom row first) goes to destination row rows - 1 - r, found at
// destination + row * destinationPitch; in each row pixels 0..glyphWidth - 1 become 255 for a
// set bit and 0 otherwise, and pixels glyphWidth..destinationWidth - 1 become 0. The destination
// must have `rows` rows of at least destinationWidth bytes, destinationWidth >= glyphWidth and
// destinationPitch >= destinationWidth (else false). The creator calls it with rows = 4h and
// destinationWidth = 4w for its cell w = ceil(glyphWidth / 4), h = font size.
bool ExpandGlyphBits(const uint8_t* bitmap, size_t bitmapSize, int32_t glyphWidth, int32_t rows,
                     uint8_t* destination, int32_t destinationPitch, int32_t destinationWidth);

}  // namespace textsurface
