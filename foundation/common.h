// Small value types every part of the engine uses: texts handed across interfaces, memory
// blocks, integer ID ranges, rectangles, colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/interface.h"
#include "foundation/thread.h"

// An 8-bit, zero-terminated text handed between the VM, the libraries and the components.
class IString {
 public:
  virtual const char* GetText() = 0;
  // A null pointer empties the text; otherwise the text becomes a copy of `text`.
  virtual void Set(const char* text) = 0;
  virtual ~IString() = default;
};

// A growable, reference-counted byte block.
class IMemory : public IInterface {
 public:
  virtual bool Alloc(int32_t size) = 0;
  virtual bool Resize(int32_t size) = 0;
  virtual uint8_t* Clear() = 0;
  virtual uint32_t GetSize() = 0;
  virtual uint8_t* GetData() = 0;
};

// Deletes every non-null element through its virtual destructor, then empties the vector
// (its capacity is kept).
template <class T>
void DeletePointerVector(std::vector<T*>& v) {
  for (T* p : v) delete p;
  v.clear();
}

namespace common {

class CStringWrapper : public IString {
 public:
  CStringWrapper() = default;
  explicit CStringWrapper(std::string text) : text_(std::move(text)) {}
  const char* GetText() override { return text_.c_str(); }
  void Set(const char* text) override;
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

class CIMemory : public RefCounted<IMemory> {
 public:
  bool Alloc(int32_t size) override;
  bool Resize(int32_t size) override;
  uint8_t* Clear() override;
  uint32_t GetSize() override { return uint32_t(bytes_.size()); }
  uint8_t* GetData() override { return bytes_.empty() ? nullptr : bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

// Hands out integer IDs from [first, first + count), lowest free first.
class CIDManager {
 public:
  // A range that would pass the largest i32 is cut to end there.
  CIDManager(int32_t first, int32_t count)
      : first_(first),
        end_(int32_t(std::min<int64_t>(int64_t(first) + count, INT32_MAX))),
        count_(count) {}
  virtual ~CIDManager() = default;

  int32_t CreateID();
  void ReserveID(int32_t id);
  void ReleaseID(int32_t id);
  const std::vector<int32_t>& used() const { return used_; }

 private:
  int32_t first_;
  int32_t end_;
  int32_t count_;
  std::vector<int32_t> used_;  // sorted ascending, no duplicates
};

class CRect {
 public:
  CRect() = default;
  CRect(int32_t x, int32_t y, int32_t width, int32_t height)
      : x(x), y(y), width(width), height(height) {}
  virtual ~CRect() = default;

  bool IsEqual(const CRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  // Half-open on both axes: an empty rectangle contains no point.
  bool IsInside(int32_t px, int32_t py) const {
    return x <= px && int64_t(px) < int64_t(x) + width && y <= py &&
           int64_t(py) < int64_t(y) + height;
  }

  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Color {
  int32_t r, g, b, a;
  bool operator==(const Color&) const = default;
};

struct Int4 {
  int32_t v[4];
};

// Each component limited to 0..255.
Color ClampColor(int32_t r, int32_t g, int32_t b, int32_t a);

bool LessInt4(const Int4& a, const Int4& b);
bool GreaterInt4(const Int4& a, const Int4& b);

}  // namespace common
