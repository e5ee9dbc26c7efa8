// The 3D renderer of a scene view and its shader holder: every 3D draw fills an IDrawParam, asks
// the renderer to set it up (the shader selection from the draw, the scene's render parameters
// and the configuration; the graph engine's shaders and constants; the draw's textures on their
// stages) and then draws its own buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "render/render_param.h"
#include "render/scene_shader_param.h"

class IGraphEngine;

namespace teskengine {

// The filter level a texture is bound with: `wanted` (the scene's texture filter) lowered to what
// the device offers. Without anisotropic filtering 2 and above become 1; with a maximum of m,
// 4 needs 16, 3 needs 8 and 2 needs 4, falling a level at a time.
int32_t FallBackFilterLevel(int32_t wanted, bool anisotropySupported, uint32_t maxAnisotropy);

class CShader {
 public:
  explicit CShader(IGraphEngine* graph);
  CShader(const CShader&) = delete;
  CShader& operator=(const CShader&) = delete;
  // Resets the graph engine's render state.
  ~CShader();

  bool Draw(const IDrawParam& draw, const IRenderParam& render, const CRenderConfig& config);
  // The draw's textures on stages 0 (main), 1 (light map), 2 (bump), 3 and 4 (overlays).
  bool BindTextures(const IDrawParam& draw, const IRenderParam& render);
  bool ResetRenderState();

  IGraphEngine* graph() const { return graph_; }
  bool IsLevel3Capable() const { return level3Capable_; }

 private:
  // What a draw's set-up reads of the scene beside the scene record's value block (the view,
  // projection and shadow-light matrices are read again with every world matrix).
  struct SceneInputs {
    CSceneValues values;
    int32_t shadowLights = 0, shadingLevel = 0, bumpTechnique = 0;
    uint32_t lightGeneration = 0;
    const CLightParamList* lights = nullptr;
  };
  // The scene and configuration are those of the last full set-up.
  bool SameScene(const CRenderParam& render, const CRenderConfig& config) const;
  void KeepScene(const CRenderParam& render, const CRenderConfig& config);
  // The textures of one of our draw records, read in place; `filter` is the scene's texture
  // filter.
  bool BindRecordTextures(const CDrawValues& draw, int32_t filter);
  // One texture of a draw and its address flag, by stage as BindTextures orders them.
  struct StageTexture {
    ITexture* texture;
    bool address;
  };
  bool BindStages(const StageTexture (&stages)[5], int32_t wantedFilter);

  IGraphEngine* graph_;
  bool level3Capable_ = false;
  // The last draw set up in full, while the graph engine's stamp says nothing came after it: a
  // draw that differs from it only in its world matrix keeps its shader and constants.
  bool lastValid_ = false;
  uint64_t lastStamp_ = 0;
  CDrawParam lastDraw_;
  SceneInputs lastScene_;
  CShaderParam lastSelection_;
};

class CRenderer {
 public:
  CRenderer() = default;
  CRenderer(const CRenderer&) = delete;
  CRenderer& operator=(const CRenderer&) = delete;
  virtual ~CRenderer() = default;

  // A new shader holder for the graph engine (the old one goes), then a render-state reset;
  // false without a graph engine.
  bool Init(IGraphEngine* graph);
  bool ResetRenderState();
  bool SetupDraw(const IDrawParam& draw);

  CRenderParam& renderParam() { return renderParam_; }
  CRenderConfig& config() { return config_; }
  CShader* shader() const { return shader_.get(); }
  IGraphEngine* graph() const { return shader_ ? shader_->graph() : nullptr; }

 private:
  CRenderParam renderParam_;
  CRenderConfig config_;
  std::unique_ptr<CShader> shader_;
};

// The renderer half of the core's motion-render services (engine3d/core/engine3d_seams.h): the
// one registered implementation of those services forwards its renderer calls here.
CRenderer* CreateRenderer();
void DestroyRenderer(CRenderer* renderer);
bool InitRenderer(CRenderer* renderer, IGraphEngine* graph);
bool ResetRenderState(CRenderer* renderer);
CRenderParam* GetRenderParam(CRenderer* renderer);
CRenderConfig* GetRenderConfig(CRenderer* renderer);

}  // namespace teskengine
