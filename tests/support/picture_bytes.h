// BMP and TGA files laid down field by field from the formats' tables, for reader tests. Every
// field a reader might (wrongly) look at can be set, and the pixel bytes are given as stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/le_bytes.h"

namespace testsupport {

struct BmpDesc {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t depth = 24;
  uint32_t coloursUsed = 0;
  // Bytes written between the 40-byte information header and the colour table (a larger
  // information header); the data offset field counts them.
  uint32_t extraInfoBytes = 0;
  // Colour-table entries actually written (4 bytes each).
  uint32_t tableEntries = 0;
  // The rows as stored: bottom row first, each padded to a multiple of 4.
  std::vector<uint8_t> pixels;
};

// File header (14 bytes) "BM", file size, two reserved words, data offset; information header
// (40 bytes) size, width, height, planes 1, depth, compression 0, image size, two resolutions,
// colours used, colours important; the extra bytes; the colour table; the pixel rows.
inline std::vector<uint8_t> BmpFile(const BmpDesc& d) {
  const uint32_t offset = 54 + d.extraInfoBytes + 4 * d.tableEntries;
  LeBytes b;
  b.Chars("BM").U32(uint32_t(offset + d.pixels.size())).U16(0).U16(0).U32(offset);
  b.U32(40 + d.extraInfoBytes).I32(d.width).I32(d.height).U16(1).U16(d.depth).U32(0);
  b.U32(uint32_t(d.pixels.size())).I32(2835).I32(2835).U32(d.coloursUsed).U32(0);
  b.bytes.resize(b.bytes.size() + d.extraInfoBytes, 0xA5);
  // A colour table whose entries a reader must not use.
  for (uint32_t i = 0; i < d.tableEntries; ++i) b.U32(0x00102030u + i);
  b.Raw(d.pixels);
  return b.bytes;
}

struct TgaDesc {
  uint8_t idLength = 0;  // that many 0x77 bytes follow the header (a reader reads from 18)
  uint8_t type = 2;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  // Pixel bytes or packets, as stored.
  std::vector<uint8_t> data;
  // The version 2 footer: "TRUEVISION-XFILE." and a NUL after two offset words.
  bool footer = true;
};

// Header: ID length, colour-map type (always 0 here), image type, colour-map fields (5 zero bytes),
// x origin, y origin, width, height (u16 each), pixel depth, image descriptor; then the data and
// the footer.
inline std::vector<uint8_t> TgaFile(const TgaDesc& d) {
  LeBytes b;
  b.bytes = {d.idLength, 0, d.type, 0, 0, 0, 0, 0};
  b.U16(0).U16(0).U16(uint16_t(d.width)).U16(uint16_t(d.height));
  b.bytes.push_back(d.depth);
  b.bytes.push_back(d.descriptor);
  b.bytes.resize(b.bytes.size() + d.idLength, 0x77);
  b.Raw(d.data);
  if (d.footer) b.U32(0).U32(0).Text("TRUEVISION-XFILE.");
  return b.bytes;
}

}  // namespace testsupport
