// The renderer and its shader holder (see renderer.h).
#include "engine3d/motion_render/renderer/renderer.h"

#include <new>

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
  const int32_t f =
      FallBackFilterLevel(render.GetTextureFilter(), graph_->IsAnisotropicFilterSupported(),
                          graph_->GetMaxAnisotropy());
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
  for (int32_t stage = 0; stage < 5; ++stage) {
    if (stages[stage].texture == nullptr) continue;
    if (!stages[stage].texture->Bind(stage, f, 0, stages[stage].address)) return false;
  }
  return true;
}

bool CShader::Draw(const IDrawParam& draw, const IRenderParam& render,
                   const CRenderConfig& config) {
  if (graph_ == nullptr) return false;
  CShaderParam selection;
  if (!selection.Setup(draw, render, config, level3Capable_)) return false;
  if (!graph_->SetShader3D(&render, &draw, &selection)) return false;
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
