// The image reader: recognises a picture file by its first or last bytes and decodes BMP, QNT,
// PNG and TGA into a decoded picture, a canvas surface plus the picture's origin. One reader
// lives in a global pointer from component creation to teardown; the CG manager, the DCF decoder
// and the flat-animation reader decode through it.
#pragma once

#include <cstdint>

#include "foundation/codec.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "foundation/thread.h"

// The same reader answers both IDs.
inline constexpr InterfaceID IID_IImageReader =
    MakeInterfaceID("49DFC85D-8828-4A86-958C-4A6B37DF1FE9");
inline constexpr InterfaceID IID_IImageReader2 =
    MakeInterfaceID("B69DA3CA-91BD-42F2-95FD-775D66B5CBAF");

// A decoded picture: a surface that also knows where its origin lies.
class ICGSurface : public ISurface {
 public:
  // Always 0, whatever the argument.
  virtual uint32_t GetExtraInfo(uint32_t kind) = 0;
  virtual int32_t GetOriginX() = 0;
  virtual int32_t GetOriginY() = 0;
};

class IImageReader : public IInterface {
 public:
  // A new decoded picture (count 1, owned by the caller), or null.
  virtual ICGSurface* Decode(const uint8_t* data, int32_t size) = 0;
  // One of the imagereader::kFormat codes.
  virtual int32_t GetFormat(const uint8_t* data, int32_t size) = 0;
};

namespace imagereader {

// What GetFormat answers. Only BMP, QNT, PNG and TGA are decoded here.
constexpr int32_t kFormatUnknown = -1;
constexpr int32_t kFormatPM = 0;
constexpr int32_t kFormatBMP = 1;
constexpr int32_t kFormatQNT = 2;
constexpr int32_t kFormatJPEG = 3;
constexpr int32_t kFormatVJP = 4;
constexpr int32_t kFormatPNG = 5;
constexpr int32_t kFormatTGA = 6;

// The largest side and pixel count any decoder accepts; a header asking for more is taken for a
// damaged or hostile file before anything is allocated.
constexpr int32_t kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;
inline bool IsPictureSizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

// A picture whose packed data, at deflate's largest ratio, cannot give the bytes of its rows is
// refused before its surface is made: a small file must not cost a large allocation.
inline bool CanDeflatedDataHold(int64_t packedBytes, int64_t unpackedBytes) {
  return packedBytes >= 0 && unpackedBytes <= packedBytes * kDeflateMostInflation;
}

// A canvas surface (owned, one reference) and the origin the decoder read. The nine surface
// operations pass straight to the inner surface.
class CCGSurface : public common::RefCounted<ICGSurface> {
 public:
  CCGSurface() = default;
  CCGSurface(const CCGSurface&) = delete;
  CCGSurface& operator=(const CCGSurface&) = delete;

  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return inner_ != nullptr ? inner_->GetPixelAddress(x, y) : nullptr;
  }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override {
    return inner_ != nullptr ? inner_->GetAlphaAddress(x, y) : nullptr;
  }
  int32_t GetWidth() override { return inner_ != nullptr ? inner_->GetWidth() : 0; }
  int32_t GetHeight() override { return inner_ != nullptr ? inner_->GetHeight() : 0; }
  int32_t GetBitsPerPixel() override { return inner_ != nullptr ? inner_->GetBitsPerPixel() : 0; }
  int32_t GetPitch() override { return inner_ != nullptr ? inner_->GetPitch() : 0; }
  int32_t GetAlphaPitch() override { return inner_ != nullptr ? inner_->GetAlphaPitch() : 0; }
  bool HasPixel() override { return inner_ != nullptr && inner_->HasPixel(); }
  bool HasAlpha() override { return inner_ != nullptr && inner_->HasAlpha(); }
  uint32_t GetExtraInfo(uint32_t) override { return 0; }
  int32_t GetOriginX() override { return originX_; }
  int32_t GetOriginY() override { return originY_; }

  // Takes over the caller's reference to the surface (a surface held before is released).
  void SetInner(ISurface* surface);
  ISurface* Inner() { return inner_.get(); }
  void SetOrigin(int32_t x, int32_t y) {
    originX_ = x;
    originY_ = y;
  }

 private:
  common::Ref<ISurface> inner_;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
};

class CImageReader : public common::RefCounted<IImageReader> {
 public:
  // Making a reader takes a new reference to the global canvas maker for the decoders
  // (LCanvasMaker); destroying it gives that reference up.
  CImageReader();
  CImageReader(const CImageReader&) = delete;
  CImageReader& operator=(const CImageReader&) = delete;
  ~CImageReader() override;

  ICGSurface* Decode(const uint8_t* data, int32_t size) override;
  int32_t GetFormat(const uint8_t* data, int32_t size) override;
};

// The image reader's own reference to the global canvas maker, taken when a reader is made and
// given up when the global reader goes; every decoder makes its surface through it.
class LCanvasMaker {
 public:
  // Null when there is none.
  static ICanvasMaker* Get();
  // Releases what is held and takes a new reference to the global canvas maker (none when that
  // is null).
  static void Attach();
  static void Detach();
};

// Each decoder makes its surface with the maker and fills it; null when the file is refused,
// damaged, or the maker gives nothing. BMP, TGA and PNG pictures have origin (0, 0).
class CDecodeBMP {
 public:
  static ISurface* Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size);
};
class CDecodeTGA {
 public:
  static ISurface* Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size);
};
class CDecodePNG {
 public:
  static ISurface* Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size);
};

// Replaces the global reader with a new one (count 1). True even when none could be made.
bool CreateImageReader();
// The global reader with a reference added for the caller; null when there is none.
IImageReader* GetImageReader();
// Releases the global reader at teardown and leaves the pointer null.
void DestroyImageReader();

}  // namespace imagereader
