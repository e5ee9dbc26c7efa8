// The GUI engine: the one object through which the program reaches the GUI layer of the parts
// engine. This header carries its array container, the form in which every GUI save reaches a
// script integer array: element 0 holds the uncompressed size in bytes, the elements from 1 on
// the zlib stream of the image, zero-padded to whole elements.
#pragma once

#include <cstdint>
#include <vector>

class IVMArray;

namespace partsengine {

class CGUIEngine {
 public:
  // The largest image DecompressFromArray accepts. Save data chooses element 0, so the output
  // size is checked before anything is allocated.
  static constexpr int64_t kMaxUncompressedSize = int64_t{64} * 1024 * 1024;
  // deflate never packs more than this many output bytes into one input byte (its longest match,
  // 258 bytes, costs at least two bits); a size above count x ratio cannot be the stream's.
  static constexpr int64_t kMaxInflateRatio = 1032;

  // An empty vector leaves the array as it is and succeeds; otherwise the array is resized to the
  // vector's length (false when it refuses) and the integers copied in order.
  static bool CopyIntsToArray(const std::vector<int32_t>& values, IVMArray* array);
  // An empty image leaves the array as it is and succeeds. False when the compressor or the array
  // refuses.
  static bool CompressToArray(const std::vector<uint8_t>& bytes, IVMArray* array);
  // False, with `bytes` unchanged, for an array of fewer than 2 elements, a size of 0 or less or
  // above the caps, or a stream that does not inflate to exactly that many bytes.
  static bool DecompressFromArray(std::vector<uint8_t>& bytes, IVMArray* array);
};

}  // namespace partsengine
