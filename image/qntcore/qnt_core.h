// The steps of reading a QNT picture that need no surface, shared by the engine's reader and the
// ImageReader component: the header, inflating a plane's zlib stream, the colour plane's block
// order and the prediction filter. What each user writes the pixels into stays its own.
//
// Header, all fields signed 32-bit little-endian: "QNT" and one byte not read, the version (0, 1
// or 2), for versions 1 and 2 the header size (also where the colour stream starts; version 0
// has 48 bytes), then origin x, origin y, width, height, bits per pixel, one field not read, the
// packed colour size and the packed alpha size. The alpha stream follows the colour stream.
//
// The two readers differ in a few rules, chosen by HeaderRules:
//   kEngine: a file may have neither plane or only one (a size below 1 means absent), the depth
//     is checked by the caller when there is colour, and a header of versions 1 and 2 must at
//     least hold its own fields (44 bytes); a file needs only the bytes up to its last field.
//   kComponent: a file shorter than 48 bytes is refused, the depth must be 24, the colour plane
//     is always there (its stream is inflated whatever its size), and a header size below 0 is
//     refused.
// Both: both streams lie inside the data and the sides lie in 1 to kMaxSide with at most
// kMaxPixels pixels, checked in 64 bits before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qntcore {

// The largest side and the largest pixel count a picture may have.
constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 28;

struct Header {
  int32_t version = 0;
  int32_t headerSize = 0;  // where the colour stream starts
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t colourSize = 0;  // packed colour-stream size
  int32_t alphaSize = 0;   // packed alpha-stream size; below 1 means no alpha

  // The planes cover the picture with both sides rounded up to even numbers.
  int32_t Width2() const { return (width + 1) & ~1; }
  int32_t Height2() const { return (height + 1) & ~1; }
};

enum class HeaderRules { kEngine, kComponent };

enum class HeaderResult {
  kOk,
  kShort,        // fewer bytes than the header needs, or not "QNT"
  kBadVersion,   // a version other than 0, 1 or 2 (Header::version holds it)
  kBadDepth,     // kComponent: bits per pixel other than 24
  kBadLayout,    // a header size too small, or a stream outside the data
  kBadSize,      // a side or the pixel count outside the limits
};

HeaderResult ReadHeader(const uint8_t* data, size_t size, HeaderRules rules, Header* header);

// True when both sides lie in 1 to kMaxSide and the product is at most kMaxPixels.
bool SizeAllowed(int64_t width, int64_t height);

enum class InflateResult {
  kOk,
  kInitFailed,    // inflateInit failed
  kStreamFailed,  // inflate gave neither the end of the stream nor plain success
  kEndFailed,     // inflateEnd failed
};

// Inflates one zlib stream into the plane in one finishing step. A stream that ends short of the
// plane leaves the rest 0; bytes past the plane are never written. On kStreamFailed, *message
// (when given) is zlib's text for the fault, never null.
InflateResult InflatePlane(const uint8_t* stream, size_t streamBytes, uint8_t* plane,
                           size_t planeBytes, const char** message);

// The inflated colour plane is three channels in turn (blue, green, red), each walking the
// W2 x H2 picture in 2 x 2 blocks: (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1). This joins
// them into one picture of 3-byte pixels, W2 x 3 bytes a row.
void JoinBlocks(const uint8_t* blocks, uint8_t* pixels, int32_t width2, int32_t height2);

// Undoes the prediction in place, each byte of a pixel on its own, modulo 256: along row 0 from
// the left, down column 0 from above, elsewhere from (left + above) >> 1 of the 9-bit sum; the
// stored byte is always the one taken off.
void UnfilterPixels(uint8_t* pixels, int32_t width2, int32_t height2);
void UnfilterAlpha(uint8_t* alpha, int32_t width2, int32_t height2);

// The two steps above and the copy of the picture's rows in one pass, straight from the inflated
// colour plane (W2 x H2 blocks) into width x 3 bytes of each of the first height rows at
// row0 + y * pitch: the same pixels as JoinBlocks, UnfilterPixels and a row copy give, without
// the second buffer. The padding never predicts a visible pixel, so it is not rebuilt.
void UnfilterBlocksInto(const uint8_t* blocks, int32_t width, int32_t height, uint8_t* row0,
                        size_t pitch);
// The same for the alpha plane (W2 x H2 residuals, row by row) into width bytes of each row.
void UnfilterAlphaInto(const uint8_t* alpha, int32_t width, int32_t height, uint8_t* row0,
                       size_t pitch);

}  // namespace qntcore
