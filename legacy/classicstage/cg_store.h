// Pictures by CG number: the script's own CG buffers, the cache of the host's pictures (encoded
// and decoded, each bounded by bytes, the decoded ones also by the machine's free memory), the
// query that looks in both, and the surfaces that sprites own.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/imagereader/imagereader_interfaces.h"
#include "legacy/classicstage/frame.h"

namespace classicstage {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;

// Relative to a picture's top-left pixel.
struct OpaqueRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const OpaqueRect&) const = default;
};

// The rectangle bounding the pixels whose alpha is not 0; the whole picture without an alpha
// plane, (0, 0, 0, 0) when every alpha is 0. S is a surface or a decoded picture.
template <class S>
OpaqueRect OpaqueRectOf(S* surface) {
  const int32_t w = surface->GetWidth(), h = surface->GetHeight();
  if (!surface->HasAlphaPlane()) return {0, 0, w, h};
  auto row_has_alpha = [&](int32_t y) {
    const uint8_t* row = surface->GetAlphaAddress(0, y);
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] != 0) return true;
    }
    return false;
  };
  int32_t top = 0;
  while (top < h && !row_has_alpha(top)) ++top;
  if (top == h) return {};
  int32_t bottom = h - 1;
  while (!row_has_alpha(bottom)) --bottom;
  // Columns: the leftmost and rightmost set alpha over the rows that hold any.
  int32_t left = w, right = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = surface->GetAlphaAddress(0, y);
    for (int32_t x = 0; x < left; ++x) {
      if (row[x] != 0) {
        left = x;
        break;
      }
    }
    for (int32_t x = w - 1; x > right; --x) {
      if (row[x] != 0) {
        right = x;
        break;
      }
    }
  }
  if (left > right) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The counting surface factory of CanvasMaker, bound once; null when it is not loaded.
ICanvasMaker* GetCanvasMaker();
void ReleaseCanvasMaker();

// The largest surface the library makes: each side and the pixel count, as for pictures.
inline constexpr int32_t kMaxSurfaceSide = 16384;
inline constexpr int64_t kMaxSurfacePixels = int64_t(1) << 28;

// Makes a surface: pixels and alpha, pixels only, or alpha only; null for neither, for a size of
// 0 or less or past the limits above, or without the factory.
ISurface* MakeSurface(int32_t width, int32_t height, int32_t bitsPerPixel, bool withPixels,
                      bool withAlpha);

// The bytes a surface or decoded picture holds: pitch x height for a pixel plane, alpha pitch x
// height for an alpha plane.
template <class S>
uint64_t SurfaceBytes(S* surface) {
  const uint64_t h = uint64_t(surface->GetHeight() > 0 ? surface->GetHeight() : 0);
  uint64_t bytes = 0;
  if (surface->HasPixelPlane() && surface->GetPitch() > 0) bytes += uint64_t(surface->GetPitch()) * h;
  if (surface->HasAlphaPlane() && surface->GetAlphaPitch() > 0) {
    bytes += uint64_t(surface->GetAlphaPitch()) * h;
  }
  return bytes;
}

// A decoded picture as a surface (its first eleven slots are a surface's): takes over one
// reference of the picture, and counts its own.
ISurface* SurfaceOfPicture(imagereaderdll::ICGSurface* picture);

// What a query about a CG answers without holding it.
struct CGInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  bool hasPixels = false, hasAlpha = false;
};

// The surface the cache hands out for a decoded picture.
class CPictureSurface;

// Slot numbers by CG number: open addressing over a power-of-two table with linear probing,
// kept at most half full.
class CNumberIndex {
 public:
  // The slot of a number (never 0), or 0.
  uint32_t Find(int32_t key) const {
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.value == 0) return 0;
      if (e.key == key) return e.value;
    }
  }
  // For a number that is not in the index, and a slot other than 0.
  void Insert(int32_t key, uint32_t value);
  void Erase(int32_t key);
  void Clear();
  size_t Size() const { return count_; }

 private:
  struct Entry {
    int32_t key = 0;
    uint32_t value = 0;  // 0: the entry is empty
  };
  size_t Home(int32_t key) const { return size_t((uint32_t(key) * 0x9E3779B1u) >> shift_); }
  void Rebuild(size_t capacity);

  static constexpr size_t kFirstCapacity = 16;
  std::vector<Entry> entries_ = std::vector<Entry>(kFirstCapacity);
  size_t mask_ = kFirstCapacity - 1;
  int32_t shift_ = 32 - 4;
  size_t count_ = 0;
};

class CCGCache {
 public:
  static constexpr uint64_t kEncodedLimit = 1048576;
  static constexpr uint64_t kDecodedLimit = 16777216;
  static constexpr uint64_t kFreeMemoryFloor = 2097152;

  CCGCache();
  CCGCache(const CCGCache&) = delete;
  CCGCache& operator=(const CCGCache&) = delete;

  // One reference for the caller, or null (with the load-error message) when the host has no
  // such picture.
  IHostEncodedPicture* GetEncoded(int32_t cgNumber);
  // One reference for the caller and the picture's opaque rectangle, or null.
  imagereaderdll::ICGSurface* GetDecoded(int32_t cgNumber, OpaqueRect* rect);
  // The decoded picture as a surface: one adapter per cached picture, one reference for the
  // caller.
  ISurface* GetSurface(int32_t cgNumber, OpaqueRect* rect);
  // A hit on a picture whose surface has been handed out: the entry becomes the newest, as
  // GetSurface makes it, and its facts are answered (valid until the next change of the
  // cache) with no reference taken. Null (nothing changed) otherwise.
  const CGInfo* DescribeHit(int32_t cgNumber) {
    const uint32_t found = decodedIndex_.Find(cgNumber);
    if (found == 0 || !recent_[found].handedOut) [[unlikely]] return nullptr;
    MakeNewest(found);
    return &recent_[found].info;
  }
  void Teardown();

  size_t EncodedCount() const { return encoded_.size(); }
  size_t DecodedCount() const { return decodedIndex_.Size(); }

 private:
  struct Encoded {
    int32_t cgNumber;
    IHostEncodedPicture* picture;
    uint64_t bytes;
  };
  // A slot of the decoded pictures; a free slot has no surface.
  struct Decoded {
    imagereaderdll::ICGSurface* surface = nullptr;
    // Made at the first GetSurface; holds a reference of the picture.
    CPictureSurface* adapter = nullptr;
    uint64_t bytes = 0;
    OpaqueRect opaque;
    int32_t cgNumber = 0;
  };
  // What a hit on a slot reads and writes, apart from the entries so that the hits among many
  // pictures stay within a few cache lines: the picture's facts, whether its adapter is made,
  // and the next older and newer slots. The slots are a ring through slot 0, which holds no
  // picture: its newer is the oldest entry, its older the newest.
  struct alignas(32) Recent {
    CGInfo info;
    uint32_t older = 0, newer = 0;
    bool handedOut = false;
  };
  uint32_t Oldest() const { return recent_[0].newer; }
  uint32_t Newest() const { return recent_[0].older; }
  void Unlink(uint32_t slot) {
    const Recent& e = recent_[size_t(slot)];
    recent_[size_t(e.older)].newer = e.newer;
    recent_[size_t(e.newer)].older = e.older;
  }
  void LinkNewest(uint32_t slot) {
    const uint32_t newest = Newest();
    recent_[size_t(slot)].older = newest;
    recent_[size_t(slot)].newer = 0;
    recent_[size_t(newest)].newer = slot;
    recent_[0].older = slot;
  }
  void MakeNewest(uint32_t slot) {
    if (slot != Newest()) {
      Unlink(slot);
      LinkNewest(slot);
    }
  }
  // Releases the oldest decoded entry and frees its slot.
  void DropOldestDecoded();

  CComponentBinding decoderBinding_;
  imagereaderdll::IImageReader* decoder_ = nullptr;
  // Least recently used first.
  std::list<Encoded> encoded_;
  std::unordered_map<int32_t, std::list<Encoded>::iterator> encodedIndex_;
  // The decoded entries in slots from 1, chained from the least recently used to the most.
  std::vector<Decoded> decoded_ = std::vector<Decoded>(1);
  std::vector<Recent> recent_ = std::vector<Recent>(1);
  std::vector<uint32_t> freeDecoded_;
  CNumberIndex decodedIndex_;
  uint64_t encodedBytes_ = 0;
  uint64_t decodedBytes_ = 0;
};

inline CCGCache& GetCGCache() {
  return ModuleObject<CCGCache>();
}

// The script's CG buffers by number.
class CUserSurface {
 public:
  CUserSurface() = default;
  CUserSurface(const CUserSurface&) = delete;
  CUserSurface& operator=(const CUserSurface&) = delete;

  bool Exists(int32_t cgNumber) const {
    return present_[Bucket(cgNumber)] != 0 && buffers_.count(cgNumber) != 0;
  }
  // One reference for the caller; null for a number that is not a buffer.
  ISurface* Get(int32_t cgNumber) const;
  bool Create(int32_t cgNumber, int32_t width, int32_t height, int32_t bitsPerPixel,
              bool withPixels, bool withAlpha);
  // Replaces buffer n; holders of the old one keep showing it.
  bool Recreate(int32_t cgNumber, int32_t width, int32_t height, int32_t bitsPerPixel,
                bool withPixels, bool withAlpha);
  // Create for a new number, Recreate for one that exists.
  bool Make(int32_t cgNumber, int32_t width, int32_t height, int32_t bitsPerPixel,
            bool withPixels, bool withAlpha);
  bool Delete(int32_t cgNumber);
  void Clear();
  void Teardown() { Clear(); }

 private:
  // How many buffers' numbers fall in each bucket: an empty bucket answers Exists without the
  // map, as it does for most pictures of the host.
  static constexpr size_t kBuckets = 1024;
  static size_t Bucket(int32_t cgNumber) { return uint32_t(cgNumber) % kBuckets; }

  std::map<int32_t, ISurface*> buffers_;
  std::array<uint32_t, kBuckets> present_{};
};

inline CUserSurface& GetUserSurface() {
  return ModuleObject<CUserSurface>();
}

// The surfaces sprites own, numbered 0 to 65535.
class CSpriteSurfaceTable {
 public:
  static constexpr int32_t kLastNumber = 65535;

  CSpriteSurfaceTable() = default;
  CSpriteSurfaceTable(const CSpriteSurfaceTable&) = delete;
  CSpriteSurfaceTable& operator=(const CSpriteSurfaceTable&) = delete;

  // The smallest free number, or -1 when all are taken or the surface cannot be made.
  int32_t Allocate(int32_t width, int32_t height, int32_t bitsPerPixel, bool withPixels,
                   bool withAlpha);
  // One reference for the caller; null for a number not in the table.
  ISurface* Get(int32_t surfaceNumber) const;
  void Free(int32_t surfaceNumber);
  void Teardown();

 private:
  std::map<int32_t, ISurface*> surfaces_;
};

CSpriteSurfaceTable& GetSpriteSurfaceTable();

// The one way the library reads a CG: a user buffer first, then the host's picture. One
// reference for the caller, or null with the rectangle (0, 0, 0, 0).
ISurface* QueryCG(int32_t cgNumber, OpaqueRect* rect);
// What QueryCG's surface would tell of its size, depth and planes, with the same effect on the
// cache and the same messages; all 0 when there is no such CG.
CGInfo QueryCGInfo(int32_t cgNumber);
// The common case of it: a host picture already handed out, with no buffer of its number, is
// answered from the cache's record (valid until the next change of the cache); null otherwise,
// with nothing changed.
inline const CGInfo* CachedCGInfo(int32_t cgNumber) {
  if (GetUserSurface().Exists(cgNumber)) return nullptr;
  return GetCGCache().DescribeHit(cgNumber);
}

// The lowest-numbered sprite whose CGs name CG n, or -1: the sprite manager answers once it
// registers itself; until then no sprite names any CG.
using SpriteNamingCGQuery = int32_t (*)(int32_t cgNumber);
void SetSpriteNamingCGQuery(SpriteNamingCGQuery query);

}  // namespace classicstage
