// Ambient occlusion and depth of field (see post_effects.h).
#include "engine3d/motion_render/renderer/post_effects.h"

#include <cmath>

namespace teskengine {
namespace {

// Draws two screen effects from textures the frame has already rendered: occlusion worked out from
// a depth map, and a blur mixed into the finished scene by depth. Both frames own a blur buffer
// and a screen quad of the effect's size, made in Create and refilled in Restore. The occlusion
// comes in two steps, RenderOcclusion and later Composite, joined by a flag saying whether there
// is a result to lay down. Both effects set their own depth and blend state and reset the render
// state after drawing their filter. The small helpers turn loose parameter lists into bounded
// values.
bool PostSizeAllowed(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxTargetSide && height <= kMaxTargetSide;
}

// A short list from the caller reads as zeros, so no length check is needed where the entries are
// used.
float PostEntry(const std::vector<float>& list, size_t i) {
  return i < list.size() ? list[i] : 0.0f;
}

uint32_t PostChannel(float value) {
  const float scaled = value * 255.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
  // Together with the upper bound this keeps the conversion to an integer in range: 0.5 becomes
  // 127.5 and then 127, and infinity becomes 255.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return uint32_t(scaled);
}

}  // namespace

// The shifts bind tighter than the ors. Entries {1, 0.5, 0} give 255, 127 and 0, so the colour is
// 0xFF7F00.
uint32_t SSAOColorFromParams(const std::vector<float>& params) {
  return PostChannel(PostEntry(params, 0)) << 16 | PostChannel(PostEntry(params, 1)) << 8 |
         PostChannel(PostEntry(params, 2));
}

// ---- CSSAOFrame

bool CSSAOFrame::Create(int32_t width, int32_t height, IGraphEngine* graph) {
  // Old resources go first, and the size is stored last, so after a failed creation width() and
  // height() read 0. screenSprite_ is not made here, because its size is only known in Composite.
  Release();
  if (!PostSizeAllowed(width, height)) return false;
  if (!sprite_.Create(graph, float(width), float(height), 1, 1.0f, 1.0f)) return false;
  if (!occlusion_.Create(width, height, kRenderTextureRGBA8, 0, false, graph)) return false;
  if (!blur_.Create(kRenderTextureRGBA8, width, height, 3, graph, false, true)) return false;
  width_ = width;
  height_ = height;
  return true;
}

void CSSAOFrame::Release() {
  blur_.Release();
  sprite_.Release();
  screenSprite_.Release();
  occlusion_.Release();
  width_ = height_ = 0;
  drawn_ = false;
}

// Only the vertex quads are refilled; the render targets are drawn again in each frame that uses
// them. A quad not yet built counts as restored.
bool CSSAOFrame::Restore(IGraphEngine* graph) {
  return sprite_.Restore(graph) && screenSprite_.Restore(graph) && blur_.Restore(graph);
}

bool CSSAOFrame::RenderOcclusion(IGraphEngine* graph, ITexture* depthMap, int32_t depthWidth,
                                 int32_t depthHeight, const CProjection& projection,
                                 const std::vector<float>& params) {
  // Cleared before any check, so on every early return Composite finds no result and does not lay
  // down an older frame's occlusion.
  drawn_ = false;
  if (graph == nullptr || depthMap == nullptr) return false;
  float s[6];
  bool finite = std::isfinite(projection.fov) && std::isfinite(projection.nearClip) &&
                std::isfinite(projection.farClip);
  for (size_t i = 0; i < 6; ++i) {
    s[i] = PostEntry(params, 3 + i);
    finite = finite && std::isfinite(s[i]);
  }
  // Success with drawn_ still false: the frame goes on and Composite skips its work.
  if (!finite) return true;  // skipped this frame
  if (!graph->SetDepthTest(false) || !graph->SetDepthWrite(false) || !graph->SetBlendKind(0))
    return false;
  if (!graph->SetSSAOFilter(projection.width, projection.height, projection.fov,
                            projection.nearClip, projection.farClip, s[0], s[1], s[2], s[3], s[4],
                            s[5], depthWidth, depthHeight))
    return false;
  if (!occlusion_.BeginRender()) return false;
  const bool drawn = depthMap->Bind(0, kFilterPoint, 0, true) && sprite_.Draw();
  // Ended whether or not the quad was drawn, and the state is reset before either result is
  // tested, so a failure does not leave the target or the filter active.
  const bool ended = occlusion_.EndRender();
  graph->ResetRenderState();
  if (!drawn || !ended) return false;
  if (!blur_.Blur(graph, occlusion_.texture(), depthWidth, depthHeight)) return false;
  drawn_ = true;
  return true;
}

bool CSSAOFrame::Composite(IGraphEngine* graph, uint32_t rgb, bool occlusionOnly) {
  if (graph == nullptr) return false;
  if (!drawn_) return true;  // no occlusion this frame
  // Drawn in the viewport the scene was drawn in (the model's viewport, or the whole scene
  // target): the sprite shader maps the game screen onto it, so the sprite spans the game screen.
  const int32_t screenWidth = graph->GetViewWidth(), screenHeight = graph->GetViewHeight();
  // The quad is rebuilt only when the game screen changes size. The built() test is needed as
  // well, since a released sprite keeps its old width and height.
  if (!screenSprite_.built() || screenSprite_.width() != float(screenWidth) ||
      screenSprite_.height() != float(screenHeight)) {
    if (!screenSprite_.Create(graph, float(screenWidth), float(screenHeight), 1, 1.0f, 1.0f))
      return false;
  }
  if (!graph->SetDepthTest(false) || !graph->SetDepthWrite(false)) return false;
  IRenderTexture* blurred = blur_.result();
  if (blurred == nullptr || !blurred->Bind(0, kFilterPoint, 0, true)) return false;
  // The top byte is forced to full alpha whatever the caller passed: 0x102030 becomes 0xFF102030.
  // Showing the occlusion alone uses white in place of the scene's occlusion colour.
  const uint32_t color = occlusionOnly ? 0xFFFFFFFFu : (0xFF000000u | (rgb & 0xFFFFFFu));
  if (!graph->SetTransformedSpriteShader(true, false, false, true, false, color)) return false;
  return graph->SetBlendKind(occlusionOnly ? kBlendInverseAlpha : kBlendAlpha) &&
         screenSprite_.Draw();
}

// ---- CDOFFrame

bool CDOFFrame::Create(int32_t width, int32_t height, IGraphEngine* graph) {
  Release();
  if (!PostSizeAllowed(width, height)) return false;
  // Uses 11 taps where the occlusion blur uses 3, for a much wider spread.
  if (!blur_.Create(kRenderTextureRGBA8, width, height, 11, graph, false, true)) return false;
  if (!sprite_.Create(graph, float(width), float(height), 1, 1.0f, 1.0f)) return false;
  width_ = width;
  height_ = height;
  return true;
}

void CDOFFrame::Release() {
  sprite_.Release();
  blur_.Release();
  width_ = height_ = 0;
}

bool CDOFFrame::Restore(IGraphEngine* graph) {
  return blur_.Restore(graph) && sprite_.Restore(graph);
}

bool CDOFFrame::Draw(ITexture* scene, ITexture* depthMap, IGraphEngine* graph, float farClip,
                     float p0, float p1, float p2Scaled) {
  if (scene == nullptr || depthMap == nullptr || graph == nullptr) return false;
  if (!std::isfinite(farClip) || !std::isfinite(p0) || !std::isfinite(p1) ||
      !std::isfinite(p2Scaled)) {
    // Lens values of 0 give the sharp picture.
    p0 = p1 = p2Scaled = 0.0f;
    if (!std::isfinite(farClip)) farClip = 0.0f;
  }
  // The blur must come first: it sets its own filter and resets the render state, which would undo
  // the set-up made below for the mix.
  if (!blur_.Blur(graph, scene, scene->GetWidth(), scene->GetHeight())) return false;
  if (!graph->SetDepthTest(false) || !graph->SetDepthWrite(false) || !graph->SetBlendKind(0))
    return false;
  // The shader's inputs by stage: 0 the sharp scene, 1 the blurred one, 2 the depth map. Scene and
  // depth use point filtering, so their texels are read unmixed.
  if (!scene->Bind(0, kFilterPoint, 0, true) || blur_.result() == nullptr ||
      !blur_.result()->Bind(1, kFilterLinear, 0, true) || !depthMap->Bind(2, kFilterPoint, 0, true))
    return false;
  if (!graph->SetDepthOfFieldFilter(farClip, p0, p1, p2Scaled, sprite_.width(), sprite_.height()))
    return false;
  const bool drawn = sprite_.Draw();
  graph->ResetRenderState();
  return drawn;
}

}  // namespace teskengine
