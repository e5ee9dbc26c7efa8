// A picture in memory and a renderer plug-in that draws it over the whole view, one texel per
// view pixel: what the presenter tests put on the screen and read back.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/interface.h"
#include "foundation/surface.h"
#include "host/surface_updater.h"
#include "render/graph_engine.h"

namespace testsupport {

// A 32-bit surface over memory of its own.
class Picture final : public common::TRefCounted<ISurface> {
 public:
  Picture(int32_t w, int32_t h) : w_(w), h_(h), bytes_(size_t(w) * size_t(h) * 4, 0) {}
  uint8_t* GetPixelAddress(int32_t x, int32_t y) override {
    return bytes_.data() + (size_t(y) * size_t(w_) + size_t(x)) * 4;
  }
  uint8_t* GetAlphaAddress(int32_t, int32_t) override { return nullptr; }
  int32_t GetWidth() override { return w_; }
  int32_t GetHeight() override { return h_; }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetPitch() override { return w_ * 4; }
  int32_t GetAlphaPitch() override { return 0; }
  bool HasPixel() override { return true; }
  bool HasAlpha() override { return true; }

 private:
  int32_t w_, h_;
  std::vector<uint8_t> bytes_;
};

// Draws its picture over the whole view.
class PicturePlugin final : public common::TRefCounted<IDXPlugin> {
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
    ITexture* texture = engine_->GetSurfaceTexture(picture_, false);
    IVertexBuffer* buffer = engine_->CreateVertexBuffer();
    const bool ok =
        texture != nullptr && buffer != nullptr && buffer->CreateWithData(4, kKinds, 3, quad) &&
        texture->Bind(0, kFilterPoint, 0, true) &&
        engine_->SetTransformedSpriteShader(true, false, false, true, false, 0xFFFFFFFF) &&
        buffer->Bind() && buffer->DrawTriangleStrip();
    if (buffer) buffer->Release();
    if (texture) texture->Release();
    return ok;
  }
  bool Detach() override { return engine_->RemovePlugin(this); }
  bool IsDrawing() override { return true; }

 private:
  IGraphEngine* engine_;
  ISurface* picture_;
};

}  // namespace testsupport
