// A movie of flat pictures told apart by their luminance, for tests that play a movie in a part
// and compare what it shows with the picture of the moment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/vidra_writer.h"

namespace testsupport {

// `frames` pictures of width x height, picture i flat with luminance 40 + 40 i and chrominance
// (90, 160), one every frame_ms, a key picture every second one; the length covers them all. The
// pictures are coded at the size rounded up to 16. Luminance passes 255 from picture 6 on.
inline VidraFile MakeLumaStepMovie(int32_t width, int32_t height, int32_t frames,
                                   int32_t frame_ms) {
  const int32_t codedWidth = (width + 15) / 16 * 16, codedHeight = (height + 15) / 16 * 16;
  std::vector<YuvPicture> pictures;
  for (int32_t i = 0; i < frames; ++i) {
    YuvPicture p(codedWidth, codedHeight);
    std::fill(p.y.begin(), p.y.end(), uint8_t(40 + 40 * i));
    std::fill(p.cb.begin(), p.cb.end(), uint8_t(90));
    std::fill(p.cr.begin(), p.cr.end(), uint8_t(160));
    pictures.push_back(std::move(p));
  }
  VidraMovieOptions options;
  options.gop = 2;
  options.frame_ms = uint32_t(frame_ms);
  VidraFile file = EncodeMovie(pictures, width, height, options);
  file.length_ms = uint32_t(frames * frame_ms);
  return file;
}

// The colour that luminance y with chrominance (cb, cr) of a movie surface shows (limited-range
// BT.601), as 0xRRGGBB.
inline uint32_t MovieRgb(uint8_t y, uint8_t cb, uint8_t cr) {
  const double Y = y / 255.0, u = cb / 255.0, v = cr / 255.0;
  const double rgb[3] = {1.16364 * Y - 0.00275 * u + 1.59907 * v - 0.87971,
                         1.16364 * Y - 0.39128 * u - 0.81847 * v + 0.53433,
                         1.16364 * Y + 2.02626 * u + 0.00177 * v - 1.09726};
  uint32_t out = 0;
  for (double c : rgb) out = out << 8 | uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255));
  return out;
}

}  // namespace testsupport
