// Test helpers for the component shared objects: a component loaded from build/bin with dlopen
// (as a host loads it, never linked), surfaces of CanvasMaker filled with random pixels and alpha,
// and reading a pixel back.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_frame.h"
#include "platform/shared_library.h"

namespace testsupport {

// One component opened from a folder (build/bin by default) and closed again at the end.
class LoadedComponent {
 public:
  explicit LoadedComponent(const std::string& name,
                           const std::string& folder = PLAYHOST_COMPONENT_DIR)
      : module_(platform::OpenModule(folder + "/" + name + ".so")) {
    if (module_ != nullptr) {
      create_ = reinterpret_cast<componentcommon::CreateInterfaceFunction>(
          platform::FindExport(module_, "CreateInterface"));
    }
  }
  ~LoadedComponent() { platform::CloseModule(module_); }
  LoadedComponent(const LoadedComponent&) = delete;
  LoadedComponent& operator=(const LoadedComponent&) = delete;

  bool loaded() const { return module_ != nullptr && create_ != nullptr; }
  void* module() const { return module_; }
  void* Create(const componentcommon::ComponentId& id) const { return CreateFrom(&id); }
  // CreateInterface with any pointer, null included.
  void* CreateFrom(const componentcommon::ComponentId* id) const {
    return create_ != nullptr ? create_(id) : nullptr;
  }
  template <class T>
  T* Get(const componentcommon::ComponentId& id) const {
    return static_cast<T*>(Create(id));
  }

 private:
  void* module_;
  componentcommon::CreateInterfaceFunction create_ = nullptr;
};

// Releases a surface at the end of a scope (factory-A surfaces have one owner).
struct SurfaceReleaser {
  void operator()(canvasmakerdll::ISurface* s) const {
    if (s != nullptr) s->Release();
  }
};
using SurfacePtr = std::unique_ptr<canvasmakerdll::ISurface, SurfaceReleaser>;

// Fills every pixel byte (8, 16 or 24 bits) and every alpha byte with random values; `alphaBias`
// makes a third of the alpha bytes 0 and a third 255, so the shortcuts of the blends are met.
inline void FillRandom(canvasmakerdll::ISurface* s, std::mt19937& random, bool alphaBias = true) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    if (s->HasPixelPlane()) {
      uint8_t* row = s->GetPixelAddress(0, y);
      for (int32_t i = 0; i < s->GetWidth() * s->GetBitsPerPixel() / 8; ++i)
        row[i] = uint8_t(byte(random));
    }
    if (s->HasAlphaPlane()) {
      uint8_t* row = s->GetAlphaAddress(0, y);
      for (int32_t x = 0; x < s->GetWidth(); ++x) {
        const int pick = byte(random) % 3;
        row[x] = !alphaBias || pick == 2 ? uint8_t(byte(random)) : pick == 0 ? 0 : 255;
      }
    }
  }
}

// A new surface from the factory, filled at random (null when the factory refuses it).
inline SurfacePtr RandomSurface(canvasmakerdll::ICanvasMaker* maker, int32_t w, int32_t h,
                                int32_t bitsPerPixel, std::mt19937& random, bool alpha = true) {
  SurfacePtr s(alpha ? maker->CreateSurface(w, h, bitsPerPixel)
                     : maker->CreateSurfaceWithoutAlpha(w, h, bitsPerPixel));
  if (s) FillRandom(s.get(), random);
  return s;
}

// The pixel planes' rows of a block copied out, w * bytes per pixel bytes a row (for comparing).
inline std::vector<uint8_t> PixelBytes(canvasmakerdll::ISurface* s) {
  std::vector<uint8_t> out;
  const int32_t rowBytes = s->GetWidth() * s->GetBitsPerPixel() / 8;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    const uint8_t* row = s->GetPixelAddress(0, y);
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

inline std::vector<uint8_t> AlphaBytes(canvasmakerdll::ISurface* s) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    const uint8_t* row = s->GetAlphaAddress(0, y);
    out.insert(out.end(), row, row + s->GetWidth());
  }
  return out;
}

}  // namespace testsupport
