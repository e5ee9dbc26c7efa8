// The picture in memory that the whole engine passes around, and the factory that makes them.
// 32 bits per pixel in the byte order R, G, B, A; rows from the top down, `GetPitch` bytes apart.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class ISurface : public IInterface {
 public:
  // No bounds check: callers keep 0 <= x < width and 0 <= y < height.
  virtual uint8_t* GetPixelAddress(int32_t x, int32_t y) = 0;
  // A separate alpha plane; null for every surface of this engine.
  virtual uint8_t* GetAlphaAddress(int32_t x, int32_t y) = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetBitsPerPixel() = 0;
  virtual int32_t GetPitch() = 0;
  virtual int32_t GetAlphaPitch() = 0;
  // Bytes 0 to 2 (the colour) carry picture data.
  virtual bool HasPixel() = 0;
  // Byte 3 (the alpha) carries picture data.
  virtual bool HasAlpha() = 0;

  // Raised by a writer that changes the pixels of a surface in place while it may be shown (a
  // movie writes each frame into one of two surfaces it keeps): a texture made from the surface
  // at another count no longer shows what the surface holds.
  uint32_t GetContentGeneration() const { return contentGeneration_; }
  void MarkContentChanged() { ++contentGeneration_; }

 private:
  uint32_t contentGeneration_ = 0;
};

inline constexpr InterfaceID IID_ICanvasMaker =
    MakeInterfaceID("379EAAEC-3599-4511-8B31-43F3EC8F516D");

class ICanvasMaker : public IInterface {
 public:
  // A full surface (colour and alpha), count 1, owned by the caller; null when the depth is not
  // 32 or a side is below 1.
  virtual ISurface* CreateSurface(int32_t width, int32_t height, int32_t bitsPerPixel) = 0;
  // A colour-only surface.
  virtual ISurface* CreatePixelSurface(int32_t width, int32_t height, int32_t bitsPerPixel) = 0;
  // An alpha-only surface, always 32-bit.
  virtual ISurface* CreateAlphaSurface(int32_t width, int32_t height) = 0;

  // Which of the creators above a surface for filling stands for.
  enum class SurfaceContent { kFull, kPixel, kAlpha };
  // A 32-bit surface that the caller writes whole, every byte of every pixel, before anyone else
  // sees it (a decoder): the maker may leave the pixels unset rather than clear them first. A
  // maker with nothing better to offer gives the plain surface.
  virtual ISurface* CreateSurfaceToFill(SurfaceContent content, int32_t width, int32_t height) {
    switch (content) {
      case SurfaceContent::kFull:
        return CreateSurface(width, height, 32);
      case SurfaceContent::kPixel:
        return CreatePixelSurface(width, height, 32);
      case SurfaceContent::kAlpha:
        break;
    }
    return CreateAlphaSurface(width, height);
  }
};
