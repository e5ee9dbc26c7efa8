// The font pack reader: header and index at opening, one glyph per request.
//
// File layout (little-endian):
//   0  "FNA" NUL
//   4  u32 version (0)
//   8  u32 not examined
//   12 u32 index size in bytes (>= 4)
//   16 the index: i32 font count, per font i32 size count, per size u32 size and i32 glyph
//      count, per glyph u16 width, u32 absolute offset, i32 compressed size
//   glyph data anywhere after, addressed by the index's offsets
#include "image/external_font_pack.h"

#include <climits>
#include <cstring>

#include "foundation/codec.h"

namespace textsurface {

namespace {

// The smallest bytes one entry of each level takes in the index: a font its size count, a size
// its size and glyph count, a glyph its width, offset and compressed size.
constexpr uint64_t kFontEntryBytes = 4;
constexpr uint64_t kSizeEntryBytes = 8;
constexpr uint64_t kGlyphEntryBytes = 10;

constexpr uint32_t kPackHeaderBytes = 16;

// Reads fields from the index, each one only when it lies inside.
class PackIndexCursor {
 public:
  PackIndexCursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  uint64_t left() const { return uint64_t(size_) - position_; }

  bool U16(uint16_t* out) {
    if (left() < 2) return false;
    const uint8_t* p = data_ + position_;
    *out = uint16_t(p[0] | p[1] << 8);
    position_ += 2;
    return true;
  }
  bool U32(uint32_t* out) {
    if (left() < 4) return false;
    const uint8_t* p = data_ + position_;
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    position_ += 4;
    return true;
  }
  bool I32(int32_t* out) {
    uint32_t bits = 0;
    if (!U32(&bits)) return false;
    *out = int32_t(bits);
    return true;
  }
  // A count that is >= 0 and whose entries, at their smallest, fit the bytes left: only then
  // may a container be sized from it.
  bool Count(int32_t* out, uint64_t entryBytes) {
    int32_t count = 0;
    if (!I32(&count) || count < 0) return false;
    if (uint64_t(count) * entryBytes > left()) return false;
    *out = count;
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t position_ = 0;
};

uint32_t PackLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

const CExternalCompressedFont* CExternalFontBySize::FindGlyph(int32_t code) const {
  const int32_t index = GetGlyphIndex(code);
  if (index < 0 || size_t(index) >= glyphs.size()) return nullptr;
  return &glyphs[size_t(index)];
}

CZlibDecompressor::CZlibDecompressor()
    : decompressor_(common::AdoptRef(sprock::CreateDecompressor())) {}

CZlibDecompressor::~CZlibDecompressor() = default;

bool CZlibDecompressor::Inflate(uint8_t* destination, uint32_t destinationSize,
                                const uint8_t* source, uint32_t sourceSize) {
  if (decompressor_ == nullptr) return false;
  return decompressor_->Decompress(destination, destinationSize, source, sourceSize);
}

// ---------------------------------------------------------------------------------------------

CExternalFontPack::~CExternalFontPack() {
  Close();
}

void CExternalFontPack::Close() {
  delete decompressor_;
  decompressor_ = nullptr;
  fonts_.clear();
  file_.Close();
}

bool CExternalFontPack::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  decompressor_ = new CZlibDecompressor();
  if (!decompressor_->IsValid()) return false;

  uint8_t header[kPackHeaderBytes];
  if (!file_.Read(header, kPackHeaderBytes)) return false;
  // The magic is read as a NUL-terminated string: "FNA" followed by NUL.
  if (std::memcmp(header, "FNA", 4) != 0) return false;
  if (PackLe32(header + 4) != 0) return false;
  const uint32_t indexSize = PackLe32(header + 12);
  if (indexSize < 4) return false;
  // The index must lie in the file before a buffer is sized from it.
  if (uint64_t(kPackHeaderBytes) + indexSize > file_.GetSize()) return false;

  std::vector<uint8_t> index(indexSize);
  if (!file_.Read(index.data(), indexSize)) return false;
  return ReadIndex(index.data(), indexSize);
}

bool CExternalFontPack::ReadIndex(const uint8_t* index, uint32_t indexSize) {
  PackIndexCursor cursor(index, indexSize);
  int32_t fontCount = 0;
  if (!cursor.Count(&fontCount, kFontEntryBytes)) return false;
  fonts_.reserve(size_t(fontCount));
  for (int32_t f = 0; f < fontCount; ++f) {
    CExternalFont& font = fonts_.emplace_back();
    int32_t sizeCount = 0;
    if (!cursor.Count(&sizeCount, kSizeEntryBytes)) return false;
    font.sizes.reserve(size_t(sizeCount));
    for (int32_t s = 0; s < sizeCount; ++s) {
      CExternalFontBySize& bySize = font.sizes.emplace_back();
      int32_t glyphCount = 0;
      if (!cursor.U32(&bySize.size) || !cursor.Count(&glyphCount, kGlyphEntryBytes)) return false;
      bySize.glyphs.reserve(size_t(glyphCount));
      for (int32_t g = 0; g < glyphCount; ++g) {
        uint16_t width = 0;
        uint32_t offset = 0;
        int32_t compressedSize = 0;
        // Counted above, so these cannot run out; checked all the same.
        if (!cursor.U16(&width) || !cursor.U32(&offset) || !cursor.I32(&compressedSize)) {
          return false;
        }
        bySize.glyphs.emplace_back(width, offset, compressedSize);
      }
    }
  }
  return true;
}

int32_t CExternalFontPack::GetNearestSize(int32_t font, int32_t wanted) const {
  if (font < 0 || size_t(font) >= fonts_.size()) return 0;
  const std::vector<CExternalFontBySize>& sizes = fonts_[size_t(font)].sizes;
  if (sizes.empty()) return 0;
  uint32_t nearest = sizes.back().size;
  for (const CExternalFontBySize& entry : sizes) {
    if (int64_t(entry.size) >= int64_t(wanted)) {
      nearest = entry.size;
      break;
    }
  }
  return nearest > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(nearest);
}

const CExternalCompressedFont* CExternalFontPack::FindRecord(int32_t font, int32_t size,
                                                             int32_t code) const {
  if (font < 0 || size_t(font) >= fonts_.size() || size < 0) return nullptr;
  for (const CExternalFontBySize& entry : fonts_[size_t(font)].sizes) {
    if (entry.size == uint32_t(size)) return entry.FindGlyph(code);
  }
  return nullptr;
}

bool CExternalFontPack::GetGlyphWidth(int32_t font, int32_t size, int32_t code,
                                      int32_t* width) const {
  const CExternalCompressedFont* record = FindRecord(font, size, code);
  if (record == nullptr) return false;
  *width = record->width;
  return true;
}

bool CExternalFontPack::GetGlyph(int32_t font, int32_t size, int32_t code, int32_t* width,
                                 std::vector<uint8_t>* bitmap) {
  if (!file_.IsOpen() || decompressor_ == nullptr) return false;
  const CExternalCompressedFont* record = FindRecord(font, size, code);
  if (record == nullptr) return false;

  const uint64_t fileSize = file_.GetSize();
  if (record->compressedSize < 1 || record->offset >= fileSize ||
      uint64_t(record->offset) + uint64_t(record->compressedSize) > fileSize) {
    return false;
  }
  const uint64_t bitmapBytes = uint64_t(GlyphRowBytes(record->width)) * uint64_t(size);
  // Deflate expands at most 1032 times, so a record asking more of its bytes cannot inflate
  // to its bitmap: refused before the bitmap is allocated.
  if (bitmapBytes > kMaxGlyphBitmapBytes ||
      bitmapBytes > uint64_t(record->compressedSize) * uint64_t(kDeflateMostInflation)) {
    return false;
  }

  std::vector<uint8_t> packed(static_cast<size_t>(record->compressedSize));
  if (!file_.Seek(record->offset) || !file_.Read(packed.data(), uint32_t(packed.size()))) {
    return false;
  }
  std::vector<uint8_t> inflated(static_cast<size_t>(bitmapBytes));
  // The stream must fill the bitmap exactly: shorter or longer data is damage.
  if (!decompressor_->Inflate(inflated.data(), uint32_t(bitmapBytes), packed.data(),
                              uint32_t(packed.size()))) {
    return false;
  }
  *width = record->width;
  *bitmap = std::move(inflated);
  return true;
}

// ---------------------------------------------------------------------------------------------

int32_t GetCharCode(std::string_view text) {
  if (text.size() == 1) return uint8_t(text[0]);
  if (text.size() == 2) return uint8_t(text[0]) * 256 + uint8_t(text[1]);
  return 0;
}

int32_t GetGlyphIndex(int32_t code) {
  if (code >= 0x20 && code <= 0x7E) return code - 0x20;
  if (code >= 0xA1 && code <= 0xDF) return code - 0x42;
  if (code < 0x100 || code > 0xFFFF) return -1;
  const int32_t lead = code >> 8;
  const int32_t trail = code & 0xFF;
  int32_t row = 0;
  if (lead >= 0x81 && lead <= 0x9F) {
    row = lead - 0x81;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    row = lead - 0xE0 + 31;
  } else {
    return -1;
  }
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
  return 158 + row * 188 + (trail - 0x40) - (trail >= 0x80 ? 1 : 0);
}

uint32_t GlyphRowBytes(int32_t width) {
  if (width <= 0) return 0;
  const uint32_t bytes = (uint32_t(width) + 7) / 8;
  return (bytes + 3) & ~3u;
}

bool ExpandGlyphBits(const uint8_t* bitmap, size_t bitmapSize, int32_t glyphWidth, int32_t rows,
                     uint8_t* destination, int32_t destinationPitch, int32_t destinationWidth) {
  if (glyphWidth < 0 || rows < 0 || destinationWidth < glyphWidth ||
      destinationPitch < destinationWidth) {
    return false;
  }
  const uint64_t rowBytes = GlyphRowBytes(glyphWidth);
  if (uint64_t(bitmapSize) != rowBytes * uint64_t(rows)) return false;
  if (rows == 0) return true;
  if (bitmap == nullptr || destination == nullptr) return false;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* bits = bitmap + uint64_t(r) * rowBytes;
    uint8_t* out = destination + int64_t(rows - 1 - r) * destinationPitch;
    for (int32_t x = 0; x < glyphWidth; ++x) {
      out[x] = (bits[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    }
    std::memset(out + glyphWidth, 0, size_t(destinationWidth - glyphWidth));
  }
  return true;
}

}  // namespace textsurface
