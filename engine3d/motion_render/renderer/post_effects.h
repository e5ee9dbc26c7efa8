// The screen-space post effects of a 3D scene: ambient occlusion (the occlusion drawn from the
// depth map, blurred, and laid over the opaque scene) and depth of field (the finished scene
// blurred and mixed with the sharp one by depth). Values that are not finite never reach the
// shaders: the occlusion pass is skipped for that frame (and its composite with it), and depth
// of field shows the sharp picture.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/motion_render/renderer/render_target.h"

namespace teskengine {

// The occlusion colour of SSAO entries 0 to 2 (each x 255, truncated), red in the high byte.
uint32_t SSAOColorFromParams(const std::vector<float>& params);

class CSSAOFrame {
 public:
  bool Create(int32_t width, int32_t height, IGraphEngine* graph);
  void Release();
  bool Restore(IGraphEngine* graph);
  // Entries 3 to 8 of `params` are the shader's six values (0 when missing).
  bool RenderOcclusion(IGraphEngine* graph, ITexture* depthMap, int32_t depthWidth,
                       int32_t depthHeight, const CProjection& projection,
                       const std::vector<float>& params);
  // Over the scene in the current viewport (the scene's viewport or its target).
  bool Composite(IGraphEngine* graph, uint32_t rgb, bool occlusionOnly);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  CRenderTarget& occlusion() { return occlusion_; }
  CBlurBuffer& blur() { return blur_; }

 private:
  int32_t width_ = 0, height_ = 0;
  CSprite sprite_;        // the occlusion target's size, for the occlusion pass
  CSprite screenSprite_;  // the game screen's size, for the composite
  CRenderTarget occlusion_;
  CBlurBuffer blur_;
  bool drawn_ = false;  // whether this frame's occlusion was drawn
};

class CDOFFrame {
 public:
  bool Create(int32_t width, int32_t height, IGraphEngine* graph);
  void Release();
  bool Restore(IGraphEngine* graph);
  bool Draw(ITexture* scene, ITexture* depthMap, IGraphEngine* graph, float farClip, float p0,
            float p1, float p2Scaled);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  CBlurBuffer& blur() { return blur_; }

 private:
  int32_t width_ = 0, height_ = 0;
  CBlurBuffer blur_;
  CSprite sprite_;
};

}  // namespace teskengine
