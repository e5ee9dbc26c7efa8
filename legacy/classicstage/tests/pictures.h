// Host pictures for the tests: QNT files of a colour function and an optional alpha function.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/qnt_writer.h"

namespace classicstagetest {

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

// width x height, colour (x, y) for every pixel; alpha (x, y) when given.
inline std::vector<uint8_t> QntPicture(int32_t width, int32_t height,
                                       const std::function<Bgr(int32_t, int32_t)>& colour,
                                       const std::function<uint8_t(int32_t, int32_t)>& alpha = {}) {
  testsupport::QntSamples samples;
  samples.width = width;
  samples.height = height;
  const int32_t w2 = (width + 1) & ~1, h2 = (height + 1) & ~1;
  for (int32_t y = 0; y < h2; ++y) {
    for (int32_t x = 0; x < w2; ++x) {
      const bool inside = x < width && y < height;
      const Bgr c = inside ? colour(x, y) : Bgr{0, 0, 0};
      samples.bgr.insert(samples.bgr.end(), {c.b, c.g, c.r});
      if (alpha) samples.alpha.push_back(inside ? alpha(x, y) : 0);
    }
  }
  return testsupport::QntFileOf({}, samples);
}

// A picture whose every pixel names its place: blue x, green y, red 7.
inline Bgr PlaceColour(int32_t x, int32_t y) {
  return {uint8_t(x), uint8_t(y), 7};
}

}  // namespace classicstagetest
