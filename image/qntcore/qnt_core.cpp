// The surface-free QNT steps.
#include "image/qntcore/qnt_core.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace qntcore {
namespace {

// Version 0 stores no header size. Its fields begin at offset 8 and end at 40, yet the colour
// stream starts at this fixed offset.
constexpr int32_t kVersion0HeaderSize = 48;
constexpr size_t kLeastComponentFile = 48;
// Versions 1 and 2: the fields end at offset 44.
constexpr int32_t kFieldsEnd = 44;
constexpr int32_t kBitsPerPixel = 24;

// Built from unsigned bytes, so a top byte of 0x80 or more is not shifted into a signed sign bit,
// and neither alignment nor the machine's byte order matters. FF FF FF FF reads as -1.
int32_t ReadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// Rebuilds samples in place from residuals; kStride bytes a pixel, each its own channel.
template <int kStride>
void Unfilter(uint8_t* plane, int32_t width2, int32_t height2) {
  const size_t rowBytes = size_t(width2) * kStride;
  // The first pixel is stored as it is. With one byte a pixel, stored 10, 3, 250 become 10, 7, 13,
  // since 7 - 250 wraps to 13.
  for (size_t i = kStride; i < rowBytes; ++i) plane[i] = uint8_t(plane[i - kStride] - plane[i]);
  for (int32_t y = 1; y < height2; ++y) {
    uint8_t* row = plane + size_t(y) * rowBytes;
    const uint8_t* up = row - rowBytes;
    // Column 0 has no left neighbour and must be rebuilt before the loop below, which starts from
    // it.
    for (int c = 0; c < kStride; ++c) row[c] = uint8_t(up[c] - row[c]);
    for (size_t i = kStride; i < rowBytes; ++i) {
      // Here row[i - kStride] is already a sample while row[i] is still a residual, so the walk
      // must go left to right. Left 255, above 254 and residual 4 give (509 >> 1) - 4 = 250.
      row[i] = uint8_t(((unsigned(row[i - kStride]) + unsigned(up[i])) >> 1) - row[i]);
    }
  }
}

}  // namespace

bool SizeAllowed(int64_t width, int64_t height) {
  // The side tests come first and stop the expression, so the product is formed only from sides up
  // to 16384 and cannot overflow.
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// Writes *header on kOk, and on kBadVersion with the version alone filled in; other results leave
// it untouched. The order of the checks decides which result a file with several faults gets.
HeaderResult ReadHeader(const uint8_t* data, size_t size, HeaderRules rules, Header* header) {
  const bool component = rules == HeaderRules::kComponent;
  // The engine's least size of 8 covers the magic and the version. The size test must precede
  // memcmp, which reads 3 bytes.
  if (data == nullptr || size < (component ? kLeastComponentFile : 8) ||
      std::memcmp(data, "QNT", 3) != 0) {
    return HeaderResult::kShort;
  }
  Header h;
  h.version = ReadI32(data + 4);
  size_t fields;
  if (h.version == 0) {
    h.headerSize = kVersion0HeaderSize;
    fields = 8;
  } else if (h.version == 1 || h.version == 2) {
    if (size < 12) return HeaderResult::kShort;
    h.headerSize = ReadI32(data + 8);
    fields = 12;
  } else {
    *header = h;
    return HeaderResult::kBadVersion;
  }
  // The last field read ends 32 bytes after the first one starts: at 40 for version 0, at 44 for
  // versions 1 and 2.
  if (fields + 32 > size) return HeaderResult::kShort;
  const uint8_t* f = data + fields;
  h.originX = ReadI32(f);
  h.originY = ReadI32(f + 4);
  h.width = ReadI32(f + 8);
  h.height = ReadI32(f + 12);
  h.bitsPerPixel = ReadI32(f + 16);
  h.colourSize = ReadI32(f + 24);
  h.alphaSize = ReadI32(f + 28);
  if (component && h.bitsPerPixel != kBitsPerPixel) return HeaderResult::kBadDepth;
  // The engine's header must hold its own fields, or the planes would overlap them; the
  // component's colour stream is always read, so its size must not be negative.
  if (component ? (h.headerSize < 0 || h.colourSize < 0) : h.headerSize < kFieldsEnd) {
    return HeaderResult::kBadLayout;
  }
  // Summed in 64 bits, as three 32-bit sizes near their maximum would overflow. A negative packed
  // size counts as 0 and so cannot pull the end back inside the data.
  const int64_t end = int64_t(h.headerSize) + (h.colourSize > 0 ? h.colourSize : 0) +
                      (h.alphaSize > 0 ? h.alphaSize : 0);
  if (end > int64_t(size)) return HeaderResult::kBadLayout;
  if (!SizeAllowed(h.width, h.height)) return HeaderResult::kBadSize;
  *header = h;
  return HeaderResult::kOk;
}

InflateResult InflatePlane(const uint8_t* stream, size_t streamBytes, uint8_t* plane,
                           size_t planeBytes, const char** message) {
  // Zeroing leaves the allocator hooks null, which makes zlib use its own, and gives inflateInit
  // the defined input fields it expects.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return InflateResult::kInitFailed;
  // zlib counts in 32 bits; the callers' planes and streams stay below 2^31 bytes.
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = streamBytes > UINT_MAX ? UINT_MAX : uInt(streamBytes);
  z.next_out = plane;
  z.avail_out = planeBytes > UINT_MAX ? UINT_MAX : uInt(planeBytes);
  // With Z_FINISH, zlib answers Z_BUF_ERROR if the input runs out or the plane fills before the
  // stream's end. A cut stream and one longer than the plane therefore both become kStreamFailed.
  const int result = inflate(&z, Z_FINISH);
  const size_t produced = size_t(z.total_out);
  InflateResult outcome = InflateResult::kOk;
  if (result != Z_STREAM_END && result != Z_OK) {
    if (message != nullptr) *message = z.msg != nullptr ? z.msg : zError(result);
    outcome = InflateResult::kStreamFailed;
  }
  // The stream is ended on every path once it has begun.
  if (inflateEnd(&z) != Z_OK && outcome == InflateResult::kOk) outcome = InflateResult::kEndFailed;
  // The rest is cleared only on success; after a failure the plane may be partly written.
  if (outcome == InflateResult::kOk && produced < planeBytes) {
    std::memset(plane + produced, 0, planeBytes - produced);
  }
  return outcome;
}

// Both sides must be even, since each step writes a whole 2 x 2 block. The blocks pointer is not
// reset between channels, so it reads width2 * height2 * 3 bytes in one run.
void JoinBlocks(const uint8_t* blocks, uint8_t* pixels, int32_t width2, int32_t height2) {
  const size_t rowBytes = size_t(width2) * 3;
  for (int c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < height2; y += 2) {
      uint8_t* row0 = pixels + size_t(y) * rowBytes + c;
      uint8_t* row1 = row0 + rowBytes;
      for (int32_t x = 0; x < width2; x += 2, blocks += 4) {
        // For a 4 x 2 picture, the second green block is bytes 12 to 15 and goes to row0[7],
        // row1[7], row0[10] and row1[10].
        row0[x * 3] = blocks[0];
        row1[x * 3] = blocks[1];
        row0[x * 3 + 3] = blocks[2];
        row1[x * 3 + 3] = blocks[3];
      }
    }
  }
}

void UnfilterPixels(uint8_t* pixels, int32_t width2, int32_t height2) {
  Unfilter<3>(pixels, width2, height2);
}

void UnfilterAlpha(uint8_t* alpha, int32_t width2, int32_t height2) {
  Unfilter<1>(alpha, width2, height2);
}

void UnfilterBlocksInto(const uint8_t* blocks, int32_t width, int32_t height, uint8_t* row0,
                        size_t pitch) {
  const size_t width2 = size_t((width + 1) & ~1);
  const size_t plane = width2 * size_t((height + 1) & ~1);
  for (int32_t y = 0; y < height; ++y) {
    // Picture row y is the upper or the lower sample of its row of blocks.
    const uint8_t* pb = blocks + size_t(y >> 1) * width2 * 2 + (y & 1);
    const uint8_t* pg = pb + plane;
    const uint8_t* pr = pg + plane;
    uint8_t* row = row0 + size_t(y) * pitch;
    // Residual of column x: block x / 2, sample (x % 2) * 2 of it.
    if (y == 0) {
      // These carry the pixel just rebuilt, the left neighbour of the next one.
      uint8_t b = pb[0], g = pg[0], r = pr[0];
      row[0] = b, row[1] = g, row[2] = r;
      for (int32_t x = 1; x < width; ++x) {
        const size_t at = size_t(x >> 1) * 4 + size_t(x & 1) * 2;
        b = uint8_t(b - pb[at]), g = uint8_t(g - pg[at]), r = uint8_t(r - pr[at]);
        uint8_t* p = row + size_t(x) * 3;
        p[0] = b, p[1] = g, p[2] = r;
      }
      continue;
    }
    // The prediction reads the finished row above from the destination itself, so rows must be
    // made from the top down and left unchanged until the next one is done.
    const uint8_t* up = row - pitch;
    uint8_t b = uint8_t(up[0] - pb[0]), g = uint8_t(up[1] - pg[0]), r = uint8_t(up[2] - pr[0]);
    row[0] = b, row[1] = g, row[2] = r;
    for (int32_t x = 1; x < width; ++x) {
      const size_t at = size_t(x >> 1) * 4 + size_t(x & 1) * 2;
      const uint8_t* u = up + size_t(x) * 3;
      b = uint8_t(((unsigned(b) + u[0]) >> 1) - pb[at]);
      g = uint8_t(((unsigned(g) + u[1]) >> 1) - pg[at]);
      r = uint8_t(((unsigned(r) + u[2]) >> 1) - pr[at]);
      uint8_t* p = row + size_t(x) * 3;
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
}

void UnfilterAlphaInto(const uint8_t* alpha, int32_t width, int32_t height, uint8_t* row0,
                       size_t pitch) {
  const size_t width2 = size_t((width + 1) & ~1);
  for (int32_t y = 0; y < height; ++y) {
    // Residual rows are width2 apart even when width is odd; the padding byte is stepped over.
    const uint8_t* s = alpha + size_t(y) * width2;
    uint8_t* row = row0 + size_t(y) * pitch;
    if (y == 0) {
      uint8_t a = row[0] = s[0];
      for (int32_t x = 1; x < width; ++x) row[x] = a = uint8_t(a - s[x]);
      continue;
    }
    const uint8_t* up = row - pitch;
    uint8_t a = row[0] = uint8_t(up[0] - s[0]);
    for (int32_t x = 1; x < width; ++x) {
      row[x] = a = uint8_t(((unsigned(a) + up[x]) >> 1) - s[x]);
    }
  }
}

}  // namespace qntcore
