// In-memory files, the "GD" compressed container and the page-buffer IMemory wrapper.
#include "vm/memory_file.h"

#include <cstring>

#include "foundation/filesystem.h"

namespace brelvm {

namespace {

// Stores the least significant byte first whatever the host's byte order, so files read the same
// on every machine: 0x00040000 becomes 00 00 04 00. GetU32 is the exact reverse, and the two must
// change together.
void PutU32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened to uint32_t before its shift; a plain uint8_t would promote to signed
  // int, where a top byte of 0x80 or more shifted by 24 leaves the positive range. Reading byte by
  // byte also lets p be unaligned.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads a whole file into a buffer; the buffer is empty after a failure.
bool LoadWhole(const std::string& path, memory::CFastMemory& buffer) {
  // Emptied before the open, so that a missing file does not leave the previous file's bytes
  // behind.
  buffer.Resize(0);
  filesystem::CFile file;
  if (!file.Open(path)) return false;
  const uint32_t size = file.GetSize();
  if (!buffer.Resize(size)) return false;
  // A file of zero bytes counts as loaded: the read is skipped and the result is true with an
  // empty buffer.
  if (size > 0 && !file.Read(buffer.GetData(), size)) {
    buffer.Resize(0);
    return false;
  }
  return true;
}

bool SaveBytes(const std::string& path, const uint8_t* data, uint32_t size) {
  // The file writer takes a signed size; a larger block cannot be written in one piece.
  if (size > uint32_t(INT32_MAX)) return false;
  return filesystem::SaveFile(path, data, int32_t(size));
}

}  // namespace

// ---- CMemoryFile ----

bool CMemoryFile::LoadFromFile(const std::string& path) {
  return LoadWhole(path, buffer_);
}

bool CMemoryFile::SaveToFile(const std::string& path) const {
  return SaveBytes(path, buffer_.GetData(), buffer_.GetSize());
}

// ---- CMemoryImageAnalyser ----

bool CMemoryImageAnalyser::ReadString(std::string& out) {
  // Looked for first, so that a string without terminator does not move the cursor.
  if (std::memchr(GetPosition(), 0, GetRemaining()) == nullptr) return false;
  // A terminator is now known to lie within the remaining bytes, so the base reader stops inside
  // the data.
  return fileimage::CFileImageAnalyser::ReadString(out);
}

// ---- CReadFile ----

bool CReadFile::Load(const std::string& path) {
  // Reset before the load, so that a failed one leaves position 0 over an empty buffer and later
  // reads fail cleanly.
  position_ = 0;
  return LoadWhole(path, buffer_);
}

bool CReadFile::SetData(const void* data, int32_t size) {
  position_ = 0;
  if (size < 1 || data == nullptr) return buffer_.Resize(0);
  if (!buffer_.Resize(uint32_t(size))) {
    buffer_.Resize(0);
    return false;
  }
  // The source must not lie in this object's own buffer, which was resized just above.
  std::memcpy(buffer_.GetData(), data, size_t(size));
  return true;
}

bool CReadFile::ReadBytes(void* destination, uint32_t n) {
  // Compared with what remains instead of testing position_ + n, a sum that could wrap for a huge
  // n.
  if (n > GetRemaining()) return false;
  if (n == 0) return true;
  if (destination == nullptr) return false;
  std::memcpy(destination, buffer_.GetData() + position_, n);
  position_ += n;
  return true;
}

bool CReadFile::ReadU32(uint32_t& value) {
  if (GetRemaining() < 4) return false;
  value = GetU32(buffer_.GetData() + position_);
  position_ += 4;
  return true;
}

bool CReadFile::ReadString(std::string& out) {
  const uint32_t remaining = GetRemaining();
  if (remaining == 0) return false;
  const uint8_t* start = buffer_.GetData() + position_;
  // The search is bounded by the remaining bytes, since nothing guarantees a zero at the end of
  // the buffer.
  const void* zero = std::memchr(start, 0, remaining);
  if (zero == nullptr) return false;
  const uint32_t length = uint32_t(static_cast<const uint8_t*>(zero) - start);
  out.assign(reinterpret_cast<const char*>(start), length);
  // Steps over the text and its zero: with "ab" and its terminator at position 5, length is 2 and
  // the next read starts at 8.
  position_ += length + 1;
  return true;
}

// ---- CWriteFile ----

bool CWriteFile::WriteBytes(const void* data, uint32_t n) {
  if (n == 0) return true;
  if (data == nullptr) return false;
  // Summed in 64 bits: position 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits and pass
  // the limit check.
  const uint64_t end = uint64_t(position_) + n;
  if (end > 0xFFFFFFFFull) return false;
  if (end > file_.GetSize()) {
    // Grown by the write plus a large margin; near the 4 GiB limit the margin is cut so that the
    // write itself still fits.
    uint64_t grown = uint64_t(file_.GetSize()) + n + kGrowthBytes;
    if (grown > 0xFFFFFFFFull) grown = end;
    // A first write of 4 bytes sizes the buffer to 0x40004 while the position becomes 4, so the
    // following 0x40000 bytes need no further growth.
    if (!file_.Resize(uint32_t(grown))) return false;
  }
  std::memcpy(file_.GetData() + position_, data, n);
  // Moved last, so every failure above leaves the count of written bytes as it was.
  position_ = uint32_t(end);
  return true;
}

bool CWriteFile::WriteU32(uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  return WriteBytes(bytes, 4);
}

bool CWriteFile::WriteIntVector(const std::vector<int32_t>& values) {
  if (values.empty()) return true;
  // 0x3FFFFFFF elements take 0xFFFFFFFC bytes, the largest whole number of u32 values whose byte
  // count still fits in 32 bits.
  if (values.size() > 0x3FFFFFFFu) return false;
  std::vector<uint8_t> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) PutU32(&bytes[i * 4], uint32_t(values[i]));
  // Encoded in full first and written in one call, so that either all elements are appended or
  // none.
  return WriteBytes(bytes.data(), uint32_t(bytes.size()));
}

bool CWriteFile::SaveToFile(const std::string& path) const {
  // Passes position_ and not the buffer's size, which includes the growth margin; saving file_
  // directly would append those unused bytes.
  return SaveBytes(path, file_.GetData(), position_);
}

// ---- codec holders ----

bool CZlibCompressor::Create(const InterfaceID& id) {
  Set(nullptr);
  auto codec = common::Ref<IInterface>::Adopt(sprock::CreateCodec(id));
  // A null codec gives a null cast too. If the object lacks the interface, `codec` still owns it
  // and releases it on return.
  auto* compressor = dynamic_cast<ICompressor*>(codec.get());
  if (compressor == nullptr) return false;
  static_cast<void>(codec.Detach());  // the reference goes on with the compressor
  Set(compressor);
  return true;
}

void CZlibCompressor::Set(ICompressor* compressor) {
  // Adopting the pointer already held would release the reference the holder relies on, so that
  // case is skipped.
  if (compressor_ != compressor) compressor_ = common::Ref<ICompressor>::Adopt(compressor);
}

bool CZlibDecompressor::Create() {
  Set(nullptr);
  auto codec = common::Ref<IInterface>::Adopt(sprock::CreateCodec(IID_IDecompressor));
  auto* decompressor = dynamic_cast<IDecompressor*>(codec.get());
  if (decompressor == nullptr) return false;
  static_cast<void>(codec.Detach());  // the reference goes on with the decompressor
  Set(decompressor);
  return true;
}

void CZlibDecompressor::Set(IDecompressor* decompressor) {
  if (decompressor_ != decompressor) {
    decompressor_ = common::Ref<IDecompressor>::Adopt(decompressor);
  }
}

// ---- CMemoryFileCompress ----

bool CMemoryFileCompress::Init() {
  // Both results are taken before they are combined; a short-circuit would leave the compressor
  // unmade after a decompressor failure. Save needs just the compressor and Load just the
  // decompressor.
  const bool decompressor = decompressor_.Create();
  const bool compressor = compressor_.Create(IID_ICompressorFastest);
  return decompressor && compressor;
}

bool CMemoryFileCompress::Save(const std::string& path, const void* data, uint32_t size) {
  ICompressor* compressor = compressor_.Get();
  if (compressor == nullptr) return false;
  if (data == nullptr && size != 0) return false;
  // zlib wants a readable pointer even for no data.
  static const uint8_t kNoData = 0;
  const uint8_t* source = data != nullptr ? static_cast<const uint8_t*>(data) : &kNoData;
  const auto packed = common::AdoptRef(compressor->Compress(source, size));
  if (packed == nullptr) return false;

  const uint32_t packed_size = packed->GetSize();
  CMemoryFile file;
  // The sum is checked in 64 bits before the 32-bit one is used: a packed size of 0xFFFFFFFA plus
  // 8 would wrap to 2, and the header writes would run past the buffer.
  bool ok = uint64_t(packed_size) + kHeaderSize <= 0xFFFFFFFFull &&
            file.Resize(packed_size + kHeaderSize);
  if (ok) {
    uint8_t* p = file.GetData();
    p[0] = 'G';
    p[1] = 'D';
    p[2] = letters_[0];
    p[3] = letters_[1];
    // The size before packing, which Unpack uses to size its output.
    PutU32(p + 4, size);
    if (packed_size > 0) std::memcpy(p + kHeaderSize, packed->GetData(), packed_size);
  }
  return ok && file.SaveToFile(path);
}

bool CMemoryFileCompress::Load(const std::string& path, memory::CFastMemory& out) {
  // Tested before the disk is touched; Unpack repeats the test because it can be called directly.
  if (decompressor_.Get() == nullptr) return false;
  CMemoryFile file;
  if (!file.LoadFromFile(path)) return false;
  return Unpack(file.GetData(), file.GetSize(), out);
}

bool CMemoryFileCompress::Unpack(const uint8_t* file, uint32_t file_size,
                                 memory::CFastMemory& out) {
  IDecompressor* decompressor = decompressor_.Get();
  if (decompressor == nullptr) return false;
  // The length test must precede the subtraction below, which would wrap for a file shorter than
  // its header.
  if (file == nullptr || file_size < kHeaderSize) return false;
  const uint8_t* p = file;
  if (p[0] != 'G' || p[1] != 'D' || p[2] != letters_[0] || p[3] != letters_[1]) return false;
  const uint32_t size = GetU32(p + 4);
  const uint32_t packed_size = file_size - kHeaderSize;
  // A stated size that the stream could never produce is refused before the buffer is sized.
  if (size > kMaxDataSize || uint64_t(size) > uint64_t(packed_size) * uint64_t(kDeflateMostInflation)) {
    return false;
  }
  if (!out.Resize(size)) {
    out.Resize(0);
    return false;
  }
  // Exactly `size` bytes: a stream that ends early or runs on is damaged.
  if (!decompressor->Decompress(out.GetData(), size, p + kHeaderSize, packed_size)) {
    out.Resize(0);
    return false;
  }
  return true;
}

bool CMemoryFileCompress::Load(const std::string& path, CReadFile& out) {
  const bool ok = Load(path, out.GetBuffer());
  // A refused header leaves the read file as it was; new or emptied data is read from the start.
  if (ok || out.GetPosition() > out.GetSize()) out.Rewind();
  return ok;
}

// ---- CRecycleMemoryWrapper ----

int32_t CRecycleMemoryWrapper::Release() {
  --refCount_;
  return refCount_ < 1 ? 0 : refCount_;
}

bool CRecycleMemoryWrapper::Alloc(int32_t size) {
  if (size < 0 || buffer_ == nullptr) return false;
  // The old contents are dropped before the new size is tried, so unlike Resize, an Alloc that
  // fails at the sizing step does not keep them.
  buffer_->Resize(0);
  if (!buffer_->Resize(uint32_t(size))) return false;
  if (size > 0) std::memset(buffer_->GetData(), 0, size_t(size));
  return true;
}

bool CRecycleMemoryWrapper::Resize(int32_t size) {
  if (size < 0 || buffer_ == nullptr) return false;
  // Taken before the resize, since it marks where the new bytes begin: growing from 100 to 150
  // zeroes bytes 100 to 149, and shrinking fills nothing.
  const uint32_t old_size = buffer_->GetSize();
  if (!buffer_->Resize(uint32_t(size))) return false;
  if (uint32_t(size) > old_size) std::memset(buffer_->GetData() + old_size, 0, size - old_size);
  return true;
}

uint8_t* CRecycleMemoryWrapper::Clear() {
  if (buffer_ != nullptr) buffer_->Resize(0);
  return GetData();
}

uint8_t* CRecycleMemoryWrapper::GetData() {
  // Emptiness is decided by size, so callers get null whatever pointer the underlying buffer would
  // return at size 0.
  if (buffer_ == nullptr || buffer_->GetSize() == 0) return nullptr;
  return buffer_->GetData();
}

}  // namespace brelvm
