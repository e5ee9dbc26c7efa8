// The interfaces of ImageReader as its users call them: the static decoder and the decoded
// picture, a CanvasMaker surface with the picture's origin. The slot order of each class is the
// contract; no class has a destructor slot.
//
// These are not the engine's IImageReader and ICGSurface (image/image_reader.h), which have
// other slots: the two never meet in one file.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"

namespace imagereaderdll {

class ICGSurface {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // Slots 2 to 10: those of the wrapped canvasmakerdll::ISurface, forwarded unchanged.
  virtual uint8_t* GetPixelAddress(int32_t x, int32_t y) = 0;
  virtual uint8_t* GetAlphaAddress(int32_t x, int32_t y) = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetBitsPerPixel() = 0;
  virtual int32_t GetPitch() = 0;
  virtual int32_t GetAlphaPitch() = 0;
  virtual bool HasPixelPlane() = 0;
  virtual bool HasAlphaPlane() = 0;
  // Slot 11: takes one value and answers 0.
  virtual int32_t Unused11(int32_t value) = 0;
  virtual int32_t GetOriginX() = 0;
  virtual int32_t GetOriginY() = 0;

 protected:
  ~ICGSurface() = default;
};

class IImageReader {
 public:
  virtual int32_t AddRef() = 0;
  // Forgets the CanvasMaker binding, so that the next Decode binds again.
  virtual int32_t Release() = 0;
  // One whole PMS, QNT or JFIF file in memory to a new picture the caller releases once; null on
  // any failure.
  virtual ICGSurface* Decode(const void* data, int32_t size) = 0;

 protected:
  ~IImageReader() = default;
};

inline constexpr componentcommon::ComponentId kImageReaderId =
    componentcommon::MakeId("49DFC85D-8828-4A86-958C-4A6B37DF1FE9");

}  // namespace imagereaderdll
