// The DCF decoder.
//
// Three chunks, each a 4-byte tag, a signed 32-bit little-endian size (at least 1) and the body:
//   "dcf "  version (1), three values not used, base name length L (at least 1), L name bytes
//   "dfdl"  unpacked length U (at least 1), then a zlib stream of U bytes: block count N (at
//           least 1) and N flag bytes, one per whole 16 x 16 block, row by row
//   "dcgd"  a complete picture file of any format the image reader decodes
#include "image/dcf.h"

#include <cstring>
#include <exception>
#include <memory>

#include "foundation/format_constants.h"
#include "image/cg_manager.h"

namespace cgmanager {

namespace {

constexpr int32_t kDCFBlockSide = 16;
// Deflate's largest ratio of output to input bytes: a block map cannot unpack to more.

int32_t DcfI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

uint8_t DcfRotation(int32_t length) {
  return formatconst::Get().dcfNameRotation[size_t(uint32_t(length) % 8)] & 7;
}

// The body of the chunk at *pos with that tag; advances past it.
bool DcfChunk(const uint8_t* data, int32_t size, int64_t* pos, const char* tag,
              const uint8_t** body, int32_t* bodySize) {
  if (*pos + 8 > size || std::memcmp(data + *pos, tag, 4) != 0) return false;
  const int32_t n = DcfI32(data + *pos + 4);
  if (n < 1 || *pos + 8 + n > size) return false;
  *body = data + *pos + 8;
  *bodySize = n;
  *pos += 8 + int64_t(n);
  return true;
}

}  // namespace

std::string ScrambleDCFName(const std::string& name) {
  const unsigned r = DcfRotation(int32_t(name.size()));
  std::string out = name;
  for (char& c : out) {
    const unsigned v = uint8_t(c);
    c = char(uint8_t((v >> r) | (v << (8 - r))));
  }
  return out;
}

std::string UnscrambleDCFName(const uint8_t* bytes, int32_t length) {
  const unsigned r = DcfRotation(length);
  std::string out(size_t(length), '\0');
  for (int32_t i = 0; i < length; ++i) {
    const unsigned v = bytes[i];
    out[size_t(i)] = char(uint8_t((v << r) | (v >> (8 - r))));
  }
  return out;
}

bool CDCFDecoder::ReadInfo(const uint8_t* body, int32_t size) {
  if (size < 20 || DcfI32(body) != 1) return false;
  const int32_t length = DcfI32(body + 16);
  if (length < 1 || 20 + int64_t(length) > size) return false;
  baseName_ = UnscrambleDCFName(body + 20, length);
  return true;
}

bool CDCFDecoder::ReadBlockFlags(const uint8_t* body, int32_t size) {
  if (decompressor_ == nullptr || size < 4) return false;
  const int32_t unpacked = DcfI32(body);
  // The map holds at least its count; a length the stream could never reach is damage.
  if (unpacked < 4 || unpacked > (int64_t(size) - 4 + 1) * kDeflateMostInflation) return false;
  std::vector<uint8_t> map;
  try {
    map.resize(size_t(unpacked));
  } catch (const std::exception&) {
    return false;
  }
  if (!decompressor_->Decompress(map.data(), uint32_t(unpacked), body + 4, uint32_t(size - 4))) {
    return false;
  }
  const int32_t count = DcfI32(map.data());
  // The N flags must lie inside the U unpacked bytes.
  if (count < 1 || 4 + int64_t(count) > unpacked) return false;
  flags_.assign(map.begin() + 4, map.begin() + 4 + count);
  return true;
}

bool CDCFDecoder::ApplyBaseBlocks(ISurface* picture, ISurface* base) const {
  const int32_t width = picture->GetWidth();
  const int32_t height = picture->GetHeight();
  if (width < kDCFBlockSide || height < kDCFBlockSide) return false;
  if (base->GetWidth() != width || base->GetHeight() != height ||
      base->HasPixel() != picture->HasPixel() || base->HasAlpha() != picture->HasAlpha() ||
      base->GetBitsPerPixel() != 32 || picture->GetBitsPerPixel() != 32) {
    return false;
  }
  const int32_t across = width / kDCFBlockSide;
  const int32_t down = height / kDCFBlockSide;
  if (int64_t(flags_.size()) != int64_t(across) * down) return false;
  const intptr_t toPitch = picture->GetPitch();
  const intptr_t fromPitch = base->GetPitch();
  uint8_t* const to = picture->GetPixelAddress(0, 0);
  const uint8_t* const from = base->GetPixelAddress(0, 0);
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx) {
      if (flags_[size_t(by * across + bx)] == 0) continue;
      const intptr_t x = intptr_t(bx) * kDCFBlockSide * 4;
      for (int32_t row = by * kDCFBlockSide; row < (by + 1) * kDCFBlockSide; ++row) {
        std::memcpy(to + row * toPitch + x, from + row * fromPitch + x, kDCFBlockSide * 4);
      }
    }
  }
  return true;
}

ICGSurface* CDCFDecoder::Decode(CCGManager* manager, const uint8_t* data, int32_t size,
                                IImageReader* reader) {
  if (manager == nullptr || reader == nullptr || data == nullptr) return nullptr;
  int64_t pos = 0;
  const uint8_t* body = nullptr;
  int32_t bodySize = 0;
  if (!DcfChunk(data, size, &pos, "dcf ", &body, &bodySize) || !ReadInfo(body, bodySize)) {
    return nullptr;
  }
  if (!DcfChunk(data, size, &pos, "dfdl", &body, &bodySize) || !ReadBlockFlags(body, bodySize)) {
    return nullptr;
  }
  if (!DcfChunk(data, size, &pos, "dcgd", &body, &bodySize)) return nullptr;
  auto picture = common::Ref<ICGSurface>::Adopt(reader->Decode(body, bodySize));
  if (picture == nullptr) return nullptr;
  // A base that is being built already (this picture itself, or a loop through other DCF
  // entries) would be fetched without end.
  if (manager->IsBeingBuilt(baseName_)) return nullptr;
  auto base = common::Ref<ISurface>::Adopt(manager->GetCG(baseName_.c_str()));
  if (base == nullptr || !ApplyBaseBlocks(picture.get(), base.get())) return nullptr;
  return picture.Detach();
}

}  // namespace cgmanager
