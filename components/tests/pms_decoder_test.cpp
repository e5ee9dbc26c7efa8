// ImageReader's PMS core: headers and both run-length streams laid down byte by byte from the
// format's tables, decoded into planes with guard bytes past each row's end; every command, each
// depth, and streams that lie (rows overrun, copies from above the first row, data cut short).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "components/imagereader/pms_decoder.h"

namespace {

using imagereaderdll::PlaneRows;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kSlack = 5;  // guard bytes after each row

// A plane of `height` rows of `rowBytes` bytes plus guard bytes.
struct Plane {
  Plane(int32_t width, int32_t height, size_t bytesPerValue)
      : rowBytes(size_t(width) * bytesPerValue),
        pitch(rowBytes + kSlack),
        bytes(pitch * size_t(height), kGuard) {}
  PlaneRows rows() { return {bytes.data(), pitch}; }
  Bytes Row(int32_t y) const {
    return Bytes(bytes.begin() + long(y * pitch), bytes.begin() + long(y * pitch + rowBytes));
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (i % pitch >= rowBytes && bytes[i] != kGuard) return false;
    return true;
  }
  size_t rowBytes, pitch;
  Bytes bytes;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Blue, green, red of the 5-6-5 values used below (widened by repeating the top bits).
const Bytes kBlue = {0xFF, 0x00, 0x00};   // 0x001F
const Bytes kRed = {0x00, 0x00, 0xFF};    // 0xF800
const Bytes kGreen = {0x00, 0xFF, 0x00};  // 0x07E0
const Bytes kGrey = {0x84, 0x82, 0x84};   // 0x8410
const Bytes kDark = {0x08, 0x08, 0x08};   // 0x0841

TEST(PmsDecoder, SixteenBitCommandsFromTheTable) {
  // 3 × 3: row 0 by the two literal forms and the packed run, row 1 by the diagonal copies, row 2
  // by the copy from two rows above.
  const Bytes stream = {
      0x1F, 0x00,                   // c < 0xF8: value c + 256 h
      0xF8, 0x00, 0xF8,             // 0xF8: a 16-bit value
      0xF9, 0x00, 0xE7, 0xE0,       // 0xF9, one pixel: H = E7, L = E0 -> 0xF91C
      0xFA,                         // (1, 0)
      0xFB,                         // (0, 0)
      0xF8, 0x10, 0x84,             // grey
      0xFE, 0x01,                   // three pixels from row 0
  };
  Plane plane(3, 3, 3);
  ASSERT_TRUE(imagereaderdll::DecodePms16Stream(stream.data(), stream.size(), 0, 3, 3,
                                                plane.rows()));
  const Bytes yellowish = {0xE7, 0x20, 0xFF};  // 0xF91C: b 28, g 8, r 31
  EXPECT_EQ(plane.Row(0), Concat({kBlue, kRed, yellowish}));
  EXPECT_EQ(plane.Row(1), Concat({kRed, kBlue, kGrey}));
  EXPECT_EQ(plane.Row(2), Concat({kBlue, kRed, yellowish}));
  EXPECT_TRUE(plane.GuardsIntact());
}

TEST(PmsDecoder, SixteenBitRunsAndPackedPixels) {
  struct Case {
    const char* name;
    int32_t width;
    Bytes stream;
    Bytes row;
  };
  const Case cases[] = {
      {"0xFC n = 0 writes A B A B", 4, {0xFC, 0x00, 0x1F, 0x00, 0x00, 0xF8},
       Concat({kBlue, kRed, kBlue, kRed})},
      {"0xFC n = 1 writes three pairs", 6, {0xFC, 0x01, 0xE0, 0x07, 0x41, 0x08},
       Concat({kGreen, kDark, kGreen, kDark, kGreen, kDark})},
      {"0xFD n = 0 writes three", 3, {0xFD, 0x00, 0x10, 0x84}, Concat({kGrey, kGrey, kGrey})},
      {"0xF9 n = 1: bits of H and of each L", 2, {0xF9, 0x01, 0xB3, 0xB5, 0x4A},
       // 0xB5AD and 0xAC4E
       {0x6B, 0xB6, 0xB5, 0x73, 0x8A, 0xAD}},
      {"mixed to the row's end", 5, {0xFD, 0x00, 0x1F, 0x00, 0x41, 0x08, 0xF8, 0xE0, 0x07},
       Concat({kBlue, kBlue, kBlue, kDark, kGreen})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane plane(c.width, 1, 3);
    ASSERT_TRUE(imagereaderdll::DecodePms16Stream(c.stream.data(), c.stream.size(), 0, c.width,
                                                  1, plane.rows()));
    EXPECT_EQ(plane.Row(0), c.row);
    EXPECT_TRUE(plane.GuardsIntact());
  }
}

TEST(PmsDecoder, EightBitCommandsFromTheTable) {
  // 4 × 4: literals and the skipped commands, a copy from the row above, a fill, a copy from two
  // rows above (odd width elsewhere below).
  const Bytes stream = {
      0x05, 0xF8, 0xFA, 0xF9, 0xFA, 0xFB, 0xF7, 0xF8, 0xFF,  // 05 FA F7 FF
      0xFF, 0x01,                                            // four from the row above
      0xFD, 0x00, 0x33,                                      // 33 four times
      0xFE, 0x00, 0x44,                                      // three from row 1, then 44
  };
  Plane plane(4, 4, 1);
  ASSERT_TRUE(
      imagereaderdll::DecodePms8Stream(stream.data(), stream.size(), 0, 4, 4, plane.rows()));
  EXPECT_EQ(plane.Row(0), (Bytes{0x05, 0xFA, 0xF7, 0xFF}));
  EXPECT_EQ(plane.Row(1), (Bytes{0x05, 0xFA, 0xF7, 0xFF}));
  EXPECT_EQ(plane.Row(2), (Bytes{0x33, 0x33, 0x33, 0x33}));
  EXPECT_EQ(plane.Row(3), (Bytes{0x05, 0xFA, 0xF7, 0x44}));
  EXPECT_TRUE(plane.GuardsIntact());

  // 0xFC n = 0 writes three pairs; an odd width takes a literal after it.
  const Bytes pairs = {0xFC, 0x00, 0x01, 0x02, 0x09, 0x08};
  Plane odd(7, 1, 1);
  ASSERT_TRUE(imagereaderdll::DecodePms8Stream(pairs.data(), pairs.size(), 0, 7, 1, odd.rows()));
  EXPECT_EQ(odd.Row(0), (Bytes{1, 2, 1, 2, 1, 2, 9}));
  EXPECT_TRUE(odd.GuardsIntact());
}

TEST(PmsDecoder, LyingStreamsFailWithoutTouchingAnythingOutside) {
  struct Case {
    const char* name;
    bool sixteen;
    int32_t width, height;
    Bytes stream;
  };
  const Case cases[] = {
      // rows overrun
      {"16: run past the row", true, 3, 1, {0xFD, 0x01, 0x00, 0x00}},
      {"16: pairs past the row", true, 3, 1, {0xFC, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"16: packed run past the row", true, 1, 1, {0xF9, 0x01, 0x00, 0x00, 0x00}},
      {"16: copy past the row", true, 2, 2, {0, 0, 0, 0, 0xFF, 0x01}},
      {"8: fill past the row", false, 3, 1, {0xFD, 0x00, 0x01}},
      {"8: pairs past the row", false, 5, 1, {0xFC, 0x00, 0x01, 0x02}},
      {"8: copy past the row", false, 2, 2, {1, 2, 0xFF, 0x00}},
      // copies from rows that are not there
      {"16: row above in row 0", true, 3, 1, {0xFF, 0x00}},
      {"16: two rows above in row 1", true, 2, 2, {0, 0, 0, 0, 0xFE, 0x00}},
      {"16: above right at the last pixel", true, 1, 2, {0, 0, 0xFA}},
      {"16: above left at the first pixel", true, 1, 2, {0, 0, 0xFB}},
      {"16: above right in row 0", true, 2, 1, {0xFA}},
      {"8: row above in row 0", false, 3, 1, {0xFF, 0x00}},
      {"8: two rows above in row 1", false, 3, 2, {1, 2, 3, 0xFE, 0x00}},
      // data cut inside a command or before the last row
      {"16: literal without its high byte", true, 1, 1, {0x00}},
      {"16: 0xF8 without its value", true, 1, 1, {0xF8, 0x00}},
      {"16: 0xF9 short of its low bytes", true, 2, 1, {0xF9, 0x01, 0x00, 0x00}},
      {"16: 0xF9 without H", true, 2, 1, {0xF9, 0x01}},
      {"16: 0xFC without B", true, 4, 1, {0xFC, 0x00, 0x00, 0x00, 0x00}},
      {"16: 0xFD without its value", true, 3, 1, {0xFD, 0x00, 0x00}},
      {"16: 0xFF without n", true, 2, 2, {0, 0, 0, 0, 0xFF}},
      {"16: rows missing", true, 1, 2, {0, 0}},
      {"8: 0xF8 without its value", false, 1, 1, {0xF8}},
      {"8: 0xFC without B", false, 6, 1, {0xFC, 0x00, 0x01}},
      {"8: 0xFD without its value", false, 4, 1, {0xFD, 0x00}},
      {"8: 0xFE without n", false, 1, 3, {1, 2, 0xFE}},
      {"8: only skipped commands", false, 1, 1, {0xF9, 0xFA, 0xFB}},
      {"8: empty", false, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane plane(c.width, c.height, c.sixteen ? 3 : 1);
    // The stream sits at the end of a buffer of its own length, so ASan sees any read past it.
    const Bytes data = c.stream;
    const bool ok = c.sixteen ? imagereaderdll::DecodePms16Stream(data.data(), data.size(), 0,
                                                                  c.width, c.height, plane.rows())
                              : imagereaderdll::DecodePms8Stream(data.data(), data.size(), 0,
                                                                 c.width, c.height, plane.rows());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(plane.GuardsIntact());
  }
}

// A 40-byte header with the fields at their offsets.
Bytes Header(uint8_t bits, int32_t ox, int32_t oy, int32_t w, int32_t h, uint32_t pixels,
             uint32_t alpha) {
  Bytes out(40, 0);
  out[0] = 'P';
  out[1] = 'M';
  out[6] = bits;
  out[8] = 0x5A;
  out[10] = 0x34;
  out[11] = 0x12;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(16, uint32_t(ox));
  put(20, uint32_t(oy));
  put(24, uint32_t(w));
  put(28, uint32_t(h));
  put(32, pixels);
  put(36, alpha);
  return out;
}

TEST(PmsDecoder, HeaderFieldsAndTheirBounds) {
  Bytes file = Header(16, -5, 7, 3, 2, 40, 44);
  file.resize(48, 0);
  imagereaderdll::PmsHeader h;
  ASSERT_TRUE(imagereaderdll::ReadPmsHeader(file.data(), file.size(), &h));
  EXPECT_EQ(h.bitsPerPixel, 16);
  EXPECT_EQ(h.field8, 0x5A);
  EXPECT_EQ(h.field10, 0x1234);
  EXPECT_EQ(h.originX, -5);
  EXPECT_EQ(h.originY, 7);
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.pixelOffset, 40u);
  EXPECT_EQ(h.alphaOffset, 44u);
  EXPECT_TRUE(h.HasAlpha());

  struct Case {
    const char* name;
    Bytes file;
    bool ok;
    bool alpha;
  };
  // The header, cut or padded with zero bytes to `size`.
  auto padded = [](Bytes b, size_t size) {
    b.resize(size, 0);
    return b;
  };
  const Case cases[] = {
      {"16 bits, alpha offset 0: no alpha", padded(Header(16, 0, 0, 1, 1, 40, 0), 42), true, false},
      {"8 bits ignore the second offset", padded(Header(8, 0, 0, 1, 1, 40, 999), 41), true, false},
      {"largest sides", padded(Header(8, 0, 0, 16384, 16384, 40, 0), 41), true, false},
      {"39 bytes", padded(Header(8, 0, 0, 1, 1, 38, 0), 39), false, false},
      {"24 bits", padded(Header(24, 0, 0, 1, 1, 40, 0), 41), false, false},
      {"width 0", padded(Header(8, 0, 0, 0, 1, 40, 0), 41), false, false},
      {"negative height", padded(Header(8, 0, 0, 1, -1, 40, 0), 41), false, false},
      {"side past 16384", padded(Header(8, 0, 0, 16385, 1, 40, 0), 41), false, false},
      {"huge sides whose product wraps", padded(Header(8, 0, 0, 65536, 65536, 40, 0), 41), false,
       false},
      {"pixel stream past the file", padded(Header(8, 0, 0, 1, 1, 41, 0), 41), false, false},
      {"alpha stream past the file", padded(Header(16, 0, 0, 1, 1, 40, 42), 42), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imagereaderdll::PmsHeader got;
    EXPECT_EQ(imagereaderdll::ReadPmsHeader(c.file.data(), c.file.size(), &got), c.ok);
    if (c.ok) {
      EXPECT_EQ(got.HasAlpha(), c.alpha);
    }
  }
  EXPECT_FALSE(imagereaderdll::ReadPmsHeader(nullptr, 100, &h));
}

TEST(PmsDecoder, AWholeSixteenBitFileWithAlphaStream) {
  // Header, a 2 × 2 pixel stream, then the alpha stream with the 8-bit rules.
  Bytes file = Header(16, 0, 0, 2, 2, 40, 0);
  const Bytes good = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0x00};
  const Bytes alpha = {0x10, 0xF8, 0xFF, 0xF8, 0x00, 0xFA, 0x09};  // 0xFA: skipped
  file.insert(file.end(), good.begin(), good.end());
  const uint32_t alphaAt = uint32_t(file.size());
  file.insert(file.end(), alpha.begin(), alpha.end());
  for (int i = 0; i < 4; ++i) file[36 + size_t(i)] = uint8_t(alphaAt >> (8 * i));
  imagereaderdll::PmsHeader h;
  ASSERT_TRUE(imagereaderdll::ReadPmsHeader(file.data(), file.size(), &h));
  ASSERT_TRUE(h.HasAlpha());
  Plane colour(2, 2, 3), mask(2, 2, 1);
  ASSERT_TRUE(imagereaderdll::DecodePms16Stream(file.data(), file.size(), h.pixelOffset, 2, 2,
                                                colour.rows()));
  ASSERT_TRUE(imagereaderdll::DecodePms8Stream(file.data(), file.size(), h.alphaOffset, 2, 2,
                                               mask.rows()));
  EXPECT_EQ(colour.Row(0), Concat({kBlue, kRed}));
  EXPECT_EQ(colour.Row(1), Concat({kBlue, kRed}));
  EXPECT_EQ(mask.Row(0), (Bytes{0x10, 0xFF}));
  EXPECT_EQ(mask.Row(1), (Bytes{0x00, 0x09}));
  EXPECT_TRUE(colour.GuardsIntact());
  EXPECT_TRUE(mask.GuardsIntact());
}

}  // namespace
