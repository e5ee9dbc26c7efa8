// The renderer and its shader holder (see renderer.h).
#include "engine3d/motion_render/renderer/renderer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "render/graph_engine.h"
#include "render/scene_shader_param.h"

namespace teskengine {

int32_t FallBackFilterLevel(int32_t wanted, bool anisotropySupported, uint32_t maxAnisotropy) {
  int32_t f = wanted;
  if (f >= 2 && !anisotropySupported) f = 1;
  if (f == 4 && maxAnisotropy < 16) f = 3;
  if (f == 3 && maxAnisotropy < 8) f = 2;
  if (f == 2 && maxAnisotropy < 4) f = 1;
  return f;
}

CShader::CShader(IGraphEngine* graph) : graph_(graph) {
  if (graph_ != nullptr) level3Capable_ = graph_->CheckRenderCapability();
}

CShader::~CShader() {
  if (graph_ != nullptr) graph_->ResetRenderState();
}

bool CShader::ResetRenderState() {
  if (graph_ != nullptr) graph_->ResetRenderState();
  return true;
}

bool CShader::BindTextures(const IDrawParam& draw, const IRenderParam& render) {
  const struct {
    ITexture* texture;
    bool address;
  } stages[5] = {
      {draw.GetTexture(), draw.GetTextureAddressFlag()},
      {draw.GetLightMapTexture(), draw.GetLightMapAddressFlag()},
      {draw.GetBumpTexture(), draw.GetBumpAddressFlag()},
      {draw.GetOverlayTexture1(), draw.GetOverlay1AddressFlag()},
      {draw.GetOverlayTexture2(), draw.GetOverlay2AddressFlag()},
  };
  // The filter level is worked out for the first texture.
  int32_t f = 0;
  bool filterKnown = false;
  for (int32_t stage = 0; stage < 5; ++stage) {
    if (stages[stage].texture == nullptr) continue;
    if (!filterKnown) {
      filterKnown = true;
      f = FallBackFilterLevel(render.GetTextureFilter(), graph_->IsAnisotropicFilterSupported(),
                              graph_->GetMaxAnisotropy());
    }
    if (!stages[stage].texture->Bind(stage, f, 0, stages[stage].address)) return false;
  }
  return true;
}

void CShader::ReadSceneInputs(const CRenderParam& r, const CRenderConfig& config,
                              SceneInputs& out) {
  // Zeroed first, so that the padding compares too.
  std::memset(&out, 0, sizeof(out));
  std::copy(r.eye, r.eye + 3, out.eye);
  out.nearClip = r.nearClip;
  out.farClip = r.farClip;
  out.textureFilter = r.textureFilter;
  out.fogMode = r.fogMode;
  out.zMapTexture = r.zMapTexture;
  out.zMapWidth = r.zMapWidth;
  out.zMapHeight = r.zMapHeight;
  out.lighting = r.lighting;
  out.lightMap = r.lightMap;
  out.specular = r.specular;
  out.softFogEdge = r.softFogEdge;
  out.softFogEdgeRange = r.softFogEdgeRange;
  out.edgePass = r.edgePass ? 1 : 0;
  out.sceneValueA = r.sceneValueA;
  out.sceneValueB = r.sceneValueB;
  std::copy(r.edgeColor, r.edgeColor + 3, out.edgeColor);
  out.screenWidth = r.screenWidth;
  out.screenHeight = r.screenHeight;
  out.shadow = r.shadow ? 1 : 0;
  out.sceneValueC = r.sceneValueC;
  out.debugMode = r.debugMode;
  out.shadowLights = r.shadowList.empty() ? 0 : 1;
  out.shadingLevel = config.ShadingLevel;
  out.bumpTechnique = config.BumpTechnique;
  out.lights = r.GetLightParamList();
  out.lightGeneration = out.lights != nullptr ? out.lights->Generation() : 0;
}

bool CShader::Draw(const IDrawParam& draw, const IRenderParam& render,
                   const CRenderConfig& config) {
  if (graph_ == nullptr) return false;
  // Draw records of our own type (whose bump texture, read for its alpha, is not kept) and the
  // renderer's scene record can be compared with the last draw's.
  const CDrawParam* record =
      typeid(draw) == typeid(CDrawParam) ? static_cast<const CDrawParam*>(&draw) : nullptr;
  const CRenderParam* scene =
      typeid(render) == typeid(CRenderParam) ? static_cast<const CRenderParam*>(&render) : nullptr;
  const bool comparable = record != nullptr && scene != nullptr && !record->skinned && !record->bump;
  SceneInputs inputs;
  if (comparable) ReadSceneInputs(*scene, config, inputs);
  const bool same = comparable && lastValid_ && record->SameExceptWorld(lastDraw_) &&
                    std::memcmp(&inputs, &lastScene_, sizeof(inputs)) == 0;
  if (!same || !graph_->SetShader3DWorld(&render, &draw, &lastSelection_, lastStamp_)) {
    lastValid_ = false;
    if (!lastSelection_.Setup(draw, render, config, level3Capable_)) return false;
    if (!graph_->SetShader3D(&render, &draw, &lastSelection_)) return false;
    if (comparable) {
      lastDraw_ = *record;
      lastScene_ = inputs;
      lastValid_ = true;
    }
  }
  lastStamp_ = graph_->GetShader3DStamp();
  const CShaderParam& selection = lastSelection_;
  if (!BindTextures(draw, render)) return false;
  if (selection.SoftFogEdge) {
    ITexture* depth = render.GetZMapTexture();
    if (depth == nullptr || !depth->Bind(6, kFilterPoint, 0, true)) return false;
  }
  return true;
}

bool CRenderer::Init(IGraphEngine* graph) {
  shader_.reset();
  // Nothing can be drawn without a graph engine: no set-up to report.
  if (graph == nullptr) return false;
  shader_.reset(new (std::nothrow) CShader(graph));
  if (!shader_) return false;
  return shader_->ResetRenderState();
}

bool CRenderer::ResetRenderState() {
  if (!shader_) return true;
  return shader_->ResetRenderState();
}

bool CRenderer::SetupDraw(const IDrawParam& draw) {
  if (!shader_) return false;
  return shader_->Draw(draw, renderParam_, config_);
}

CRenderer* CreateRenderer() {
  return new (std::nothrow) CRenderer();
}

void DestroyRenderer(CRenderer* renderer) {
  delete renderer;
}

bool InitRenderer(CRenderer* renderer, IGraphEngine* graph) {
  return renderer != nullptr && renderer->Init(graph);
}

bool ResetRenderState(CRenderer* renderer) {
  return renderer == nullptr || renderer->ResetRenderState();
}

CRenderParam* GetRenderParam(CRenderer* renderer) {
  return renderer != nullptr ? &renderer->renderParam() : nullptr;
}

CRenderConfig* GetRenderConfig(CRenderer* renderer) {
  return renderer != nullptr ? &renderer->config() : nullptr;
}

}  // namespace teskengine
