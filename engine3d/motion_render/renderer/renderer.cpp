// The renderer and its shader holder (see renderer.h).
#include "engine3d/motion_render/renderer/renderer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "render/graph_engine.h"
#include "render/scene_shader_param.h"

namespace teskengine {

// Prepares the graph engine for each 3D draw: it picks a shader selection, sets the parameters and
// binds the textures, repeating as little as it can. CShader keeps copies of the last draw record
// and scene values, and when a new draw differs only in its world matrix it asks for that matrix
// alone to be updated. Textures are bound on every draw, with the wanted filter lowered to what
// the device offers. CRenderer owns the shader together with the scene parameters and
// configuration, and the free functions put null checks around it. Init has to succeed before
// SetupDraw can.
int32_t FallBackFilterLevel(int32_t wanted, bool anisotropySupported, uint32_t maxAnisotropy) {
  int32_t f = wanted;
  if (f >= 2 && !anisotropySupported) f = 1;
  // The steps run from high to low so that one can lead to the next. Wanted 4 with a maximum of 4
  // goes to 3, then 2, and stays there; with a maximum of 2 it ends at 1. Levels 0 and 1 pass
  // through unchanged.
  if (f == 4 && maxAnisotropy < 16) f = 3;
  if (f == 3 && maxAnisotropy < 8) f = 2;
  if (f == 2 && maxAnisotropy < 4) f = 1;
  return f;
}

CShader::CShader(IGraphEngine* graph) : graph_(graph) {
  // Asked once here and kept, since Setup needs the answer at each full set-up.
  if (graph_ != nullptr) level3Capable_ = graph_->CheckRenderCapability();
}

CShader::~CShader() {
  if (graph_ != nullptr) graph_->ResetRenderState();
}

bool CShader::ResetRenderState() {
  if (graph_ != nullptr) graph_->ResetRenderState();
  return true;
}

bool CShader::BindStages(const StageTexture (&stages)[5], int32_t wantedFilter) {
  // The filter level is worked out for the first texture.
  int32_t filter = -1;
  for (int32_t stage = 0; stage < 5; ++stage) {
    // An empty slot is passed over but the numbering is kept, so a bump texture is bound at stage
    // 2 even without a light map at stage 1.
    if (stages[stage].texture == nullptr) continue;
    if (filter < 0) {
      filter = FallBackFilterLevel(wantedFilter, graph_->IsAnisotropicFilterSupported(),
                                   graph_->GetMaxAnisotropy());
    }
    if (!stages[stage].texture->Bind(stage, filter, 0, stages[stage].address)) return false;
  }
  return true;
}

bool CShader::BindTextures(const IDrawParam& draw, const IRenderParam& render) {
  const StageTexture stages[5] = {
      {draw.GetTexture(), draw.GetTextureAddressFlag()},
      {draw.GetLightMapTexture(), draw.GetLightMapAddressFlag()},
      {draw.GetBumpTexture(), draw.GetBumpAddressFlag()},
      {draw.GetOverlayTexture1(), draw.GetOverlay1AddressFlag()},
      {draw.GetOverlayTexture2(), draw.GetOverlay2AddressFlag()},
  };
  return BindStages(stages, render.GetTextureFilter());
}

// The same five slots in the same stage order as BindTextures, read from the record's fields
// instead of through virtual calls. The two lists must stay in step.
bool CShader::BindRecordTextures(const CDrawValues& d, int32_t wanted) {
  const StageTexture stages[5] = {
      {d.texture, d.textureAddress},
      {d.lightMapTexture, d.lightMapAddress},
      {d.bumpTexture, d.bumpAddress},
      {d.overlayTexture1, d.overlay1Address},
      {d.overlayTexture2, d.overlay2Address},
  };
  return BindStages(stages, wanted);
}

bool CShader::SameScene(const CRenderParam& r, const CRenderConfig& config) const {
  const CLightParamList* lights = r.GetLightParamList();
  // Compared byte by byte, so 0.0 and -0.0 count as different; that only costs a full set-up. The
  // generation catches lights edited inside the same list, which the pointer alone would not show.
  return std::memcmp(&r.values(), &lastScene_.values, sizeof(CSceneValues)) == 0 &&
         lastScene_.shadowLights == (r.shadowList.empty() ? 0 : 1) &&
         lastScene_.shadingLevel == config.ShadingLevel &&
         lastScene_.bumpTechnique == config.BumpTechnique && lastScene_.lights == lights &&
         lastScene_.lightGeneration == (lights != nullptr ? lights->Generation() : 0);
}

// Stores exactly what SameScene compares. A field added to one has to be added to the other, or a
// change in it would go unnoticed.
void CShader::KeepScene(const CRenderParam& r, const CRenderConfig& config) {
  lastScene_.values = r.values();
  lastScene_.shadowLights = r.shadowList.empty() ? 0 : 1;
  lastScene_.shadingLevel = config.ShadingLevel;
  lastScene_.bumpTechnique = config.BumpTechnique;
  lastScene_.lights = r.GetLightParamList();
  lastScene_.lightGeneration = lastScene_.lights != nullptr ? lastScene_.lights->Generation() : 0;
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
  // The exact type is required above because a derived class may answer its getters differently
  // from its fields. Skinned and bumped draws are left out and take the full path each time.
  const bool comparable = record != nullptr && scene != nullptr && !record->skinned && !record->bump;
  const bool same = comparable && lastValid_ && record->SameExceptWorld(lastDraw_) &&
                    SameScene(*scene, config);
  // The short update is tried only when nothing but the world matrix can differ. It is given the
  // stamp of the last set-up, and if it answers false the full path runs.
  if (!same || !graph_->SetShader3DWorld(&render, &draw, &lastSelection_, lastStamp_)) {
    // Cleared before Setup overwrites lastSelection_, so a failure halfway cannot leave the old
    // record paired with a new selection. It also stays cleared after a draw that cannot be
    // compared, which makes the next draw a full one.
    lastValid_ = false;
    if (!lastSelection_.Setup(draw, render, config, level3Capable_)) return false;
    if (!graph_->SetShader3D(&render, &draw, &lastSelection_)) return false;
    if (comparable) {
      lastDraw_ = *record;
      KeepScene(*scene, config);
      lastValid_ = true;
    }
  }
  // Read after either path, so the next short update compares against the set-up left by this
  // draw.
  lastStamp_ = graph_->GetShader3DStamp();
  const CShaderParam& selection = lastSelection_;
  const bool bound = record != nullptr
                         ? BindRecordTextures(record->values(), scene != nullptr
                                                                    ? scene->textureFilter
                                                                    : render.GetTextureFilter())
                         : BindTextures(draw, render);
  if (!bound) return false;
  // Soft fog edges read the scene's depth, so a missing depth texture fails the draw. Stage 6 is
  // apart from the draw's own five stages and the shadow map at 5.
  if (selection.SoftFogEdge) {
    ITexture* depth = scene != nullptr ? scene->zMapTexture : render.GetZMapTexture();
    if (depth == nullptr || !depth->Bind(6, kFilterPoint, 0, true)) return false;
  }
  return true;
}

bool CRenderer::Init(IGraphEngine* graph) {
  // The old shader goes before the graph is checked, and its destructor resets the state of its
  // own graph engine. After a failed allocation or a null graph the renderer holds no shader.
  shader_.reset();
  // Nothing can be drawn without a graph engine: no set-up to report.
  if (graph == nullptr) return false;
  shader_.reset(new (std::nothrow) CShader(graph));
  if (!shader_) return false;
  return shader_->ResetRenderState();
}

bool CRenderer::ResetRenderState() {
  // Nothing to reset counts as success, while SetupDraw without a shader fails, since nothing
  // could be drawn.
  if (!shader_) return true;
  return shader_->ResetRenderState();
}

bool CRenderer::SetupDraw(const IDrawParam& draw) {
  if (!shader_) return false;
  return shader_->Draw(draw, renderParam_, config_);
}

CRenderer* CreateRenderer() {
  // Gives null instead of throwing when memory runs out; the functions below all accept that null.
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
  // Null in gives null out, so a caller has to test the pointer before writing parameters through
  // it.
  return renderer != nullptr ? &renderer->renderParam() : nullptr;
}

CRenderConfig* GetRenderConfig(CRenderer* renderer) {
  return renderer != nullptr ? &renderer->config() : nullptr;
}

}  // namespace teskengine
