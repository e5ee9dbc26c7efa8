#include "foundation/common.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace common {

void CStringWrapper::Set(const char* text) {
  if (text == nullptr) {
    text_.clear();
    return;
  }
  // Copy first: `text` may point into our own buffer.
  std::string copy(text);
  text_.swap(copy);
}

// A size the heap cannot supply fails like a negative one and leaves the block as it was.
bool CIMemory::Alloc(int32_t size) {
  if (size < 0) return false;
  try {
    std::vector<uint8_t> fresh(size_t(size), 0);
    bytes_.swap(fresh);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CIMemory::Resize(int32_t size) {
  if (size < 0) return false;
  try {
    bytes_.resize(size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

uint8_t* CIMemory::Clear() {
  bytes_.clear();
  return GetData();
}

int32_t CIDManager::CreateID() {
  const size_t n = used_.size();
  for (size_t i = 0; i < n && int64_t(i) < count_; ++i) {
    const int32_t want = int32_t(int64_t(first_) + int64_t(i));
    if (used_[i] != want) {
      used_.insert(used_.begin() + std::ptrdiff_t(i), want);
      return want;
    }
  }
  if (int64_t(n) >= count_) return -1;
  const int32_t id = int32_t(int64_t(first_) + int64_t(n));
  used_.push_back(id);
  return id;
}

// IDs outside [first, end) are refused as well, so the list never holds an ID that CreateID
// could not have handed out.
void CIDManager::ReserveID(int32_t id) {
  if (id < first_ || id >= end_ || end_ <= first_) return;
  auto it = std::lower_bound(used_.begin(), used_.end(), id);
  if (it != used_.end() && *it == id) return;
  used_.insert(it, id);
}

void CIDManager::ReleaseID(int32_t id) {
  if (id < first_ || id >= end_ || end_ <= first_) return;
  auto it = std::lower_bound(used_.begin(), used_.end(), id);
  if (it != used_.end() && *it == id) used_.erase(it);
}

static int32_t Clamp255(int32_t v) {
  return v <= 0 ? 0 : v >= 255 ? 255 : v;
}

Color ClampColor(int32_t r, int32_t g, int32_t b, int32_t a) {
  return {Clamp255(r), Clamp255(g), Clamp255(b), Clamp255(a)};
}

bool LessInt4(const Int4& a, const Int4& b) {
  return std::lexicographical_compare(a.v, a.v + 4, b.v, b.v + 4);
}

bool GreaterInt4(const Int4& a, const Int4& b) {
  return LessInt4(b, a);
}

}  // namespace common
