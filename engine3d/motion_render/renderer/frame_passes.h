// The pass order of one 3D frame, as the scene view drives it: shadow maps, the depth map, the
// occlusion, then the main drawing (opaque, edges, the occlusion composite, depth-only, alpha and
// line passes, debug views) and the depth-of-field composite. The view owns the targets and
// effects and hands them in; what is null is off.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/core/draw_instance.h"
#include "engine3d/motion_render/renderer/post_effects.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "engine3d/motion_render/renderer/shadow_map.h"

namespace teskengine {

// A drawable that casts a shadow draws itself into the map being rendered.
class IShadowCaster {
 public:
  virtual bool DrawShadow(CShadowMap& map) = 0;

 protected:
  ~IShadowCaster() = default;
};

struct CFrameResources {
  CSplitShadowMap* shadows = nullptr;  // shadows on when given and holding maps
  int32_t fittingMode = 0;
  CSphereVolumeList casterVolumes;
  std::vector<IShadowCaster*> casters;
  std::vector<float> splitDepths;  // depth a, b of split i: entries i and i + 1
  float shadowValue = 0.0f;
  CRenderTarget* depthMap = nullptr;  // pass 3 drawn into it when given
  CSSAOFrame* ssao = nullptr;
  std::vector<float> ssaoParams;
  CProjection projection;
  CRenderTarget* dofTarget = nullptr;  // with `dof`: the scene is drawn into it
  CDOFFrame* dof = nullptr;
  float dofParams[3] = {0.0f, 0.0f, 0.0f};
  bool edge = false;
  int32_t debugSwitch5 = 0;  // 4: the occlusion alone, no alpha passes
  bool shadowDebugView = false;
};

// One frame of `drawables` (already sorted) with the renderer's parameters as refreshed by the
// caller. False at the first failing step.
bool DrawFramePasses(CRenderer& renderer, CDrawInstanceList& drawables, CFrameResources& frame);

}  // namespace teskengine
