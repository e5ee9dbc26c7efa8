// The header of a movie file: version, picture size, the two quantiser matrices (natural
// row-major order), the length and the frame index (time -> file offset of a picture chunk).
#pragma once

#include <cstdint>
#include <map>

namespace vidra {

// Sides outside this range are refused when a file opens: a picture needs one whole macroblock,
// and the frame pool (30 frames of 3 bytes per pixel) stays bounded.
constexpr uint32_t kMinMovieSide = 16;
constexpr uint32_t kMaxMovieSide = 4096;

class CVidraHeader {
 public:
  virtual ~CVidraHeader() = default;

  // The offset of the first index entry at or after the time; the last entry's offset when every
  // entry is earlier; 0 for an empty index.
  uint32_t FindSeekOffset(uint32_t time_ms) const;

  uint32_t version = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t intra_matrix[64] = {};
  uint8_t non_intra_matrix[64] = {};
  uint32_t length_ms = 0;
  // When two entries share a time, the first one read stays.
  std::map<uint32_t, uint32_t> frame_index;
};

}  // namespace vidra
