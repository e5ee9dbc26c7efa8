// The VM reads and writes its files whole: the script file is read into memory and parsed there,
// and saves are built in memory and written in one go, optionally packed into the VM's small
// compressed container ("GD"). This file holds the memory-file classes, the container, the
// holders of the zlib codec objects and the IMemory wrapper that hands a page's buffer to
// libraries.
//
// None of these classes shows a notice: every failure is a false (or null), and the caller
// reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/codec.h"
#include "foundation/common.h"
#include "foundation/fast_memory.h"
#include "foundation/fileimage.h"
#include "foundation/ref.h"

namespace brelvm {

// One growable byte buffer that is loaded from and saved to a file whole.
class CMemoryFile {
 public:
  CMemoryFile() = default;
  CMemoryFile(const CMemoryFile&) = delete;
  CMemoryFile& operator=(const CMemoryFile&) = delete;
  virtual ~CMemoryFile() = default;

  // Sizes the buffer to the file and reads it whole; false when the file cannot be opened or
  // read (the buffer is then empty).
  bool LoadFromFile(const std::string& path);
  // Writes the whole buffer (an empty file for an empty buffer). The file is written beside the
  // target and renamed over it, so a failed save never destroys an older file.
  bool SaveToFile(const std::string& path) const;

  bool Resize(uint32_t size) { return buffer_.Resize(size); }
  uint8_t* GetData() { return buffer_.GetData(); }
  const uint8_t* GetData() const { return buffer_.GetData(); }
  uint32_t GetSize() const { return buffer_.GetSize(); }
  memory::CFastMemory& GetBuffer() { return buffer_; }

 private:
  memory::CFastMemory buffer_;
};

// A read cursor over memory the caller keeps alive, with the read operations of the engine's
// binary encoding (u32, float, byte block, ReadFixedString: exactly n bytes, the text up to the
// first zero among them, false without moving when fewer than n remain). Every read fails
// without moving when the data ends first: unlike the plain file-image reader, a string read
// that finds no terminator also leaves the cursor where it was.
class CMemoryImageAnalyser : public fileimage::CFileImageAnalyser {
 public:
  using fileimage::CFileImageAnalyser::CFileImageAnalyser;

  // The text up to the next zero byte, which is consumed. Without a zero byte before the end:
  // false, cursor and output unchanged.
  bool ReadString(std::string& out);
};

// A byte buffer read from the front. Every read fails without moving when the data ends first.
class CReadFile {
 public:
  CReadFile() = default;
  CReadFile(const CReadFile&) = delete;
  CReadFile& operator=(const CReadFile&) = delete;
  virtual ~CReadFile() = default;

  // The whole file into the buffer, position 0.
  bool Load(const std::string& path);
  // A copy of the bytes, position 0; a size below 1 (or null data) gives an empty buffer.
  bool SetData(const void* data, int32_t size);

  bool ReadBytes(void* destination, uint32_t n);
  bool ReadU32(uint32_t& value);
  bool ReadString(std::string& out);

  uint32_t GetPosition() const { return position_; }
  uint32_t GetSize() const { return buffer_.GetSize(); }
  uint32_t GetRemaining() const {
    return position_ < buffer_.GetSize() ? buffer_.GetSize() - position_ : 0;
  }
  bool IsEnd() const { return position_ >= buffer_.GetSize(); }

  // For loaders that fill the buffer themselves (the compressed container); call Rewind after
  // changing it.
  memory::CFastMemory& GetBuffer() { return buffer_; }
  void Rewind() { position_ = 0; }

 private:
  memory::CFastMemory buffer_;
  uint32_t position_ = 0;
};

// A byte buffer written at the end. The buffer grows in large steps; the write position is the
// number of bytes written so far.
class CWriteFile {
 public:
  // Added to every growth of the buffer, so that a save built from many small writes reallocates
  // rarely.
  static constexpr uint32_t kGrowthBytes = 0x40000;

  CWriteFile() = default;
  CWriteFile(const CWriteFile&) = delete;
  CWriteFile& operator=(const CWriteFile&) = delete;
  virtual ~CWriteFile() = default;

  // False (nothing written) when the buffer cannot grow or the file would pass 4 GiB.
  bool WriteBytes(const void* data, uint32_t n);
  bool WriteU32(uint32_t value);
  // The elements only, each as a u32, no count.
  bool WriteIntVector(const std::vector<int32_t>& values);
  // Writes the bytes written so far (an empty file when there are none).
  bool SaveToFile(const std::string& path) const;

  const uint8_t* GetData() const { return file_.GetData(); }
  uint32_t GetSize() const { return position_; }
  uint32_t GetBufferSize() const { return file_.GetSize(); }

 private:
  CMemoryFile file_;
  uint32_t position_ = 0;
};

// Holds one zlib compressor and releases it when destroyed or replaced.
class CZlibCompressor {
 public:
  CZlibCompressor() = default;
  CZlibCompressor(const CZlibCompressor&) = delete;
  CZlibCompressor& operator=(const CZlibCompressor&) = delete;
  virtual ~CZlibCompressor() { Set(nullptr); }

  // A new compressor for the interface ID (e.g. IID_ICompressorFastest); false when none can be
  // made, in which case the holder is empty.
  bool Create(const InterfaceID& id);
  // Takes over the caller's reference.
  void Set(ICompressor* compressor);
  ICompressor* Get() const { return compressor_.get(); }

 private:
  common::Ref<ICompressor> compressor_;
};

// Holds one zlib decompressor and releases it when destroyed or replaced.
class CZlibDecompressor {
 public:
  CZlibDecompressor() = default;
  CZlibDecompressor(const CZlibDecompressor&) = delete;
  CZlibDecompressor& operator=(const CZlibDecompressor&) = delete;
  virtual ~CZlibDecompressor() { Set(nullptr); }

  bool Create();
  void Set(IDecompressor* decompressor);
  IDecompressor* Get() const { return decompressor_.get(); }

 private:
  common::Ref<IDecompressor> decompressor_;
};

// The VM's compressed container:
//
//   offset  size  field
//   0       2     "GD"
//   2       1     first format letter (1 in the VM's files)
//   3       1     second format letter (1 in the VM's files)
//   4       4     u32 size of the uncompressed data
//   8       rest  zlib stream of the data, compressed at level 1
class CMemoryFileCompress {
 public:
  static constexpr uint32_t kHeaderSize = 8;
  // No save of the VM comes near this; a larger stated size is a damaged or forged file and is
  // refused before anything is allocated.
  static constexpr uint32_t kMaxDataSize = 0x40000000;  // 1 GiB
  CMemoryFileCompress(uint8_t first_letter, uint8_t second_letter)
      : letters_{first_letter, second_letter} {}
  CMemoryFileCompress(const CMemoryFileCompress&) = delete;
  CMemoryFileCompress& operator=(const CMemoryFileCompress&) = delete;
  virtual ~CMemoryFileCompress() = default;

  // A new decompressor and a new level-1 compressor, replacing earlier ones; false when either
  // cannot be made.
  bool Init();

  // Compresses the data and writes the container (atomically: an older file survives a failure).
  bool Save(const std::string& path, const void* data, uint32_t size);
  bool Save(const std::string& path, const CWriteFile& file) {
    return Save(path, file.GetData(), file.GetSize());
  }

  // Reads a container and unpacks its data into `out`. Refused: a missing or unreadable file,
  // fewer than 8 bytes, other letters than "GD" and this instance's two, a stated size beyond
  // the bounds above, and a stream that is damaged or does not inflate to exactly the stated
  // size. A file refused for its header leaves `out` untouched; one refused while unpacking
  // leaves it empty.
  bool Load(const std::string& path, memory::CFastMemory& out);
  // The same for a container already in memory (what Load does after reading the file).
  bool Unpack(const uint8_t* file, uint32_t file_size, memory::CFastMemory& out);
  // The same into a read file, positioned at 0 (a refused header leaves it as it was).
  bool Load(const std::string& path, CReadFile& out);

  uint8_t GetFirstLetter() const { return letters_[0]; }
  uint8_t GetSecondLetter() const { return letters_[1]; }

 private:
  uint8_t letters_[2];
  CZlibDecompressor decompressor_;
  CZlibCompressor compressor_;
};

// IMemory over a page's byte buffer, handed to libraries. The page owns it: AddRef and Release
// only count and never delete.
class CRecycleMemoryWrapper : public IMemory {
 public:
  explicit CRecycleMemoryWrapper(memory::CFastMemory* buffer) : buffer_(buffer) {}
  CRecycleMemoryWrapper(const CRecycleMemoryWrapper&) = delete;
  CRecycleMemoryWrapper& operator=(const CRecycleMemoryWrapper&) = delete;

  int32_t AddRef() override { return ++refCount_; }
  // The count after the release, 0 when it is below 1.
  int32_t Release() override;
  // Empties the buffer, then sizes it; the new bytes are zero. False for a negative size.
  bool Alloc(int32_t size) override;
  // Keeps the contents; bytes added are zero. False for a negative size.
  bool Resize(int32_t size) override;
  // Size 0; returns the (now null) data pointer.
  uint8_t* Clear() override;
  uint32_t GetSize() override { return buffer_ ? buffer_->GetSize() : 0; }
  // Null when the buffer is empty.
  uint8_t* GetData() override;
  ~CRecycleMemoryWrapper() override = default;

  int32_t GetRefCount() const { return refCount_; }

 private:
  int32_t refCount_ = 1;
  memory::CFastMemory* buffer_;
};

}  // namespace brelvm
