// ImageReader: the static decoder, its CanvasMaker binding (factory A), the decoded picture with
// its origin, and its CreateInterface. The decoding itself is picture_decode.cpp. Any failure
// gives null after the partial picture is released.
#include <new>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_frame.h"
#include "components/imagereader/imagereader_interfaces.h"
#include "components/imagereader/picture_decode.h"

namespace imagereaderdll {
namespace {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;

// The factory the decoders make their surfaces with; null while unbound.
ICanvasMaker* g_canvasMaker = nullptr;

// Holds one ISurface and the picture's origin. The forwarding methods use surface_ without a test,
// so a picture may reach a caller only after Attach has given it a real surface; Decode ensures
// this by returning the wrapper only when the decode succeeded.
class CCGSurface final : public ICGSurface {
 public:
  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override {
    if (refCount_ == 0) return 0;
    if (--refCount_ > 0) return refCount_;
    // surface_ is still null when the decode failed before a surface was made, for instance on an
    // unknown format.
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

  void Attach(ISurface* surface) { surface_ = surface; }
  void SetOrigin(int32_t x, int32_t y) {
    originX_ = x;
    originY_ = y;
  }

 private:
  // Private and not virtual: the object goes away only through Release, and the interface keeps
  // its slot order without a destructor.
  ~CCGSurface() = default;
  ISurface* surface_ = nullptr;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  // Starts at 1 for the reference that Decode returns, so a caller who never calls AddRef frees
  // the picture with one Release.
  int32_t refCount_ = 1;
};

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
    // Binding waits for the first Decode. A failed Bind leaves bound_ false, so a later call tries
    // again.
    if (!bound_ && !Bind()) return nullptr;
    auto* picture = new (std::nothrow) CCGSurface;
    if (picture == nullptr) return nullptr;
    // Only the maker is given; the surface starts null and the origin 0, 0, so both are valid to
    // hand to the wrapper even after an early failure.
    DecodedPicture decoded{g_canvasMaker};
    const bool done = DecodePicture(static_cast<const uint8_t*>(data), size, &decoded);
    // The wrapper owns the surface from here on, so a failed decode releases it with itself.
    picture->Attach(decoded.surface);
    picture->SetOrigin(decoded.originX, decoded.originY);
    if (!done) {
      picture->Release();
      return nullptr;
    }
    return picture;
  }

 private:
  // A component that is not loaded fails without a message, while the two later failures show one.
  // bound_ is set last, once both factory pointers are in place.
  bool Bind() {
    const componentcommon::BoundComponent bound =
        componentcommon::BindLoadedComponent(kModuleName);
    if (bound.module == nullptr) return false;
    module_ = bound.module;
    if (bound.createInterface == nullptr) {
      ShowReaderMessage("CreateInterfaceの取得に失敗しました");
      return false;
    }
    auto* maker = static_cast<ICanvasMaker*>(bound.createInterface(&id_));
    if (maker == nullptr) {
      ShowReaderMessage("CreateInterfaceに失敗しました");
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
  // The cast to the interface comes before the one to void*, because the receiver turns the bare
  // address straight back into an IImageReader*.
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
