// What the renderer benchmarks share: a hidden window with a renderer on it, kept for the whole
// run, on Mesa's software rasteriser headless (SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 unless
// the environment says otherwise), and noise to fill their pictures with.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "platform/window.h"
#include "render/detail/memory_surface.h"
#include "render/graph_engine_gl.h"

namespace benchrender {

struct HeadlessRenderer {
  HeadlessRenderer(const char* title, int32_t width, int32_t height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    platform::WindowCreateParams params;
    params.title = title;
    params.style = 0;
    params.x = params.y = 0;
    params.width = width;
    params.height = height;
    params.proc = platform::DefWindowProc;
    window = platform::CreateWindowEx(params);
    engine = new graphengined3d11::CGraphEngine(width, height, width, height, window, nullptr,
                                                nullptr, false);
    ok = window != nullptr && engine->Initialize();
  }
  platform::HWND window = nullptr;
  graphengined3d11::CGraphEngine* engine = nullptr;
  bool ok = false;
};

// Face culling as it was when this was made, put back when it goes. The graph engine turns culling
// on once at start and keeps it (the back faces of its meshes rely on it); a hand-written loop that
// turns it off keeps one of these around itself, or every engine frame run later in the process
// would rasterise back faces too.
class CullFaceKept {
 public:
  CullFaceKept() : enabled_(glIsEnabled(GL_CULL_FACE) == GL_TRUE) {}
  ~CullFaceKept() {
    if (enabled_) glEnable(GL_CULL_FACE);
  }
  CullFaceKept(const CullFaceKept&) = delete;
  CullFaceKept& operator=(const CullFaceKept&) = delete;

 private:
  bool enabled_;
};

// Every byte of the surface's `width` x `height` pixels drawn from `rng`.
inline void FillWithNoise(graphengined3d11::CSurface* surface, int32_t width, int32_t height,
                          std::mt19937& rng) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = surface->GetPixelAddress(0, y);
    for (int32_t x = 0; x < width * 4; ++x) p[x] = uint8_t(rng());
  }
}

}  // namespace benchrender
