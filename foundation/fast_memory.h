// Growable buffers for the VM's hottest data: CFastIntVector (32-bit slots: the value stack and
// heap pages' slot arrays) and CFastMemory (bytes: code, loaded files, save images). They use the
// raw heap calls (no construction, no clearing, no exceptions) and grow additively: new capacity =
// old capacity + requested count, so from empty the first request allocates exactly what it asks
// and every later growth at least doubles. Shrinking only lowers the count and never frees.
// CKeptBuffer is the scratch block a decoder or compressor keeps between calls on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace memory {

class CFastIntVector {
 public:
  CFastIntVector() = default;
  // Count and capacity both become the source's count; its slots are copied.
  CFastIntVector(const CFastIntVector& other);
  CFastIntVector& operator=(const CFastIntVector&) = delete;
  virtual ~CFastIntVector();

  // Slots beyond those written hold undefined values. Stops the program when the heap cannot
  // supply the block or the capacity would pass 2^32 - 1 slots.
  void Resize(uint32_t count);
  void PushBack(uint32_t value);

  uint32_t* GetData() { return data_; }
  const uint32_t* GetData() const { return data_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t& operator[](uint32_t index) { return data_[index]; }
  const uint32_t& operator[](uint32_t index) const { return data_[index]; }

 private:
  void Grow(uint32_t requested);

  uint32_t* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

class CFastMemory {
 public:
  CFastMemory() = default;
  CFastMemory(const CFastMemory&) = delete;
  CFastMemory& operator=(const CFastMemory&) = delete;
  virtual ~CFastMemory();

  // False when the block cannot grow (heap exhausted, or the capacity would pass 2^32 - 1 bytes);
  // the size is then unchanged. New bytes are not cleared.
  bool Resize(uint32_t size);

  uint8_t* GetData() { return data_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetCapacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// A scratch block kept between calls (one per thread, as a thread_local), so that call after call
// does not fault fresh pages in. Its bytes are not kept across a growth and never cleared.
class CKeptBuffer {
 public:
  // At least `bytes` bytes, or null when the heap cannot give them (the block is then empty).
  uint8_t* Get(size_t bytes) {
    if (bytes > size_) {
      data_.reset();
      size_ = 0;
      data_.reset(new (std::nothrow) uint8_t[bytes]);
      if (data_ == nullptr) return nullptr;
      size_ = bytes;
    }
    return data_.get();
  }
  // Gives the block back when it is larger than `kept` bytes (after a rare large call).
  void ReleaseAbove(size_t kept) {
    if (size_ <= kept) return;
    data_.reset();
    size_ = 0;
  }
  size_t GetSize() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace memory
