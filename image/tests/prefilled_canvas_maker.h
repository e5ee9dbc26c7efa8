// A canvas maker whose surfaces for filling come with every pixel byte set to a chosen value, so
// that a test can show a decoder's output does not depend on what its surface held before.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/canvas_maker.h"

namespace imagetest {

class PrefilledCanvasMaker : public canvasmaker::CCanvasMaker {
 public:
  explicit PrefilledCanvasMaker(uint8_t fill) : fill_(fill) {}

  ISurface* CreateSurfaceToFill(SurfaceContent content, int32_t width, int32_t height) override {
    ISurface* s = CCanvasMaker::CreateSurfaceToFill(content, width, height);
    if (s == nullptr) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
      std::memset(s->GetPixelAddress(0, y), fill_, size_t(width) * 4);
    }
    ++made;
    return s;
  }

  int made = 0;

 private:
  uint8_t fill_;
};

// Every byte of the surface's rows and the spare run after them.
inline std::vector<uint8_t> SurfaceBytes(ISurface* s) {
  const uint8_t* base = s->GetPixelAddress(0, 0);
  return std::vector<uint8_t>(base, base + size_t(s->GetPitch()) * size_t(s->GetHeight()) + 40);
}

}  // namespace imagetest
