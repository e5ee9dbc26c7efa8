// The TeskEngine functions of the screen rectangle, the projection, the render switches and the
// scene's integer settings (shadow mode, fog, specular, light map, soft fog edge, ambient
// occlusion, debug switches, texture filter and game-texture mode, the further scene integers).
#include "engine3d/core/app.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/particles/tesk_engine_common.h"

namespace teskapi {

namespace viewport_family {

using teskengine::COrvelModel;
using S = teskengine::COrvelModelSettings;

// Each handler starts here and treats null as a missing engine, so a bad index in slot 0 turns
// into the handler's fixed answer.
COrvelModel* Model(const uint64_t* args) {
  teskengine::COrvelEngine* engine = EngineAt(args, 0);
  return engine != nullptr ? &engine->model : nullptr;
}

void SetScreenRect(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    // The four integers are stored as given; a zero or negative width or height is not refused
    // here.
    model->viewportX = ArgInt(args, 1);
    model->viewportY = ArgInt(args, 2);
    model->viewportWidth = ArgInt(args, 3);
    model->viewportHeight = ArgInt(args, 4);
  }
  ResultBool(result, model != nullptr);
}

// A size the int cannot hold (or not a number) counts as 0.
int32_t TruncateSize(float value) {
  // The test is negated so that NaN, which fails every comparison, also ends up as 0. It must
  // precede the cast, because converting a float outside the int range is undefined. Both limits
  // are exclusive: exactly -2147483648.0 gives 0 as well.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  // The fraction is cut toward zero: 639.9 gives 639 and -1.5 gives -1.
  return int32_t(value);
}

void SetProjection(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  if (model != nullptr) {
    // The script passes the two sizes as floats in slots 1 and 2. Slots 3 to 5 go on as floats
    // without a check here.
    model->projection.SetParam(TruncateSize(ArgFloat(args, 1)), TruncateSize(ArgFloat(args, 2)),
                               ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5));
  }
  ResultBool(result, model != nullptr);
}

void GetShadingLevel(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // -1 marks a missing engine.
  ResultInt(result, model != nullptr ? model->shadingLevel : -1);
}

bool IsWritableSwitch(int32_t key) {
  // This range also guards the direct index into renderSettings in SetRenderSwitch, so widening it
  // needs an array that has those elements.
  return key >= 0 && key <= 2;
}

void SetRenderSwitch(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  const int32_t key = ArgInt(args, 1);
  const bool ok = model != nullptr && IsWritableSwitch(key);
  if (ok) model->renderSettings[key] = ArgInt(args, 2);
  ResultBool(result, ok);
}

void GetRenderSwitch(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // Reading is not limited to the writable keys: any key goes to GetRenderSetting, which decides
  // the answer.
  ResultInt(result, model != nullptr ? model->GetRenderSetting(ArgInt(args, 1)) : 0);
}

template <int32_t S::*kField>
void SetInt(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // The field belongs to the settings class S, which the model derives from, so one template
  // serves every integer setting. The value is stored without a range test.
  if (model != nullptr) model->*kField = ArgInt(args, 1);
  ResultBool(result, model != nullptr);
}

// `kMissing` is the row's value for a missing engine.
template <int32_t S::*kField, int32_t kMissing>
void GetInt(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // kMissing is chosen per row in the table below. Where it is 0, a script cannot tell a missing
  // engine from a setting that is off.
  ResultInt(result, model != nullptr ? model->*kField : kMissing);
}

// Scene integers 2 to 4 live in one array.
template <int kIndex>
void SetSceneSetting(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // kIndex is fixed at compile time, so no run-time bounds test is needed. It is the scene
  // integer's number less 2: number 2 uses element 0 and number 4 uses element 2.
  if (model != nullptr) model->sceneSettings[kIndex] = ArgInt(args, 1);
  ResultBool(result, model != nullptr);
}

template <int kIndex>
void GetSceneSetting(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  ResultInt(result, model != nullptr ? model->sceneSettings[kIndex] : 0);
}

void SetDebugSwitch(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  // Set judges the switch number in slot 1, and its answer is passed on.
  ResultBool(result, model != nullptr && model->debugMode.Set(ArgInt(args, 1), ArgInt(args, 2)));
}

void GetDebugSwitch(uint64_t* args, uint64_t* result) {
  COrvelModel* model = Model(args);
  ResultInt(result, model != nullptr ? model->debugMode.Get(ArgInt(args, 1)) : 0);
}

}  // namespace viewport_family

void AddViewportFunctions(FunctionTable& table) {
  using namespace viewport_family;
  table.Set(kSetScreenRect, SetScreenRect);
  table.Set(kSetProjection, SetProjection);
  table.Set(kGetShadingLevel, GetShadingLevel);
  table.Set(kSetRenderSwitch, SetRenderSwitch);
  table.Set(kGetRenderSwitch, GetRenderSwitch);
  table.Set(kSetShadowMode, SetInt<&S::shadowEnabled>);
  // Shadow mode, scene integer 1 and the texture filter answer -1 for a missing engine; the other
  // GetInt rows answer 0.
  table.Set(kGetShadowMode, GetInt<&S::shadowEnabled, -1>);
  table.Set(kSetSceneInt1, SetInt<&S::sceneSetting>);
  table.Set(kGetSceneInt1, GetInt<&S::sceneSetting, -1>);
  table.Set(kSetSceneInt2, SetSceneSetting<0>);
  table.Set(kGetSceneInt2, GetSceneSetting<0>);
  table.Set(kSetSceneInt3, SetSceneSetting<1>);
  table.Set(kGetSceneInt3, GetSceneSetting<1>);
  table.Set(kSetSceneInt4, SetSceneSetting<2>);
  table.Set(kGetSceneInt4, GetSceneSetting<2>);
  // Scene integers 1 and 5 have fields of their own and so use SetInt and GetInt, unlike the three
  // between them.
  table.Set(kSetSceneInt5, SetInt<&S::lastSceneSetting>);
  table.Set(kGetSceneInt5, GetInt<&S::lastSceneSetting, 0>);
  table.Set(kSetFog, SetInt<&S::fogEnabled>);
  table.Set(kGetFog, GetInt<&S::fogEnabled, 0>);
  table.Set(kSetSceneSpecular, SetInt<&S::specularEnabled>);
  table.Set(kGetSceneSpecular, GetInt<&S::specularEnabled, 0>);
  table.Set(kSetSceneLightMap, SetInt<&S::lightMapEnabled>);
  table.Set(kGetSceneLightMap, GetInt<&S::lightMapEnabled, 0>);
  table.Set(kSetSceneSoftFogEdge, SetInt<&S::softFogEdgeEnabled>);
  table.Set(kGetSceneSoftFogEdge, GetInt<&S::softFogEdgeEnabled, 0>);
  table.Set(kSetSSAO, SetInt<&S::ambientOcclusionEnabled>);
  table.Set(kGetSSAO, GetInt<&S::ambientOcclusionEnabled, 0>);
  table.Set(kSetDebugSwitch, SetDebugSwitch);
  table.Set(kGetDebugSwitch, GetDebugSwitch);
  table.Set(kSetGameTextureMode, SetInt<&S::textureReduction>);
  table.Set(kGetGameTextureMode, GetInt<&S::textureReduction, 0>);
  table.Set(kSetSceneTextureFilter, SetInt<&S::textureFilter>);
  table.Set(kGetSceneTextureFilter, GetInt<&S::textureFilter, -1>);
}

}  // namespace teskapi
