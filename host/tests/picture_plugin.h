// A picture in memory and a renderer plug-in that draws it over the whole view, one texel per
// view pixel: what the presenter tests put on the screen and read back.
#pragma once

#include <cstdint>
#include "foundation/interface.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "host/surface_updater.h"
#include "image/canvas_maker.h"
#include "render/graph_engine.h"

namespace testsupport {

// A 32-bit picture, made the way the engine makes its surfaces.
class Picture final : public canvasmaker::CSurface {
 public:
  Picture(int32_t width, int32_t height) { Create(width, height, 32); }
};

// Draws its picture over the whole view.
class PicturePlugin final : public common::RefCounted<IDXPlugin> {
 public:
  PicturePlugin(IGraphEngine* engine, ISurface* picture) : engine_(engine), picture_(picture) {}
  bool Prepare() override { return true; }
  bool Draw() override {
    const float w = float(picture_->GetWidth());
    const float h = float(picture_->GetHeight());
    const tarn::CSurfaceD3DUpdater::QuadVertex quad[4] = {
        {0, 0, 0.5f, 1, {255, 255, 255, 255}, 0, 0},
        {w, 0, 0.5f, 1, {255, 255, 255, 255}, 1, 0},
        {0, h, 0.5f, 1, {255, 255, 255, 255}, 0, 1},
        {w, h, 0.5f, 1, {255, 255, 255, 255}, 1, 1},
    };
    static constexpr uint32_t kKinds[] = {kElementPosition4, kElementColor0, kElementTexCoord0};
    const auto texture = common::AdoptRef(engine_->GetSurfaceTexture(picture_, false));
    const auto buffer = common::AdoptRef(engine_->CreateVertexBuffer());
    const bool ok =
        texture != nullptr && buffer != nullptr && buffer->CreateWithData(4, kKinds, 3, quad) &&
        texture->Bind(0, kFilterPoint, 0, true) &&
        engine_->SetTransformedSpriteShader(true, false, false, true, false, 0xFFFFFFFF) &&
        buffer->Bind() && buffer->DrawTriangleStrip();
    return ok;
  }
  bool Detach() override { return engine_->RemovePlugin(this); }
  bool IsDrawing() override { return true; }

 private:
  IGraphEngine* engine_;
  ISurface* picture_;
};

}  // namespace testsupport
