// Pictures by CG number: the script's own CG buffers, the cache of the host's pictures (encoded
// and decoded, each bounded by bytes, the decoded ones also by the machine's free memory), the
// query that looks in both, and the surfaces that sprites own.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>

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
  void Teardown();

  size_t EncodedCount() const { return encoded_.size(); }
  size_t DecodedCount() const { return decoded_.size(); }

 private:
  struct Encoded {
    int32_t cgNumber;
    IHostEncodedPicture* picture;
    uint64_t bytes;
  };
  struct Decoded {
    int32_t cgNumber;
    imagereaderdll::ICGSurface* surface;
    OpaqueRect opaque;
    uint64_t bytes;
    // Made at the first GetSurface; holds a reference of the picture.
    ISurface* adapter;
  };
  CComponentBinding decoderBinding_;
  imagereaderdll::IImageReader* decoder_ = nullptr;
  // Least recently used first.
  std::list<Encoded> encoded_;
  std::list<Decoded> decoded_;
  // Where each number's entry is, and the bytes each list holds.
  std::unordered_map<int32_t, std::list<Encoded>::iterator> encodedIndex_;
  std::unordered_map<int32_t, std::list<Decoded>::iterator> decodedIndex_;
  uint64_t encodedBytes_ = 0;
  uint64_t decodedBytes_ = 0;
};

CCGCache& GetCGCache();

// The script's CG buffers by number.
class CUserSurface {
 public:
  CUserSurface() = default;
  CUserSurface(const CUserSurface&) = delete;
  CUserSurface& operator=(const CUserSurface&) = delete;

  bool Exists(int32_t cgNumber) const;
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
  std::map<int32_t, ISurface*> buffers_;
};

CUserSurface& GetUserSurface();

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

// The lowest-numbered sprite whose CGs name CG n, or -1: the sprite manager answers once it
// registers itself; until then no sprite names any CG.
using SpriteNamingCGQuery = int32_t (*)(int32_t cgNumber);
void SetSpriteNamingCGQuery(SpriteNamingCGQuery query);

}  // namespace classicstage
