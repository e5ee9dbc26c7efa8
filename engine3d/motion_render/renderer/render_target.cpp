// Render targets, screen sprites and blur buffers (see render_target.h).
#include "engine3d/motion_render/renderer/render_target.h"

#include "engine3d/core/error_log.h"
#include "foundation/engine_text.h"

namespace teskengine {

// Owns the graph objects behind the post effects and keeps enough about them to draw, rebuild and
// free them. A target wraps one render texture between a begin and an end, a sprite keeps four
// vertices together with the values they were made from, and a blur buffer joins two targets and a
// sprite. Each Create releases what was held before, so an object can be created again at another
// size. Blur draws its source into the first target and that target into the second, which then
// holds the result until the next call.
bool CRenderTarget::Create(int32_t width, int32_t height, int32_t format, int32_t multisample,
                           bool flag, IGraphEngine* graph) {
  Release();
  if (graph == nullptr || width < 1 || height < 1 || width > kMaxTargetSide ||
      height > kMaxTargetSide)
    return false;
  texture_ = graph->CreateRenderTexture();
  if (texture_ == nullptr) return false;
  if (!texture_->CreateTarget(width, height, 1, format, multisample, flag)) {
    // Refusal by the graphics device is shown to the user, unlike a bad size or a missing graph
    // engine, which only return false.
    ReportError(ENGINE_TEXT(
        "レンダーターゲットの作成に失敗しました\nビデオカードが対応していない可能性があります"));
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  flag_ = flag;
  multisample_ = multisample;
  created_ = true;
  return true;
}

void CRenderTarget::Release() {
  if (texture_ != nullptr) texture_->Release();
  // Cleared so that a second Release, such as the destructor's after an explicit one, finds
  // nothing to free.
  texture_ = nullptr;
  width_ = height_ = 0;
  flag_ = false;
  multisample_ = 0;
  created_ = false;
}

bool CRenderTarget::BeginRender() {
  return texture_ != nullptr && texture_->Begin();
}

bool CRenderTarget::EndRender() {
  // Ending without a texture succeeds while beginning without one fails, so the failure is told
  // once, at the start.
  return texture_ == nullptr || texture_->End();
}

bool CSprite::Create(IGraphEngine* graph, float width, float height, uint8_t flag, float u, float v,
                     float x, float y) {
  Release();
  if (graph == nullptr) return false;
  buffer_ = graph->CreateVertexBuffer();
  if (buffer_ == nullptr) return false;
  if (!buffer_->Create(4, kSpriteVertexKinds, 3, true) ||
      !Fill(x, y, width, height, 0xFFFFFFFFu, u, v, graph)) {
    Release();
    return false;
  }
  // Kept only after the buffer was filled, as the source for Restore. The position is stored
  // without the half-pixel shift, which Fill applies anew on each call.
  x_ = x, y_ = y, width_ = width, height_ = height;
  flag_ = flag;
  color_ = 0xFFFFFFFFu;
  u_ = u, v_ = v;
  built_ = true;
  return true;
}

bool CSprite::Fill(float x, float y, float width, float height, uint32_t color, float u, float v,
                   IGraphEngine* graph) {
  if (buffer_ == nullptr) return false;
  // Where the graph engine asks for it, the quad moves half a pixel so that texels line up with
  // pixels: a quad at 0 with width 640 then spans -0.5 to 639.5. Only the local copies change.
  if (graph != nullptr && graph->NeedsHalfPixelOffset()) {
    x -= 0.5f;
    y -= 0.5f;
  }
  auto* out = static_cast<SpriteVertex*>(buffer_->Lock());
  if (out == nullptr) return false;
  // The corners run in the zigzag a triangle strip needs: (x, y), then across, then the next row.
  // The first three form one triangle and the last three the other. Swapping two of them would
  // fold the quad.
  out[0] = {x, y, 0.5f, 1.0f, color, 0.0f, 0.0f};
  out[1] = {x + width, y, 0.5f, 1.0f, color, u, 0.0f};
  out[2] = {x, y + height, 0.5f, 1.0f, color, 0.0f, v};
  out[3] = {x + width, y + height, 0.5f, 1.0f, color, u, v};
  return buffer_->Unlock();
}

bool CSprite::Draw() {
  return buffer_ != nullptr && buffer_->Bind() && buffer_->DrawTriangleStrip();
}

bool CSprite::Restore(IGraphEngine* graph) {
  // A buffer that still has its data is left alone, so the call costs little when nothing was
  // lost.
  if (buffer_ == nullptr || buffer_->HasData()) return true;
  return Fill(x_, y_, width_, height_, color_, u_, v_, graph);
}

void CSprite::Release() {
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
  // The size fields stay as they were, so built() is what tells whether the quad exists.
  built_ = false;
}

bool CBlurBuffer::Create(int32_t format, int32_t width, int32_t height, int32_t taps,
                         IGraphEngine* graph, bool g, bool w) {
  Release();
  // Two targets are needed because a texture cannot be read while it is being drawn into. Both
  // have the same size and format, and the sprite covers them fully.
  if (!targetA_.Create(width, height, format, 0, false, graph) ||
      !targetB_.Create(width, height, format, 0, false, graph)) {
    ReportError(
        ENGINE_TEXT("CBlurBuffer::Create()\nレンダーターゲットテクスチャの作成に失敗しました\n"
                    "ビデオカードがこのテクスチャフォーマットに対応していない可能性があります"));
    return false;
  }
  if (!sprite_.Create(graph, float(width), float(height), 1, 1.0f, 1.0f)) return false;
  g_ = g;
  w_ = w;
  taps_ = taps;
  return true;
}

// The width and height go to the filter only; the area drawn is that of the targets and sprite
// fixed in Create.
bool CBlurBuffer::Blur(IGraphEngine* graph, ITexture* source, int32_t width, int32_t height) {
  if (graph == nullptr || source == nullptr || targetA_.texture() == nullptr) return false;
  if (!graph->SetDepthTest(false) || !graph->SetDepthWrite(false) || !graph->SetBlendKind(0))
    return false;
  if (!graph->SetBlurFilter(g_, w_, taps_, true, width, height)) return false;
  if (!targetA_.BeginRender()) return false;
  const bool horizontal = source->Bind(0, kFilterLinear, 0, true) && sprite_.Draw();
  // EndRender stands first in the test so that it runs even when the draw failed.
  if (!targetA_.EndRender() || !horizontal) return false;
  // Clears the first pass's state before the second filter is set and target A changes from output
  // to input.
  graph->ResetRenderState();
  if (!graph->SetBlurFilter(g_, w_, taps_, false, width, height)) return false;
  if (!targetA_.texture()->Bind(0, kFilterLinear, 0, true)) return false;
  if (!targetB_.BeginRender()) return false;
  const bool vertical = sprite_.Draw();
  if (!targetB_.EndRender() || !vertical) return false;
  // Target A is drawn into again by the next Blur, so it must not stay bound as a texture.
  targetA_.texture()->Unbind(0);
  graph->ResetRenderState();
  return true;
}

bool CBlurBuffer::Restore(IGraphEngine* graph) {
  return sprite_.Restore(graph);
}

void CBlurBuffer::Release() {
  targetA_.Release();
  targetB_.Release();
  sprite_.Release();
}

}  // namespace teskengine
