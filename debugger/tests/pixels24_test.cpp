// The 24-bit frame routines on small pictures with padded rows: fills and copies drawn as pixel
// maps, the byte order, empty sizes, and rectangles and blocks running past the picture's edges
// (left out, the padding and the bytes beyond the last row untouched).
#include "debugger/pixels24.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xvanalysis {
namespace {

constexpr int32_t kWidth = 5, kHeight = 3, kPitch = 16;  // one padding byte a row
constexpr uint8_t kBack = 0xEE, kPad = 0x5A;

// A picture plus one guard row after it.
struct Picture {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kPitch) * (kHeight + 1), kPad);
  Picture() {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth * 3; ++x) bytes[size_t(y * kPitch + x)] = kBack;
    }
  }
  PixelView24 View() { return {bytes.data(), kPitch, kWidth, kHeight}; }
  // One text row per picture row: '.' background, '#' the pixel (1, 2, 3), '?' anything else.
  std::string Map() const {
    std::string map;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t* p = &bytes[size_t(y * kPitch + x * 3)];
        if (p[0] == kBack && p[1] == kBack && p[2] == kBack)
          map += '.';
        else if (p[0] == 1 && p[1] == 2 && p[2] == 3)
          map += '#';
        else
          map += '?';
      }
      map += '|';
    }
    return map;
  }
  bool PaddingUntouched() const {
    for (int32_t y = 0; y <= kHeight; ++y) {
      for (int32_t x = (y == kHeight ? 0 : kWidth * 3); x < kPitch; ++x) {
        if (bytes[size_t(y * kPitch + x)] != kPad) return false;
      }
    }
    return true;
  }
};

TEST(Pixels24, FillRect) {
  struct Case {
    int32_t x, y, w, h;
    const char* map;
  } cases[] = {
      {1, 1, 2, 1, ".....|.##..|.....|"},
      {0, 0, 5, 3, "#####|#####|#####|"},
      {4, 2, 1, 1, ".....|.....|....#|"},
      {1, 1, 0, 2, ".....|.....|.....|"},             // no width
      {1, 1, 2, 0, ".....|.....|.....|"},             // no height
      {1, 1, -3, 2, ".....|.....|.....|"},            // negative width
      {3, 1, 9, 9, ".....|...##|...##|"},             // past the right and the bottom
      {-2, -1, 4, 2, "##...|.....|.....|"},           // past the left and the top
      {5, 0, 2, 3, ".....|.....|.....|"},             // wholly right of the picture
      {0, 3, 5, 1, ".....|.....|.....|"},             // wholly below it
      {2147483600, 0, 100, 1, ".....|.....|.....|"},  // sums that overflow 32 bits
  };
  for (const Case& c : cases) {
    Picture picture;
    FillRect24(picture.View(), c.x, c.y, c.w, c.h, 1, 2, 3);
    EXPECT_EQ(picture.Map(), c.map) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_TRUE(picture.PaddingUntouched()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST(Pixels24, FillWritesTheBytesInTheirOrder) {
  Picture picture;
  FillRect24(picture.View(), 2, 0, 1, 1, 0x10, 0x20, 0x30);
  EXPECT_EQ(picture.bytes[6], 0x10);
  EXPECT_EQ(picture.bytes[7], 0x20);
  EXPECT_EQ(picture.bytes[8], 0x30);
  EXPECT_EQ(picture.bytes[5], kBack);
  EXPECT_EQ(picture.bytes[9], kBack);
}

TEST(Pixels24, CopyBlockLandsAtTwoOne) {
  // Source: 3 x 2, pitch 10, every byte numbered.
  std::vector<uint8_t> source(20, 0);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(100 + i);
  PixelView24 from{source.data(), 10, 3, 2};
  struct Case {
    int32_t w, h;
    int32_t rows, columns;  // what lands
  } cases[] = {
      {2, 1, 1, 2}, {3, 2, 2, 3},  // the whole source; fits (columns 2 to 4, rows 1 and 2)
      {9, 9, 2, 3},                // larger than the source: only the source
      {0, 2, 0, 0}, {2, -1, 0, 0},
  };
  for (const Case& c : cases) {
    Picture picture;
    CopyBlock24(picture.View(), from, c.w, c.h);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool inside = y >= 1 && y < 1 + c.rows && x >= 2 && x < 2 + c.columns;
        for (int32_t b = 0; b < 3; ++b) {
          uint8_t want = inside ? source[size_t((y - 1) * 10 + (x - 2) * 3 + b)] : kBack;
          EXPECT_EQ(picture.bytes[size_t(y * kPitch + x * 3 + b)], want)
              << c.w << "x" << c.h << " at " << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(picture.PaddingUntouched()) << c.w << "x" << c.h;
  }
}

TEST(Pixels24, CopyBlockIntoASmallDestination) {
  // A 3 x 2 destination holds only one column and one row of a block at (2, 1).
  std::vector<uint8_t> destination(2 * 12, kPad);
  PixelView24 to{destination.data(), 12, 3, 2};
  std::vector<uint8_t> source(9 * 3, 7);
  PixelView24 from{source.data(), 9, 3, 3};
  CopyBlock24(to, from, 3, 3);
  for (size_t i = 0; i < destination.size(); ++i) {
    const bool landed = i >= 12 + 6 && i < 12 + 9;
    EXPECT_EQ(destination[i], landed ? 7 : kPad) << i;
  }
  // One too narrow for column 2 takes nothing.
  std::vector<uint8_t> narrow(3 * 6, kPad);
  CopyBlock24({narrow.data(), 6, 2, 3}, from, 3, 3);
  for (uint8_t b : narrow) EXPECT_EQ(b, kPad);
}

}  // namespace
}  // namespace xvanalysis
