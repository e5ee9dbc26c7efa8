// The camera of the drawing tests: a look-at view and a 90-degree projection over a square
// screen, written into the renderer's parameters with lighting off and nearest sampling.
#pragma once

#include <cstdint>

#include "engine3d/core/camera.h"
#include "engine3d/motion_render/renderer/renderer.h"
#include "foundation/math_kit.h"

namespace glscene {

struct Scene {
  math::Matrix view;
  teskengine::CProjection projection;
};

inline Scene SetUpScene(teskengine::CRenderer& renderer, int32_t size, const math::Vector3& eye,
                        const math::Vector3& target, const math::Vector3& up) {
  Scene scene;
  teskengine::MatrixLookAt(&scene.view, &eye, &target, &up);
  scene.projection.SetParam(size, size, 1.0f, 20.0f, 90.0f);
  teskengine::CRenderParam& render = renderer.renderParam();
  teskengine::CopyMatrixToRecord(scene.view, render.viewMatrix);
  teskengine::CopyMatrixToRecord(scene.projection.matrix, render.projectionMatrix);
  render.nearClip = 1.0f;
  render.farClip = 20.0f;
  render.lighting = 0;
  render.textureFilter = 1;
  render.screenWidth = size;
  render.screenHeight = size;
  renderer.config().ShadingLevel = 2;
  return scene;
}

}  // namespace glscene
