// zlib compression behind two small interfaces, created by interface ID so that components and
// plug-ins reach compression without linking zlib themselves.
//
// The payload is a plain zlib stream (2-byte header, deflate data, Adler-32 trailer, 32 KiB
// window) and nothing else: every user stores the sizes in its own format and hands the exact
// uncompressed size to Decompress.
#pragma once

#include <cstdint>

#include "foundation/common.h"
#include "foundation/interface.h"

class ICompressor : public IInterface {
 public:
  // A new block (one reference) holding the zlib stream of [source, source + size), or null.
  virtual IMemory* Compress(const uint8_t* source, uint32_t size) = 0;
};

class IDecompressor : public IInterface {
 public:
  // Inflates a whole zlib stream into the destination. True only when the stream is complete
  // and fills exactly destination_size bytes.
  virtual bool Decompress(uint8_t* destination, uint32_t destination_size, const uint8_t* source,
                          uint32_t source_size) = 0;
  // For formats where the payload may be shorter than the buffer: true when the stream is
  // complete and fits; *produced receives the number of bytes written (0 on failure).
  virtual bool Decompress(uint8_t* destination, uint32_t destination_size, const uint8_t* source,
                          uint32_t source_size, uint32_t* produced) = 0;
};

// Deflate never packs more than about 1032 bytes into one. A stated unpacked size beyond
// packed bytes x this cannot be honest: readers refuse it before allocating its buffer.
constexpr int64_t kDeflateMostInflation = 1032;

inline bool DeflateCanGive(uint64_t packedBytes, uint64_t unpackedBytes) {
  return unpackedBytes <= packedBytes * uint64_t(kDeflateMostInflation);
}

constexpr InterfaceID IID_IDecompressor = MakeInterfaceID("EDC55CD4-613C-43B9-A515-EC5472F5690C");
// Compressors by level: zlib's default (-1), stored (0), fastest (1), best (9).
constexpr InterfaceID IID_ICompressor = MakeInterfaceID("F5AAE46B-53A2-40DF-B6DE-BAD5E407EA57");
constexpr InterfaceID IID_ICompressorStored =
    MakeInterfaceID("4365362D-691A-4819-BEEF-09AF1FF7EEC6");
constexpr InterfaceID IID_ICompressorFastest =
    MakeInterfaceID("E581A213-2231-48E6-890D-7C536605BE7C");
constexpr InterfaceID IID_ICompressorBest = MakeInterfaceID("06B99829-AC15-40B4-BB0A-A5A49846A261");

namespace sprock {

class CZlibCompressor : public common::RefCounted<ICompressor> {
 public:
  explicit CZlibCompressor(int32_t level) : level_(level) {}
  IMemory* Compress(const uint8_t* source, uint32_t size) override;
  int32_t level() const { return level_; }

  // The largest input Compress accepts: its worst-case block (2 * size + 1024) must fit an
  // IMemory size.
  static constexpr uint32_t kMaxInputSize = (0x7FFFFFFFu - 1024u) / 2u;

 private:
  int32_t level_;
};

class CZlibDecompressor : public common::RefCounted<IDecompressor> {
 public:
  bool Decompress(uint8_t* destination, uint32_t destination_size, const uint8_t* source,
                  uint32_t source_size) override;
  bool Decompress(uint8_t* destination, uint32_t destination_size, const uint8_t* source,
                  uint32_t source_size, uint32_t* produced) override;
};

// One of the codecs above by interface ID (one reference), or null for an unknown ID.
IInterface* CreateCodec(const InterfaceID& id);
IDecompressor* CreateDecompressor();

}  // namespace sprock
