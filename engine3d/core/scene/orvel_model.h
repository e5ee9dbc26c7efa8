// The scene model of one engine: everything the engine knows about its scene apart from drawing
// (instances, camera and projection, viewport, draw mode, the settings the view hands to the
// renderer, debug switches, light parameters, the walkable ground and the background pictures).
// It answers the script's picking questions and is the bulk of the engine's saved image.
// Main thread only; instances and the ground are also touched by loading jobs under their locks.
//
// The model image (little-endian; bool one byte, true only when it is 1; an array is an i32 count
// and that many f32): the instance-list block; camera x, y, z, yaw, pitch; depth-of-field switch
// and its three values; shadow switch and split mode; scene vector A, light direction, scene
// vector C, scene colour D; scene value, shadow depth bias, split count; per-split values A and B
// and split distances (arrays); render value 1, fog setting, render values 3 and 4, the render
// colour, render values 5 to 7; render values 11, 8, 9, 10; projection width, height, near, far,
// field of view; viewport x, y, width, height; draw mode; render settings (count, then key and
// value pairs); scene setting; the three scene settings, fog switch, specular, light-map and
// soft-fog-edge switches, ambient-occlusion switch, the last scene setting; texture reduction and
// filter levels; the light-parameter block; occlusion values (array); the background-CG block;
// scene values (array).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/core/scene/back_cg_model.h"
#include "engine3d/core/scene/detection_2d.h"
#include "engine3d/core/scene/instance_list.h"
#include "foundation/math_kit.h"
#include "foundation/thread.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace teskengine {

class CGameTextureManager;
class CLightParamList;
class CResourceManager;

// The debug switches; a missing index reads 0. 0: handed to the view's readiness test; 1: build
// and draw the ground's debug lines; 3: skip the instance views' camera build; 4: draw the shadow
// maps on screen; 5: render-parameter mode 0 to 3 (4 gives mode 0 and draws only the first main
// pass).
class CDebugMode {
 public:
  virtual ~CDebugMode() = default;
  int32_t Get(int32_t index) const {
    return index < 0 || size_t(index) >= values.size() ? 0 : values[size_t(index)];
  }
  bool Set(int32_t index, int32_t value) {
    if (index < 0 || size_t(index) >= values.size()) return false;
    values[size_t(index)] = value;
    return true;
  }
  std::array<int32_t, 6> values{};
};

// The model's plain saved settings, kept apart so that a load can read them whole before any is
// applied.
struct COrvelModelSettings {
  CCamera camera;
  bool dofEnabled = false;
  float dofValues[3] = {0.0f, 0.0f, 0.0f};  // the third is used times 0.001
  int32_t shadowEnabled = 0;
  int32_t shadowSplitMode = 0;
  math::Vector3 sceneVectorA{0.0f, 0.0f, 0.0f};
  math::Vector3 lightDirection{0.0f, -1.0f, 0.0f};
  math::Vector3 sceneVectorC{0.0f, 0.0f, 0.0f};
  math::Vector3 sceneColourD{1.0f, 1.0f, 1.0f};
  float sceneValue = 0.0f;
  float shadowDepthBias = 0.007f;
  int32_t splitCount = 2;
  std::vector<float> splitValuesA = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> splitValuesB = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> splitDistances = {0.0f, 0.965f, 0.975f, 1.0f};
  float renderValue1 = 0.5f;
  int32_t fogSetting = 0;
  float renderValue3 = 1.0f, renderValue4 = 10.0f;
  float renderColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float renderValue5 = 1.0f, renderValue6 = 0.02f, renderValue7 = 0.0f;
  float renderValues8To11[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // eighth to eleventh
  CProjection projection;
  int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
  int32_t drawMode = 0;
  std::map<int32_t, int32_t> renderSettings = {{0, 0}, {1, 1}, {2, 0}};
  int32_t sceneSetting = 0;
  int32_t sceneSettings[3] = {0, 0, 0};
  int32_t fogEnabled = 0;
  int32_t specularEnabled = 0, lightMapEnabled = 0, softFogEdgeEnabled = 0;
  int32_t ambientOcclusionEnabled = 0;
  int32_t lastSceneSetting = 0;
  int32_t textureReduction = 0;
  int32_t textureFilter = 1;
  std::vector<float> occlusionValues = std::vector<float>(9, 0.0f);
  CBackCGModel backCG;
  std::vector<float> sceneValues = {0.0f, 0.0f, 0.0f, 0.0f};

  // A missing render-settings key reads 0.
  int32_t GetRenderSetting(int32_t key) const;
  // Split distance i: the last entry for an index past the end; the default distances when the
  // array is empty (a loaded count of 0).
  float GetSplitDistance(int32_t index) const;
};

class COrvelModel : public COrvelModelSettings {
 public:
  explicit COrvelModel(thread::CWorkerThreadManager* worker);
  virtual ~COrvelModel();
  COrvelModel(const COrvelModel&) = delete;
  COrvelModel& operator=(const COrvelModel&) = delete;

  // Clear, hands the managers to the instance list, viewport 0, 0, 800, 600, projection 800 x 600
  // near 10 far 70 field of view 45, light parameters to their defaults. Always true.
  bool Init();
  // Waits until the worker has no job, releases every instance, clears the ground.
  void Clear();
  void SetManagers(CResourceManager* resources, CGameTextureManager* gameTextures);
  // The list's switch and every instance's.
  void SetUseWorker(bool use);

  // The world ray under viewport point (x, y): false unless 0 <= x < width and 0 <= y < height.
  bool GetPickRay(int32_t x, int32_t y, math::Vector3& nearPoint, math::Vector3& farPoint) const;
  // The pick ray against the plane through `point` with `normal` (both faces), within the ray's
  // near-to-far span.
  bool PickPlane(int32_t x, int32_t y, const math::Vector3& point, const math::Vector3& normal,
                 math::Vector3& out) const;
  // A visible world point's viewport pixel (truncated, clamped into the viewport).
  bool IsInView(const math::Vector3& point, int32_t& x, int32_t& y) const;
  // The pick ray against the height-detection grid of the instance's polygon data, nearest by
  // depth under the camera's view matrix; false without polygon data, its grid or a hit.
  bool PickInstance(const CSceneInstance* instance, int32_t x, int32_t y,
                    math::Vector3& out) const;

  bool Save(fileimage::CFileImageMaker& writer) const;
  // The image is read whole first: a short read, a negative count or a count the remaining bytes
  // cannot hold fails and leaves the model as it was. Never touches the debug switches, the
  // worker or the managers.
  bool Load(fileimage::CFileImageAnalyser& reader);
  // Reads a model image through without keeping it; false where Load would fail.
  static bool SkipImage(fileimage::CFileImageAnalyser& reader);

  CInstanceList instances;
  CDebugMode debugMode;
  CLightParamList* lightParams = nullptr;  // owned, one reference
  C2DDetection detection;
  thread::CWorkerThreadManager* worker = nullptr;
  CResourceManager* resources = nullptr;
  CGameTextureManager* gameTextures = nullptr;
  // The shading level the view's renderer was set up with (2 or 3), written by the view when it
  // is made; 0 while the engine has no view. Not saved.
  int32_t shadingLevel = 0;

 private:
  static bool ReadSettings(fileimage::CFileImageAnalyser& reader, COrvelModelSettings& out,
                           std::vector<float>& lightValues);
};

}  // namespace teskengine
