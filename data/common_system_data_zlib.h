// The zlib holders and the packed file layout that the two script stores share.
//
// Both the common system data file and the pass register files are one header and one zlib
// stream:
//   0   4  magic: three letters and a NUL ("CSD", "PSR")
//   4   4  u32 0
//   8   4  u32 unpacked size U
//   12  4  u32 packed size P
//   16  P  zlib stream of the U-byte inner image, written at level 9
// Bytes after the packed stream are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/codec.h"
#include "foundation/ref.h"

namespace commonsystemdata {

// Holds one level-9 compressor for the length of one save.
class CZlibCompressor {
 public:
  CZlibCompressor() = default;
  virtual ~CZlibCompressor() = default;
  CZlibCompressor(const CZlibCompressor&) = delete;
  CZlibCompressor& operator=(const CZlibCompressor&) = delete;

  // Drops a held compressor and makes a new one; false when none can be made.
  bool Init();
  ICompressor* Get() const { return compressor_.get(); }

 private:
  common::Ref<ICompressor> compressor_;
};

// Holds one zlib decompressor for the length of one load.
class CZlibDecompressor {
 public:
  CZlibDecompressor() = default;
  virtual ~CZlibDecompressor() = default;
  CZlibDecompressor(const CZlibDecompressor&) = delete;
  CZlibDecompressor& operator=(const CZlibDecompressor&) = delete;

  // Drops a held decompressor and makes a new one; false when none can be made.
  bool Init();
  IDecompressor* Get() const { return decompressor_.get(); }

 private:
  common::Ref<IDecompressor> decompressor_;
};

constexpr size_t kStoreHeaderSize = 16;
// Compresses `inner` and lays out the whole file. False when no compressor can be made, the
// image is too large for the format or compression fails.
bool PackStoreFile(const char* magic, const std::vector<uint8_t>& inner,
                   std::vector<uint8_t>& file);

enum class StoreFileStatus {
  kUnpacked,        // `inner` holds the U bytes
  kNoBody,          // U or P is 0: nothing stored
  kNoDecompressor,  // the decompressor could not be made
  kBadHeader,       // wrong magic, a non-zero second field, or fewer than 16 bytes
  kBadBody,         // packed bytes past the end, an impossible size, or a stream that does not
                    // inflate to exactly U bytes
};

// Reads the header and inflates the body of a whole file image (`size` > 0).
StoreFileStatus UnpackStoreFile(const char* magic, const uint8_t* data, size_t size,
                                std::vector<uint8_t>& inner);

}  // namespace commonsystemdata
