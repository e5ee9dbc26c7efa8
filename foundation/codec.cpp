// zlib codecs: one deflate call into a buffer kept per thread, copied into a block of the
// stream's size; inflating into the caller's buffer piece by piece with the checksum kept here.
// Each call builds its own stream, so the objects hold no state but the level.

#include "foundation/codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/fast_memory.h"

namespace sprock {

namespace {

// Deflate's output goes into a buffer kept between calls on this thread and is copied into a
// block of its exact size: a fresh worst-case block for every call, cleared and mostly unused,
// cost more than the compression of a typical save. A buffer above kKeptDeflateBytes is given
// back after its call.
constexpr size_t kKeptDeflateBytes = size_t(16) << 20;
thread_local memory::CKeptBuffer t_deflateOut;

// The block holding `size` bytes from `data`, or null.
IMemory* BlockOf(const uint8_t* data, size_t size) {
  common::CIMemory* block = new (std::nothrow) common::CIMemory;
  if (block == nullptr) return nullptr;
  bool allocated = false;
  try {
    allocated = block->Alloc(int32_t(size));
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) {
    block->Release();
    return nullptr;
  }
  if (size != 0) std::memcpy(block->GetData(), data, size);
  return block;
}

}  // namespace

IMemory* CZlibCompressor::Compress(const uint8_t* source, uint32_t size) {
  // Inputs whose worst case (2 * size + 1024) would not fit a block size are refused rather
  // than wrapped; deflateBound, below that figure, is room enough for one deflate call to finish.
  if (size > kMaxInputSize) return nullptr;
  if (source == nullptr && size != 0) return nullptr;

  z_stream stream{};
  if (deflateInit2(&stream, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return nullptr;
  }
  const size_t capacity = size_t(deflateBound(&stream, size));
  uint8_t* const out = t_deflateOut.Get(capacity);
  if (out == nullptr) {
    deflateEnd(&stream);
    return nullptr;
  }
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = size;
  stream.next_out = out;
  stream.avail_out = uInt(capacity);
  const int result = deflate(&stream, Z_FINISH);
  const size_t produced = size_t(stream.total_out);
  // With room for the bound, anything short of the stream end is a failure.
  const bool ended = result == Z_STREAM_END;
  IMemory* block = deflateEnd(&stream) == Z_OK && ended ? BlockOf(out, produced) : nullptr;
  t_deflateOut.ReleaseAbove(kKeptDeflateBytes);
  return block;
}

namespace {

constexpr uint32_t kAdlerModulus = 65521;

// Adler-32 of [data, data + size) continued from adler, as the zlib trailer holds it. With
// SSE2 it takes 16 bytes a step: for a block of K 16-byte chunks the first sum grows by the
// byte total, the second by L times the first sum plus 16 x (sum over chunks of (K - k) x the
// chunk's total) less the sum over lanes of (lane x the lane's column sum).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  uint64_t a = adler & 0xFFFF;
  uint64_t b = adler >> 16;
#if defined(__SSE2__)
  // 128 chunks: a column sum of 16-bit lanes stays below 32768 for the signed multiply-add.
  constexpr size_t kChunksPerBlock = 128;
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowLanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i highLanes = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  while (size >= 16) {
    const size_t chunks = std::min(size / 16, kChunksPerBlock);
    __m128i total = zero;
    __m128i earlier = zero;  // the totals before each chunk, added up
    __m128i columnsLow = zero;
    __m128i columnsHigh = zero;
    for (size_t k = 0; k < chunks; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
      earlier = _mm_add_epi64(earlier, total);
      total = _mm_add_epi64(total, _mm_sad_epu8(v, zero));
      columnsLow = _mm_add_epi16(columnsLow, _mm_unpacklo_epi8(v, zero));
      columnsHigh = _mm_add_epi16(columnsHigh, _mm_unpackhi_epi8(v, zero));
    }
    const __m128i weighted =
        _mm_add_epi32(_mm_madd_epi16(columnsLow, lowLanes), _mm_madd_epi16(columnsHigh, highLanes));
    alignas(16) uint64_t totals[2], earliers[2];
    alignas(16) uint32_t weights[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(totals), total);
    _mm_store_si128(reinterpret_cast<__m128i*>(earliers), earlier);
    _mm_store_si128(reinterpret_cast<__m128i*>(weights), weighted);
    const uint64_t blockTotal = totals[0] + totals[1];
    const uint64_t blockEarlier = earliers[0] + earliers[1];
    const uint64_t lanes = uint64_t(weights[0]) + weights[1] + weights[2] + weights[3];
    b = (b + 16 * chunks * a + 16 * (blockEarlier + blockTotal) - lanes) % kAdlerModulus;
    a = (a + blockTotal) % kAdlerModulus;
    data += 16 * chunks;
    size -= 16 * chunks;
  }
#endif
  // 5552 bytes at most between reductions keep the sums within 32 bits, as zlib does.
  while (size > 0) {
    const size_t run = std::min<size_t>(size, 5552);
    for (size_t i = 0; i < run; ++i) {
      a += data[i];
      b += a;
    }
    a %= kAdlerModulus;
    b %= kAdlerModulus;
    data += run;
    size -= run;
  }
  return uint32_t(b << 16 | a);
}

// Output is inflated this much at a time, so that each piece is checksummed while it is still
// in the cache.
constexpr uint32_t kInflatePiece = 128 * 1024;

// Inflates a whole zlib stream. True when the stream reached its end, fit the destination and
// its Adler-32 trailer matches; the byte count goes to *produced. The two header bytes and the
// trailer are read here and the deflate data inflated raw, so that the checksum runs on each
// piece right after it is written rather than over the whole output afterwards.
bool InflateWhole(uint8_t* destination, uint32_t destination_size, const uint8_t* source,
                  uint32_t source_size, uint32_t* produced) {
  *produced = 0;
  if (source == nullptr || (destination == nullptr && destination_size != 0)) return false;
  // Header: deflate method, a window of at most 32 KiB, the check bits, no preset dictionary.
  if (source_size < 2) return false;
  const uint32_t cmf = source[0];
  const uint32_t flg = source[1];
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != Z_DEFLATED || (cmf >> 4) + 8 > 15 ||
      (flg & 0x20) != 0) {
    return false;
  }
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  // zlib refuses a null output pointer even for zero bytes; an empty payload still has to be
  // read to its trailer.
  uint8_t spare = 0;
  uint8_t* out = destination != nullptr ? destination : &spare;
  uint32_t left = destination_size;
  uint32_t adler = 1;
  stream.next_in = const_cast<Bytef*>(source + 2);
  stream.avail_in = source_size - 2;
  int result;
  for (;;) {
    const uint32_t piece = std::min(left, kInflatePiece);
    stream.next_out = out;
    stream.avail_out = piece;
    result = inflate(&stream, Z_NO_FLUSH);
    const uint32_t wrote = piece - stream.avail_out;
    adler = Adler32(adler, out, wrote);
    out += wrote;
    left -= wrote;
    // Z_BUF_ERROR: no progress, the input ran out or the output is full.
    if (result != Z_OK) break;
  }
  const uLong total_out = stream.total_out;
  bool ok = result == Z_STREAM_END && stream.avail_in >= 4;
  if (ok) {
    const uint8_t* t = stream.next_in;
    const uint32_t trailer =
        uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]);
    ok = trailer == adler;
  }
  if (inflateEnd(&stream) != Z_OK || !ok) return false;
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
