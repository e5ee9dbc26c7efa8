// QNT picture files laid down field by field for reader tests, with every header field under
// the test's control. The planes are filtered, blocked and packed here from the format's own
// description, independently of the engine's writer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

// A picture to store. Samples cover the padded W2 x H2 area (both sides rounded up to even
// numbers), so tests can put values in the padding that a reader must drop.
struct QntSamples {
  int32_t width = 0;
  int32_t height = 0;
  // W2 x H2 pixels of blue, green, red; empty for no colour plane.
  std::vector<uint8_t> bgr;
  // W2 x H2 alpha samples; empty for no alpha plane.
  std::vector<uint8_t> alpha;
};

struct QntFields {
  int32_t version = 2;
  uint8_t fourthByte = 0;
  // Versions 1 and 2 only; bytes past the fields up to this size (when it is at most 4096)
  // are filled with 0xEE.
  int32_t headerSize = 68;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 24;
  int32_t reserved = 1;
  // The packed sizes written into the header; by default the true lengths of the streams.
  std::optional<int32_t> colourSize;
  std::optional<int32_t> alphaSize;
};

// Inflated plane contents (filter residuals) of a picture: colour in three block-ordered
// channels, alpha row by row. Empty when the picture has no such plane.
std::vector<uint8_t> QntColourResiduals(const QntSamples& picture);
std::vector<uint8_t> QntAlphaResiduals(const QntSamples& picture);

// Header (48 bytes for version 0, fields.headerSize otherwise), then the packed colour stream,
// then the packed alpha stream.
std::vector<uint8_t> QntFile(const QntFields& fields, const std::vector<uint8_t>& packedColour,
                             const std::vector<uint8_t>& packedAlpha);

// The usual case: width, height and both packed sizes taken from the picture.
std::vector<uint8_t> QntFileOf(QntFields fields, const QntSamples& picture);

}  // namespace testsupport
