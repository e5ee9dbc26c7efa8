// QNT, the engine's own picture format: a 24-bit colour plane and an 8-bit alpha plane, each
// run through a prediction filter and packed as its own zlib stream; either may be absent.
// The reader decodes into a canvas surface; the writer lays down a version 2 file.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/surface.h"
#include "image/qntcore/qnt_core.h"

namespace imagereader {

// The fields of a QNT header. Every field is a signed 32-bit little-endian value.
struct QNTHeader {
  int32_t version = 0;
  int32_t headerSize = 0;  // where the colour plane starts
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t colourSize = 0;  // packed colour-plane size; below 1 means absent
  int32_t alphaSize = 0;   // packed alpha-plane size; below 1 means absent
};

// The largest side and the largest pixel count a picture may have; anything larger is taken for
// a damaged or hostile file before any memory is allocated.
constexpr int32_t kQNTMaxSide = qntcore::kMaxSide;
constexpr int64_t kQNTMaxPixels = qntcore::kMaxPixels;

class CDecodeQNT {
 public:
  // Reads and checks the header with the QNT core's engine rules: the version is 0, 1 or 2, the
  // header and both planes lie inside the data, and the sides are at least 1 and within the
  // limits above.
  static bool ReadHeader(const uint8_t* data, int32_t size, QNTHeader* header);

  // Decodes a whole file into a new surface made by the maker (count 1, owned by the caller)
  // and reports the picture's origin; null when the file is refused or damaged.
  static ISurface* Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size, int32_t* originX,
                          int32_t* originY);
};

// The reader's steps, over the W2 x H2 planes (sides rounded up to even numbers); they are the
// QNT core's (image/qntcore/), which the ImageReader component shares.
// Block-ordered channels (blue, green, red) to one picture of 3-byte pixels.
void JoinQNTBlocks(const uint8_t* blocks, uint8_t* pixels, int32_t width2, int32_t height2);
// Undoes the prediction filter in place, each channel on its own.
void UnfilterQNTPixels(uint8_t* pixels, int32_t width2, int32_t height2);
void UnfilterQNTAlpha(uint8_t* alpha, int32_t width2, int32_t height2);

}  // namespace imagereader

namespace encodecg {

// Writes a version 2 QNT file (header size 68, origin 0, 0) of a picture in B, G, R, A byte
// order, pitch bytes per row. The colour plane is written when hasPixel, the alpha plane when
// hasAlpha. False when a side is below 1 or too large, or compression fails.
bool WriteQNT(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height, bool hasPixel,
              bool hasAlpha, std::vector<uint8_t>* file);

// The writer's steps. Residuals of the W2 x H2 planes from the width x height picture; the
// residual of every padding sample is 0.
void FilterQNTPixels(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height,
                     uint8_t* residuals);
void FilterQNTAlpha(const uint8_t* bgra, int32_t pitch, int32_t width, int32_t height,
                    uint8_t* residuals);
// One picture of 3-byte pixels to three block-ordered channels.
void SplitQNTBlocks(const uint8_t* pixels, uint8_t* blocks, int32_t width2, int32_t height2);

}  // namespace encodecg
