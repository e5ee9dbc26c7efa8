// DCF difference pictures: a complete picture plus a map of 16 x 16 blocks that are taken
// unchanged from a base picture, which is fetched by name through the CG manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/codec.h"
#include "image/image_reader.h"

namespace cgmanager {

class CCGManager;

class CDCFDecoder {
 public:
  // The decompressor is borrowed for the decoder's life.
  explicit CDCFDecoder(IDecompressor* decompressor) : decompressor_(decompressor) {}

  // The picture (count 1, owned by the caller) or null. Nothing is reported.
  ICGSurface* Decode(CCGManager* manager, const uint8_t* data, int32_t size, IImageReader* reader);

  // The steps, over one chunk body each.
  bool ReadInfo(const uint8_t* body, int32_t size);
  bool ReadBlockFlags(const uint8_t* body, int32_t size);
  // Copies the flagged blocks of the base into the difference picture; false when the two do
  // not fit together or the block count is not the picture's.
  bool ApplyBaseBlocks(ISurface* picture, ISurface* base) const;

  const std::string& GetBaseName() const { return baseName_; }
  const std::vector<uint8_t>& GetBlockFlags() const { return flags_; }

 private:
  IDecompressor* decompressor_;
  std::string baseName_;
  std::vector<uint8_t> flags_;
};

// The base name as stored: each byte rotated right by the format's count for its length.
std::string ScrambleDCFName(const std::string& name);
std::string UnscrambleDCFName(const uint8_t* bytes, int32_t length);

}  // namespace cgmanager
