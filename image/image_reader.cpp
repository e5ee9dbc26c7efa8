// The image reader component, the decoded picture and format detection.
#include "image/image_reader.h"

#include <cstring>
#include <new>

#include "image/canvas_maker.h"
#include "image/qnt.h"

namespace imagereader {

namespace {

// Holds one counted reference of its own, so the reader outlives DestroyImageReader for as long as
// a caller still holds one from GetImageReader.
IImageReader* g_imageReader = nullptr;
ICanvasMaker* g_readerCanvasMaker = nullptr;

// Compares raw bytes, NULs included, and checks no length: the caller must know that n bytes are
// there.
bool StartsWith(const uint8_t* data, const char* text, size_t n) {
  return std::memcmp(data, text, n) == 0;
}

// The TGA version 2 footer ends the file: "TRUEVISION-XFILE." and a NUL in its last 18 bytes.
bool HasTargaFooter(const uint8_t* data, int32_t size) {
  if (size < 18 || data[size - 1] != 0) return false;
  // The 17 characters and their NUL fill the 18 bytes exactly. The 16-character form matches only
  // when the last two bytes are both 0.
  const char* text = reinterpret_cast<const char*>(data + size - 18);
  // The last byte is 0, so the text ends inside the data.
  return std::strcmp(text, "TRUEVISION-TARGA") == 0 || std::strcmp(text, "TRUEVISION-XFILE.") == 0;
}

}  // namespace

// ---- CCGSurface -----------------------------------------------------------------------------

void CCGSurface::SetInner(ISurface* surface) {
  inner_ = common::AdoptRef(surface);
}

// ---- CImageReader ---------------------------------------------------------------------------

CImageReader::CImageReader() {
  LCanvasMaker::Attach();
}

CImageReader::~CImageReader() {
  LCanvasMaker::Detach();
}

int32_t CImageReader::GetFormat(const uint8_t* data, int32_t size) {
  // Three bytes cover the two- and three-letter marks below; the longer signatures test the size
  // themselves.
  if (data == nullptr || size < 3) return kFormatUnknown;
  if (StartsWith(data, "PM", 2)) return kFormatPM;
  if (StartsWith(data, "BM", 2)) return kFormatBMP;
  if (StartsWith(data, "QNT", 3)) return kFormatQNT;
  if (StartsWith(data, "VJP", 3)) return kFormatVJP;
  // Bytes 4 and 5 hold the segment length, which varies, so they are skipped. The last byte
  // compared is 6 + 4 = 10, hence size > 10.
  if (size > 10 && StartsWith(data, "\xFF\xD8\xFF\xE0", 4) && StartsWith(data + 6, "JFIF\0", 5)) {
    return kFormatJPEG;
  }
  if (size > 8 && StartsWith(data, "\x89PNG\r\n\x1A\n", 8)) return kFormatPNG;
  // Comes last, so a mark at the start wins: a file that begins with "BM" is BMP even if it ends
  // in a TGA footer.
  if (HasTargaFooter(data, size)) return kFormatTGA;
  return kFormatUnknown;
}

ICGSurface* CImageReader::Decode(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 1) return nullptr;
  auto picture = common::AdoptRef(new (std::nothrow) CCGSurface);
  if (picture == nullptr) return nullptr;
  ICanvasMaker* maker = LCanvasMaker::Get();
  ISurface* surface = nullptr;
  // Through the interface, as a reader that answers GetFormat otherwise would have it.
  switch (static_cast<IImageReader*>(this)->GetFormat(data, size)) {
    case kFormatBMP:
      surface = CDecodeBMP::Decode(maker, data, size);
      break;
    case kFormatQNT: {
      int32_t originX = 0;
      int32_t originY = 0;
      surface = CDecodeQNT::Decode(maker, data, size, &originX, &originY);
      picture->SetOrigin(originX, originY);
      break;
    }
    case kFormatPNG:
      surface = CDecodePNG::Decode(maker, data, size);
      break;
    case kFormatTGA:
      surface = CDecodeTGA::Decode(maker, data, size);
      break;
    // PM, JPEG and VJP are recognised but end here too, with no surface and so a null result.
    default:
      break;
  }
  if (surface == nullptr) return nullptr;
  picture->SetInner(surface);
  // Gives the caller the one reference; on the earlier returns the Ref drops the picture instead.
  return picture.Detach();
}

// ---- LCanvasMaker ---------------------------------------------------------------------------

ICanvasMaker* LCanvasMaker::Get() {
  // Borrowed: no reference is added, so a decoder must not release it.
  return g_readerCanvasMaker;
}

void LCanvasMaker::Attach() {
  Detach();
  g_readerCanvasMaker = canvasmaker::GetCanvasMaker();
}

void LCanvasMaker::Detach() {
  if (g_readerCanvasMaker == nullptr) return;
  g_readerCanvasMaker->Release();
  g_readerCanvasMaker = nullptr;
}

// ---- the global reader ----------------------------------------------------------------------

bool CreateImageReader() {
  // The old reader goes first because its destructor empties the maker slot that all readers
  // share; run after the new constructor, it would drop the reference just taken.
  DestroyImageReader();
  g_imageReader = new (std::nothrow) CImageReader;
  return true;
}

IImageReader* GetImageReader() {
  if (g_imageReader == nullptr) return nullptr;
  g_imageReader->AddRef();
  return g_imageReader;
}

void DestroyImageReader() {
  if (g_imageReader == nullptr) return;
  IImageReader* reader = g_imageReader;
  // Cleared before the release, so nothing run by the destructor can find the dying reader through
  // the global.
  g_imageReader = nullptr;
  reader->Release();
}

}  // namespace imagereader
