// ImageReader: the static decoder, its CanvasMaker binding, the decoded picture with its origin,
// the format detection and the PMS, QNT and JPEG paths into factory-A surfaces; and its
// CreateInterface.
//
// Every size comes from the file and is checked before anything is made from it: sides 1 to
// 16384 and at most 2^28 pixels for every format (in 64 bits), streams inside the data, and each
// decoder bounded by its data and its surface (see pms_decoder.h, jpeg_decoder.h and the QNT
// core). Any failure gives null after the partial picture is released.
#include <cstring>
#include <memory>
#include <new>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_frame.h"
#include "components/imagereader/imagereader_interfaces.h"
#include "components/imagereader/jpeg_decoder.h"
#include "components/imagereader/pms_decoder.h"
#include "image/qntcore/qnt_core.h"

namespace imagereaderdll {
namespace {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;

constexpr char kCaption[] = "ImageReader.dll";

void ShowText(const char* utf8) {
  componentcommon::ShowComponentError(kCaption, "%s", componentcommon::Cp932Text(utf8).c_str());
}

// The factory the decoders make their surfaces with; null while unbound.
ICanvasMaker* g_canvasMaker = nullptr;

class CCGSurface final : public ICGSurface {
 public:
  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override {
    if (refCount_ == 0) return 0;
    if (--refCount_ > 0) return refCount_;
    if (surface_ != nullptr) surface_->Release();
    delete this;
    return 0;
  }
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override { return surface_->GetPixelAddress(x, y); }
  uint8_t* GetAlphaAddress(int32_t x, int32_t y) override { return surface_->GetAlphaAddress(x, y); }
  int32_t GetWidth() override { return surface_->GetWidth(); }
  int32_t GetHeight() override { return surface_->GetHeight(); }
  int32_t GetBitsPerPixel() override { return surface_->GetBitsPerPixel(); }
  int32_t GetPitch() override { return surface_->GetPitch(); }
  int32_t GetAlphaPitch() override { return surface_->GetAlphaPitch(); }
  bool HasPixelPlane() override { return surface_->HasPixelPlane(); }
  bool HasAlphaPlane() override { return surface_->HasAlphaPlane(); }
  int32_t Unused11(int32_t) override { return 0; }
  int32_t GetOriginX() override { return originX_; }
  int32_t GetOriginY() override { return originY_; }

  // The wrapper owns the surface from here on, so a failing decode releases it with itself.
  ISurface* Attach(ISurface* surface) { return surface_ = surface; }
  void SetOrigin(int32_t x, int32_t y) {
    originX_ = x;
    originY_ = y;
  }

 private:
  ~CCGSurface() = default;
  ISurface* surface_ = nullptr;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  int32_t refCount_ = 1;
};

enum class Format { kUnknown, kPms, kBmp, kQnt, kJpeg };

Format Detect(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 3) return Format::kUnknown;
  if (data[0] == 'P' && data[1] == 'M') return Format::kPms;
  if (data[0] == 'B' && data[1] == 'M') return Format::kBmp;
  if (std::memcmp(data, "QNT", 3) == 0) return Format::kQnt;
  static const uint8_t kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0};
  if (size > 10 && std::memcmp(data, kJfif, 4) == 0 && std::memcmp(data + 6, "JFIF", 4) == 0 &&
      data[10] == 0) {
    return Format::kJpeg;
  }
  return Format::kUnknown;
}

bool DecodePms(const uint8_t* data, size_t size, CCGSurface* picture) {
  PmsHeader h;
  if (!ReadPmsHeader(data, size, &h)) return false;
  ISurface* s;
  if (h.bitsPerPixel == 16) {
    s = h.HasAlpha() ? g_canvasMaker->CreateSurface(h.width, h.height, 24)
                     : g_canvasMaker->CreateSurfaceWithoutAlpha(h.width, h.height, 24);
  } else {
    s = g_canvasMaker->CreateAlphaSurface(h.width, h.height);
  }
  if (picture->Attach(s) == nullptr) return false;
  if (h.bitsPerPixel == 16) {
    if (!DecodePms16Stream(data, size, h.pixelOffset, h.width, h.height,
                           {s->GetPixelAddress(0, 0), size_t(s->GetPitch())})) {
      return false;
    }
    if (h.HasAlpha() &&
        !DecodePms8Stream(data, size, h.alphaOffset, h.width, h.height,
                          {s->GetAlphaAddress(0, 0), size_t(s->GetAlphaPitch())})) {
      return false;
    }
  } else if (!DecodePms8Stream(data, size, h.pixelOffset, h.width, h.height,
                               {s->GetAlphaAddress(0, 0), size_t(s->GetAlphaPitch())})) {
    return false;
  }
  picture->SetOrigin(h.originX, h.originY);
  return true;
}

// One zlib plane of the QNT path, with its messages.
bool InflateQntPlane(const uint8_t* stream, int32_t streamBytes, uint8_t* plane,
                     size_t planeBytes) {
  const char* zlibText = nullptr;
  switch (qntcore::InflatePlane(stream, size_t(streamBytes), plane, planeBytes, &zlibText)) {
    case qntcore::InflateResult::kOk:
      return true;
    case qntcore::InflateResult::kInitFailed:
      ShowText("inflateInit error");
      return false;
    case qntcore::InflateResult::kStreamFailed:
      componentcommon::ShowComponentError(kCaption, "%s\n%s",
                                          componentcommon::Cp932Text("展開エラー").c_str(),
                                          zlibText);
      return false;
    case qntcore::InflateResult::kEndFailed:
      ShowText("inflateEnd error");
      return false;
  }
  return false;
}

bool DecodeQnt(const uint8_t* data, size_t size, CCGSurface* picture) {
  qntcore::Header h;
  switch (qntcore::ReadHeader(data, size, qntcore::HeaderRules::kComponent, &h)) {
    case qntcore::HeaderResult::kOk:
      break;
    case qntcore::HeaderResult::kBadVersion:
      componentcommon::ShowComponentError(
          kCaption, "%s%d%s", componentcommon::Cp932Text("このQNTファイルのバージョン【 ").c_str(),
          h.version, componentcommon::Cp932Text(" 】には対応していません").c_str());
      return false;
    default:
      return false;
  }
  const bool hasAlpha = h.alphaSize > 0;
  ISurface* s = hasAlpha ? g_canvasMaker->CreateSurface(h.width, h.height, 24)
                         : g_canvasMaker->CreateSurfaceWithoutAlpha(h.width, h.height, 24);
  if (picture->Attach(s) == nullptr) return false;

  const int32_t width2 = h.Width2();
  const int32_t height2 = h.Height2();
  const size_t samples = size_t(width2) * size_t(height2);
  const size_t rowBytes = size_t(h.width) * 3;
  {
    std::unique_ptr<uint8_t[]> blocks(new (std::nothrow) uint8_t[samples * 3]);
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[samples * 3]);
    if (blocks == nullptr || pixels == nullptr) return false;
    if (!InflateQntPlane(data + h.headerSize, h.colourSize, blocks.get(), samples * 3)) {
      return false;
    }
    qntcore::JoinBlocks(blocks.get(), pixels.get(), width2, height2);
    qntcore::UnfilterPixels(pixels.get(), width2, height2);
    for (int32_t y = 0; y < h.height; ++y) {
      std::memcpy(s->GetPixelAddress(0, y), pixels.get() + size_t(y) * size_t(width2) * 3,
                  rowBytes);
    }
  }
  if (hasAlpha) {
    std::unique_ptr<uint8_t[]> alpha(new (std::nothrow) uint8_t[samples]);
    if (alpha == nullptr) return false;
    if (!InflateQntPlane(data + h.headerSize + h.colourSize, h.alphaSize, alpha.get(), samples)) {
      return false;
    }
    qntcore::UnfilterAlpha(alpha.get(), width2, height2);
    for (int32_t y = 0; y < h.height; ++y) {
      std::memcpy(s->GetAlphaAddress(0, y), alpha.get() + size_t(y) * size_t(width2),
                  size_t(h.width));
    }
  }
  picture->SetOrigin(h.originX, h.originY);
  return true;
}

// The JPEG core's rows: a surface without alpha, attached to the picture as soon as it is made.
uint8_t* MakeJpegRows(void* context, int32_t width, int32_t height, size_t* pitch) {
  auto* picture = static_cast<CCGSurface*>(context);
  ISurface* s = picture->Attach(g_canvasMaker->CreateSurfaceWithoutAlpha(width, height, 24));
  if (s == nullptr) return nullptr;
  *pitch = size_t(s->GetPitch());
  return s->GetPixelAddress(0, 0);
}

class CImageReader final : public IImageReader {
 public:
  int32_t AddRef() override { return 1; }
  int32_t Release() override {
    // The factory belongs to CanvasMaker: it is let go, never released.
    canvasMaker_ = nullptr;
    g_canvasMaker = nullptr;
    module_ = nullptr;
    bound_ = false;
    return 0;
  }

  ICGSurface* Decode(const void* data, int32_t size) override {
    if (!bound_ && !Bind()) return nullptr;
    auto* picture = new (std::nothrow) CCGSurface;
    if (picture == nullptr) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t length = size > 0 ? size_t(size) : 0;
    bool decoded = false;
    switch (Detect(bytes, size)) {
      case Format::kPms:
        decoded = DecodePms(bytes, length, picture);
        break;
      case Format::kQnt:
        decoded = DecodeQnt(bytes, length, picture);
        break;
      case Format::kJpeg:
        decoded = DecodeJpeg(bytes, length, {picture, MakeJpegRows});
        break;
      case Format::kBmp:
      case Format::kUnknown:
        ShowText("未対応のＣＧフォーマットを展開しようとしました");
        break;
    }
    if (!decoded) {
      picture->Release();
      return nullptr;
    }
    return picture;
  }

 private:
  bool Bind() {
    const componentcommon::BoundComponent bound =
        componentcommon::BindLoadedComponent(kModuleName);
    if (bound.module == nullptr) return false;
    module_ = bound.module;
    if (bound.createInterface == nullptr) {
      ShowText("CreateInterfaceの取得に失敗しました");
      return false;
    }
    auto* maker = static_cast<ICanvasMaker*>(bound.createInterface(&id_));
    if (maker == nullptr) {
      ShowText("CreateInterfaceに失敗しました");
      return false;
    }
    canvasMaker_ = maker;
    g_canvasMaker = maker;
    bound_ = true;
    return true;
  }

  static constexpr char kModuleName[] = "CanvasMaker";
  void* module_ = nullptr;
  componentcommon::ComponentId id_ = canvasmakerdll::kCanvasMakerId;
  ICanvasMaker* canvasMaker_ = nullptr;
  bool bound_ = false;
};

CImageReader g_reader;

void* TheReader() {
  return static_cast<IImageReader*>(&g_reader);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kImageReaderId, TheReader},
};

}  // namespace
}  // namespace imagereaderdll

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, imagereaderdll::kInterfaces);
}
