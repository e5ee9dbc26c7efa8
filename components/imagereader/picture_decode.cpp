// ImageReader's decoding: the format detection from the first bytes and the PMS, QNT and JPEG
// paths into surfaces of a CanvasMaker factory, with the component's messages.
//
// Every size comes from the file and is checked before anything is made from it: sides 1 to
// 16384 and at most 2^28 pixels for every format (in 64 bits), streams inside the data, and each
// decoder bounded by its data and its surface (see pms_decoder.h, jpeg_decoder.h and the QNT
// core).
#include "components/imagereader/picture_decode.h"

#include <cstring>
#include <memory>
#include <new>

#include "components/common/component_frame.h"
#include "components/imagereader/jpeg_decoder.h"
#include "components/imagereader/pms_decoder.h"
#include "image/qntcore/qnt_core.h"

namespace imagereaderdll {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;

// The text goes in as an argument of "%s", so a percent sign in it is never taken as a format. The
// converted string is a temporary that lives until the call returns.
void ShowReaderMessage(const char* utf8) {
  componentcommon::ShowComponentError(kReaderCaption, "%s",
                                      componentcommon::Cp932Text(utf8).c_str());
}

Format DetectPicture(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 3) return Format::kUnknown;
  if (data[0] == 'P' && data[1] == 'M') return Format::kPms;
  if (data[0] == 'B' && data[1] == 'M') return Format::kBmp;
  if (std::memcmp(data, "QNT", 3) == 0) return Format::kQnt;
  static const uint8_t kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0};
  // The size test comes first because data[10] is read last. Bytes 4 and 5, the segment length,
  // are not compared.
  if (size > 10 && std::memcmp(data, kJfif, 4) == 0 && std::memcmp(data + 6, "JFIF", 4) == 0 &&
      data[10] == 0) {
    return Format::kJpeg;
  }
  return Format::kUnknown;
}

namespace {

// A 16-bit file becomes a 24-bit surface, with an alpha plane filled from a second stream if the
// header has one. An 8-bit file has a single stream, which fills the alpha plane of an alpha-only
// surface.
bool DecodePms(const uint8_t* data, size_t size, DecodedPicture* picture) {
  PmsHeader h;
  if (!ReadPmsHeader(data, size, &h)) return false;
  ISurface* s;
  if (h.bitsPerPixel == 16) {
    s = h.HasAlpha() ? picture->maker->CreateSurface(h.width, h.height, 24)
                     : picture->maker->CreateSurfaceWithoutAlpha(h.width, h.height, 24);
  } else {
    s = picture->maker->CreateAlphaSurface(h.width, h.height);
  }
  // Stored in the picture before the test, so each later return leaves the surface where the
  // caller can release it.
  if ((picture->surface = s) == nullptr) return false;
  if (h.bitsPerPixel == 16) {
    if (!DecodePms16Stream(data, size, h.pixelOffset, h.width, h.height,
                           {s->GetPixelAddress(0, 0), size_t(s->GetPitch())})) {
      return false;
    }
    // The alpha stream has its own offset in the file and does not depend on where the pixel
    // stream ended.
    if (h.HasAlpha() &&
        !DecodePms8Stream(data, size, h.alphaOffset, h.width, h.height,
                          {s->GetAlphaAddress(0, 0), size_t(s->GetAlphaPitch())})) {
      return false;
    }
  } else if (!DecodePms8Stream(data, size, h.pixelOffset, h.width, h.height,
                               {s->GetAlphaAddress(0, 0), size_t(s->GetAlphaPitch())})) {
    return false;
  }
  // Set only after all streams decoded, so a failed picture keeps the origin 0, 0.
  picture->originX = h.originX;
  picture->originY = h.originY;
  return true;
}

// One zlib plane of the QNT path, with its messages.
bool InflateQntPlane(const uint8_t* stream, int32_t streamBytes, uint8_t* plane,
                     size_t planeBytes) {
  const char* zlibText = nullptr;
  // zlibText is shown only for kStreamFailed; the other failures have fixed messages.
  switch (qntcore::InflatePlane(stream, size_t(streamBytes), plane, planeBytes, &zlibText)) {
    case qntcore::InflateResult::kOk:
      return true;
    case qntcore::InflateResult::kInitFailed:
      ShowReaderMessage("inflateInit error");
      return false;
    case qntcore::InflateResult::kStreamFailed:
      componentcommon::ShowComponentError(kReaderCaption, "%s\n%s",
                                          componentcommon::Cp932Text("展開エラー").c_str(),
                                          zlibText);
      return false;
    case qntcore::InflateResult::kEndFailed:
      ShowReaderMessage("inflateEnd error");
      return false;
  }
  // Reached only by a value outside the listed results, which counts as a failure.
  return false;
}

// Colour and alpha are two zlib streams lying one after the other behind the header. Each is
// inflated whole into a temporary buffer and then unfiltered into the surface, colour first.
bool DecodeQnt(const uint8_t* data, size_t size, DecodedPicture* picture) {
  qntcore::Header h;
  // Only an unsupported version is reported to the user; other header errors fail silently.
  switch (qntcore::ReadHeader(data, size, qntcore::HeaderRules::kComponent, &h)) {
    case qntcore::HeaderResult::kOk:
      break;
    case qntcore::HeaderResult::kBadVersion:
      componentcommon::ShowComponentError(
          kReaderCaption, "%s%d%s", componentcommon::Cp932Text("このQNTファイルのバージョン【 ").c_str(),
          h.version, componentcommon::Cp932Text(" 】には対応していません").c_str());
      return false;
    default:
      return false;
  }
  // An alpha size of 0 means there is no alpha stream, and the surface is then made without an
  // alpha plane.
  const bool hasAlpha = h.alphaSize > 0;
  ISurface* s = hasAlpha ? picture->maker->CreateSurface(h.width, h.height, 24)
                         : picture->maker->CreateSurfaceWithoutAlpha(h.width, h.height, 24);
  if ((picture->surface = s) == nullptr) return false;

  // The buffers are sized by Width2() and Height2(), whereas the surface and the unfilter calls
  // use the plain width and height. The factors are widened first so that the product is formed in
  // size_t.
  const size_t samples = size_t(h.Width2()) * size_t(h.Height2());
  {
    // The inner scope frees the colour buffer before the alpha buffer is made, so the two, 3 bytes
    // and 1 byte a sample, are never held together. A failed allocation gives null and ends the
    // decode without an exception.
    std::unique_ptr<uint8_t[]> blocks(new (std::nothrow) uint8_t[samples * 3]);
    if (blocks == nullptr) return false;
    if (!InflateQntPlane(data + h.headerSize, h.colourSize, blocks.get(), samples * 3)) {
      return false;
    }
    qntcore::UnfilterBlocksInto(blocks.get(), h.width, h.height, s->GetPixelAddress(0, 0),
                                size_t(s->GetPitch()));
  }
  if (hasAlpha) {
    std::unique_ptr<uint8_t[]> alpha(new (std::nothrow) uint8_t[samples]);
    if (alpha == nullptr) return false;
    // Alpha starts where the colour stream ends: with a header of 100 bytes and a colour size of
    // 1000, at byte 1100.
    if (!InflateQntPlane(data + h.headerSize + h.colourSize, h.alphaSize, alpha.get(), samples)) {
      return false;
    }
    qntcore::UnfilterAlphaInto(alpha.get(), h.width, h.height, s->GetAlphaAddress(0, 0),
                               size_t(s->GetAlphaPitch()));
  }
  picture->originX = h.originX;
  picture->originY = h.originY;
  return true;
}

// The JPEG core's rows: a surface without alpha, attached to the picture as soon as it is made.
uint8_t* MakeJpegRows(void* context, int32_t width, int32_t height, size_t* pitch) {
  auto* picture = static_cast<DecodedPicture*>(context);
  // Kept in the picture at once because a libjpeg error later jumps back into DecodeJpeg, which
  // knows nothing of surfaces and could not release it.
  ISurface* s = picture->surface = picture->maker->CreateSurfaceWithoutAlpha(width, height, 24);
  // DecodeJpeg takes the null as a refusal and cleans up its own state.
  if (s == nullptr) return nullptr;
  *pitch = size_t(s->GetPitch());
  return s->GetPixelAddress(0, 0);
}

}  // namespace

// A negative size becomes length 0 here, and DetectPicture answers unknown for it, so no decoder
// sees a wrapped value.
bool DecodePicture(const uint8_t* data, int32_t size, DecodedPicture* picture) {
  const size_t length = size > 0 ? size_t(size) : 0;
  switch (DetectPicture(data, size)) {
    case Format::kPms:
      return DecodePms(data, length, picture);
    case Format::kQnt:
      return DecodeQnt(data, length, picture);
    case Format::kJpeg:
      // The picture travels as the context pointer and comes back to MakeJpegRows once the header
      // has been accepted.
      return DecodeJpeg(data, length, {picture, MakeJpegRows});
    case Format::kBmp:
    case Format::kUnknown:
      break;
  }
  // Reached only when no decoder was chosen. A PMS or JPEG file that is recognised but damaged
  // returns false above without a message.
  ShowReaderMessage("未対応のＣＧフォーマットを展開しようとしました");
  return false;
}

}  // namespace imagereaderdll
