// Font pack files ("FNA") laid down field by field for reader tests, with every header and index
// field under the test's control, and one-bit glyph bitmaps drawn from text rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One glyph record. Its packed bytes are stored after the index in record order; the offset and
// compressed size written into the record are those of the stored bytes unless given.
struct FontPackGlyph {
  uint16_t width = 0;
  std::vector<uint8_t> packed;
  std::optional<uint32_t> offset;
  std::optional<int32_t> compressedSize;
};

struct FontPackSize {
  uint32_t size = 0;  // glyph height in pixels
  std::vector<FontPackGlyph> glyphs;
  std::optional<int32_t> glyphCount;  // written in place of glyphs.size()
};

struct FontPackFont {
  std::vector<FontPackSize> sizes;
  std::optional<int32_t> sizeCount;  // written in place of sizes.size()
};

struct FontPackFields {
  std::string magic = std::string("FNA\0", 4);  // exactly the 4 bytes written
  uint32_t version = 0;
  uint32_t unexamined = 0x12345678;
  std::optional<uint32_t> indexSize;  // written in place of the index's true size
  std::optional<int32_t> fontCount;   // written in place of fonts.size()
  // Bytes written after the index and before the first glyph's data.
  std::vector<uint8_t> gap;
};

// The whole file: 16-byte header, index, gap, then each glyph's packed bytes.
std::vector<uint8_t> FontPackFile(const FontPackFields& fields,
                                  const std::vector<FontPackFont>& fonts);

// The inflated bitmap of a glyph drawn as text rows, top row first ('#' is ink, anything else
// blank; every row as wide as the glyph): rows stored bottom row first, each ceil(width / 8)
// bytes raised to a multiple of 4, the most significant bit the leftmost pixel. Pad bits and
// pad bytes are set to `pad` so a reader that looks at them shows it.
std::vector<uint8_t> FontPackBits(const std::vector<std::string>& rowsTopDown, bool pad = false);

// A glyph record of such rows, packed with zlib.
FontPackGlyph FontPackGlyphOf(const std::vector<std::string>& rowsTopDown, bool pad = false);

}  // namespace testsupport
