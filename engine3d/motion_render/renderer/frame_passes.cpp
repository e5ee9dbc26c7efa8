// The pass order of one 3D frame (see frame_passes.h).
#include "engine3d/motion_render/renderer/frame_passes.h"

#include "engine3d/core/math3d.h"
#include "render/graph_engine.h"

namespace teskengine {
namespace {

// Every split: fitted, begun, its casters drawn, ended (blurred). A split whose light matrix
// cannot be used is not drawn, and the frame goes without shadows.
bool DrawShadowMaps(CFrameResources& frame, bool& shadowsDrawn) {
  // Cleared first, so every early return below leaves the frame marked as having no shadows.
  shadowsDrawn = false;
  CSplitShadowMap& split = *frame.shadows;
  const std::vector<float>& depths = frame.splitDepths;
  for (size_t i = 0; i < split.maps().size(); ++i) {
    // Indexes past the end use the last depth. With depths {1, 10, 50}, split 0 gets 1 and 10,
    // split 1 gets 10 and 50, and split 2 gets 50 and 50. An empty list gives 0 and 0.
    const float a = i < depths.size() ? depths[i] : (depths.empty() ? 0.0f : depths.back());
    const float b = i + 1 < depths.size() ? depths[i + 1] : (depths.empty() ? 0.0f : depths.back());
    if (!split.DrawSplit(int32_t(i), frame.fittingMode, frame.casterVolumes, a, b)) return false;
    // Returning true with shadowsDrawn still false lets the frame go on; returning false would
    // abandon it. The test comes after DrawSplit, which fits the split, and before BeginRender, so
    // no pass is left open.
    if (!split.maps()[i]->IsLightMatrixUsable()) return true;
    if (!split.BeginRender(int32_t(i))) return false;
    CShadowMap& map = *split.maps()[i];
    for (IShadowCaster* caster : frame.casters) {
      if (!caster->DrawShadow(map)) {
        // The pass opened by BeginRender is closed before the failure is passed up.
        map.EndRender();
        return false;
      }
    }
    if (!map.EndRender()) return false;
  }
  // Reached only when no split failed or was unusable, so the flag means that the whole set was
  // drawn.
  shadowsDrawn = !split.maps().empty();
  return true;
}

}  // namespace

// Runs the off-screen passes first, since the main drawing reads their results: the shadow
// texture, the occlusion and the depth map.
bool DrawFramePasses(CRenderer& renderer, CDrawInstanceList& drawables, CFrameResources& frame) {
  IGraphEngine* graph = renderer.graph();
  if (graph == nullptr) return false;
  CRenderParam& render = renderer.renderParam();

  bool shadows = false;
  if (frame.shadows != nullptr && !frame.shadows->maps().empty()) {
    if (!DrawShadowMaps(frame, shadows)) return false;
  }
  // Written every frame before the first DrawAll, so a shadow flag left from the previous frame
  // cannot reach this one.
  render.shadow = shadows;

  if (frame.depthMap != nullptr) {
    if (!frame.depthMap->BeginRender()) return false;
    // The result is held instead of returned at once, so EndRender below runs even when the
    // drawing failed.
    const bool drawn = graph->Clear(0, 1.0f) && drawables.DrawAll(3, &renderer, graph);
    if (!frame.depthMap->EndRender() || !drawn) return false;
  }

  if (frame.ssao != nullptr && frame.depthMap != nullptr) {
    if (!frame.ssao->RenderOcclusion(graph, frame.depthMap->texture(), frame.depthMap->width(),
                                     frame.depthMap->height(), frame.projection, frame.ssaoParams))
      return false;
  }

  // Main drawing.
  const bool dof = frame.dof != nullptr && frame.dofTarget != nullptr && frame.depthMap != nullptr;
  IViewport* viewport = nullptr;
  if (dof) {
    if (!frame.dofTarget->BeginRender() || !graph->Clear(0, 1.0f)) return false;
  } else {
    viewport = graph->CreateViewport();
    if (viewport == nullptr) return false;
    viewport->Set(0, 0, graph->GetViewWidth(), graph->GetViewHeight(), 0.0f, 1.0f);
    if (!viewport->Apply()) {
      viewport->Release();
      return false;
    }
  }
  // Exits after this point go through here so that the viewport is restored and released once.
  // With depth of field on, viewport is null and only the result is passed through.
  auto finish = [&](bool ok) {
    if (viewport != nullptr) {
      viewport->Restore();
      viewport->Release();
    }
    return ok;
  };

  if (shadows) {
    CShadowMap& first = *frame.shadows->maps().front();
    // Stage 5 lies clear of the stages CShader binds per draw: 0 to 4 for the draw's textures and
    // 6 for the soft fog depth. The binding therefore lasts across the drawables. Only the first
    // split's map is bound.
    if (first.blurredTexture() == nullptr ||
        !first.blurredTexture()->Bind(5, kFilterLinear, 0, true))
      return finish(false);
    math::Matrix light;
    frame.shadows->GetLightMatrix(&light);
    CRenderShadowParam shadowParam;
    CopyMatrixToRecord(light, shadowParam.matrix);
    shadowParam.dirX = frame.shadows->lightDirection.x;
    shadowParam.dirY = frame.shadows->lightDirection.y;
    shadowParam.dirZ = frame.shadows->lightDirection.z;
    shadowParam.shadowValue = frame.shadowValue;
    render.SetShadowParam(shadowParam);
  }
  if (!drawables.DrawAll(0, &renderer, graph)) return finish(false);
  if (frame.edge) {
    render.edgePass = true;
    const bool drawn = graph->SetCullMode(1) && drawables.DrawAll(1, &renderer, graph);
    // The flag and the cull mode are put back before the result is looked at, so a failed edge
    // pass does not leave them set for later draws.
    render.edgePass = false;
    graph->SetCullMode(2);
    if (!drawn) return finish(false);
  }
  if (!renderer.ResetRenderState()) return finish(false);
  // Laid down after the opaque and edge passes but before passes 4 to 6, so the occlusion does not
  // darken what those draw later.
  if (frame.ssao != nullptr && frame.depthMap != nullptr &&
      !frame.ssao->Composite(graph, SSAOColorFromParams(frame.ssaoParams), frame.debugSwitch5 == 4))
    return finish(false);
  if (frame.debugSwitch5 != 4) {
    if (!graph->SetColorWrite(false)) return finish(false);
    // With colour writing off, pass 2 leaves only depth behind, for the passes that follow to be
    // tested against. Colour writing is turned on again before the result is checked.
    const bool depthOnly = drawables.DrawAll(2, &renderer, graph);
    graph->SetColorWrite(true);
    if (!depthOnly) return finish(false);
    for (int32_t pass : {4, 5, 6})
      if (!drawables.DrawAll(pass, &renderer, graph)) return finish(false);
  }
  if (frame.shadowDebugView && shadows) {
    for (CShadowMap* map : frame.shadows->maps())
      if (!map->DrawDebugView(graph)) return finish(false);
  }
  if (!renderer.ResetRenderState()) return finish(false);
  if (dof) {
    // The target has to be closed before its texture can be read as the source of the composite.
    // The third parameter is scaled down by a thousand: 500 is handed on as 0.5.
    if (!frame.dofTarget->EndRender()) return false;
    if (!frame.dof->Draw(frame.dofTarget->texture(), frame.depthMap->texture(), graph,
                         render.farClip, frame.dofParams[0], frame.dofParams[1],
                         frame.dofParams[2] * 0.001f))
      return false;
  }
  return finish(true);
}

}  // namespace teskengine
