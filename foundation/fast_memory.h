// Growable buffers for the VM's hottest data: CFastIntVector (32-bit slots: the value stack and
// heap pages' slot arrays) and CFastMemory (bytes: code, loaded files, save images). They use the
// raw heap calls (no construction, no clearing, no exceptions) and grow additively: new capacity =
// old capacity + requested count, so from empty the first request allocates exactly what it asks
// and every later growth at least doubles. Shrinking only lowers the count and never frees.
#pragma once

#include <cstdint>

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

}  // namespace memory
