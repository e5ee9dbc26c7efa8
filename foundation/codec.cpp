// zlib codecs: one deflate call into a worst-case block, one inflate call into the caller's
// buffer. Each call builds its own stream, so the objects hold no state but the level.

#include "foundation/codec.h"

#include <zlib.h>

#include <new>

namespace sprock {

IMemory* CZlibCompressor::Compress(const uint8_t* source, uint32_t size) {
  // 2 * size + 1024 always holds the whole stream, so a single deflate call finishes; above
  // kMaxInputSize that figure no longer fits a block size and the call fails rather than wrap.
  if (size > kMaxInputSize) return nullptr;
  if (source == nullptr && size != 0) return nullptr;
  const int32_t capacity = int32_t(2u * size + 1024u);

  z_stream stream{};
  if (deflateInit2(&stream, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return nullptr;
  }
  common::CIMemory* block = new (std::nothrow) common::CIMemory;
  if (block == nullptr) {
    deflateEnd(&stream);
    return nullptr;
  }
  bool allocated = false;
  try {
    allocated = block->Alloc(capacity);
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) {
    block->Release();
    deflateEnd(&stream);
    return nullptr;
  }

  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = size;
  stream.next_out = block->GetData();
  stream.avail_out = block->GetSize();
  const int result = deflate(&stream, Z_FINISH);
  if (result != Z_STREAM_END) {
    // With the worst-case block, anything short of the stream end is a failure.
    block->Release();
    deflateEnd(&stream);
    return nullptr;
  }
  const bool resized = block->Resize(int32_t(stream.total_out));
  if (deflateEnd(&stream) != Z_OK || !resized) {
    block->Release();
    return nullptr;
  }
  return block;
}

namespace {

// Inflates in one call. True when the stream reached its end and fit the destination; the
// byte count goes to *produced.
bool InflateWhole(uint8_t* destination, uint32_t destination_size, const uint8_t* source,
                  uint32_t source_size, uint32_t* produced) {
  *produced = 0;
  if (source == nullptr || (destination == nullptr && destination_size != 0)) return false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  // zlib refuses a null output pointer even for zero bytes; an empty payload still has to be
  // read to its trailer.
  uint8_t spare = 0;
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = source_size;
  stream.next_out = destination != nullptr ? destination : &spare;
  stream.avail_out = destination_size;
  const int result = inflate(&stream, Z_FINISH);
  const uLong total_out = stream.total_out;
  if (inflateEnd(&stream) != Z_OK || result != Z_STREAM_END) return false;
  *produced = uint32_t(total_out);
  return true;
}

}  // namespace

bool CZlibDecompressor::Decompress(uint8_t* destination, uint32_t destination_size,
                                   const uint8_t* source, uint32_t source_size) {
  // A stream that ends before the destination is full would leave bytes the caller expects to
  // hold data undefined: that is a broken payload, not a success.
  uint32_t produced = 0;
  return InflateWhole(destination, destination_size, source, source_size, &produced) &&
         produced == destination_size;
}

bool CZlibDecompressor::Decompress(uint8_t* destination, uint32_t destination_size,
                                   const uint8_t* source, uint32_t source_size,
                                   uint32_t* produced) {
  uint32_t count = 0;
  const bool ok = InflateWhole(destination, destination_size, source, source_size, &count);
  if (produced != nullptr) *produced = count;
  return ok;
}

IInterface* CreateCodec(const InterfaceID& id) {
  if (IsEqualInterfaceID(id, IID_IDecompressor)) return new (std::nothrow) CZlibDecompressor;
  if (IsEqualInterfaceID(id, IID_ICompressor)) return new (std::nothrow) CZlibCompressor(-1);
  if (IsEqualInterfaceID(id, IID_ICompressorFastest)) {
    return new (std::nothrow) CZlibCompressor(1);
  }
  if (IsEqualInterfaceID(id, IID_ICompressorBest)) return new (std::nothrow) CZlibCompressor(9);
  if (IsEqualInterfaceID(id, IID_ICompressorStored)) return new (std::nothrow) CZlibCompressor(0);
  return nullptr;
}

IDecompressor* CreateDecompressor() {
  return new (std::nothrow) CZlibDecompressor;
}

}  // namespace sprock
