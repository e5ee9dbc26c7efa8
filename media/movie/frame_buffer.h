// One decoded picture: signed 16-bit Y, Cb and Cr planes at the size brought up to whole
// macroblocks, unclamped, and the flag that marks the decoder's current reference picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vidra {

class CFrameBuffer {
 public:
  virtual ~CFrameBuffer() = default;

  // Sets the aligned size (multiples of 16) and zeroes the three planes.
  void Resize(int aligned_width, int aligned_height) {
    width = aligned_width;
    height = aligned_height;
    const size_t luma = size_t(aligned_width) * size_t(aligned_height);
    y_plane.assign(luma, 0);
    cb_plane.assign(luma / 4, 0);
    cr_plane.assign(luma / 4, 0);
  }
  bool HasSize(int aligned_width, int aligned_height) const {
    return width == aligned_width && height == aligned_height &&
           y_plane.size() == size_t(aligned_width) * size_t(aligned_height);
  }

  int width = 0;   // aligned
  int height = 0;  // aligned
  std::vector<int16_t> y_plane;
  std::vector<int16_t> cb_plane;  // width / 2 x height / 2
  std::vector<int16_t> cr_plane;
  // Written by the decoding thread, read by the player's pruning on the main thread.
  std::atomic<bool> reference{false};
};

}  // namespace vidra
