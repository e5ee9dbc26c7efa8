// The zlib holders and the packed file layout shared by the script stores.
#include "data/common_system_data_zlib.h"

#include <cstring>
#include <string>

#include "foundation/common.h"
#include "foundation/fileimage.h"

namespace commonsystemdata {

// Wraps a store's inner image in a header and a zlib stream, and takes it out again. PackStoreFile
// and UnpackStoreFile each make their own holder and must see Init succeed before using Get, which
// is null until then. Both hand over their output only at the end, so a failure leaves the
// caller's vector as it was.
bool CZlibCompressor::Init() {
  compressor_.reset();
  compressor_ =
      common::AdoptRef(static_cast<ICompressor*>(sprock::CreateCodec(IID_ICompressorBest)));
  return compressor_ != nullptr;
}

bool CZlibDecompressor::Init() {
  decompressor_.reset();
  decompressor_ = common::AdoptRef(sprock::CreateDecompressor());
  return decompressor_ != nullptr;
}

bool PackStoreFile(const char* magic, const std::vector<uint8_t>& inner,
                   std::vector<uint8_t>& file) {
  if (inner.size() > sprock::CZlibCompressor::kMaxInputSize) return false;
  CZlibCompressor compressor;
  if (!compressor.Init()) return false;
  auto packed = common::AdoptRef(compressor.Get()->Compress(inner.data(), uint32_t(inner.size())));
  if (packed == nullptr) return false;
  fileimage::CFileImageMaker maker;
  maker.WriteString(magic);
  maker.WriteUInt(0);
  maker.WriteUInt(uint32_t(inner.size()));
  maker.WriteUInt(packed->GetSize());
  maker.WriteBytes(packed->GetData(), int32_t(packed->GetSize()));
  file = maker.GetBytes();
  return true;
}

StoreFileStatus UnpackStoreFile(const char* magic, const uint8_t* data, size_t size,
                                std::vector<uint8_t>& inner) {
  CZlibDecompressor decompressor;
  if (!decompressor.Init()) return StoreFileStatus::kNoDecompressor;
  fileimage::CFileImageAnalyser reader(data, size);
  std::string tag;
  uint32_t zero = 0, unpacked = 0, packed = 0;
  // The reads run in file order and stop at the first failure, so each field is taken only after
  // the one before it.
  if (!reader.ReadString(tag) || tag != magic || !reader.ReadUInt(zero) || zero != 0 ||
      !reader.ReadUInt(unpacked) || !reader.ReadUInt(packed)) {
    return StoreFileStatus::kBadHeader;
  }
  if (unpacked == 0 || packed == 0) return StoreFileStatus::kNoBody;
  if (packed > reader.GetRemaining()) return StoreFileStatus::kBadBody;
  // Checked before the buffer is allocated, so a damaged size field cannot ask for far more memory
  // than the packed bytes could fill. With P = 10, U may be at most 10 times
  // kDeflateMostInflation; the product is taken in 64 bits so that it cannot wrap.
  if (uint64_t(unpacked) > uint64_t(packed) * uint64_t(kDeflateMostInflation)) return StoreFileStatus::kBadBody;
  std::vector<uint8_t> buffer(unpacked);
  if (!decompressor.Get()->Decompress(buffer.data(), unpacked, reader.GetPosition(), packed)) {
    return StoreFileStatus::kBadBody;
  }
  inner.swap(buffer);
  return StoreFileStatus::kUnpacked;
}

}  // namespace commonsystemdata
