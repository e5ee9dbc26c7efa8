// The renderer's shader key record (see shader_param.h).
#include "render/shader_param.h"

namespace graphengine {

void CShaderParam::AssignFrom(const IShaderParam& param) {
  Reset();
  shader_model = param.GetShaderModel();
  pass_type = param.GetPassType();
  shadow_mode = param.GetShadowMode();
  bump_mode = param.GetBumpMode();
  fog = param.GetFog();
  light_map = param.GetLightMap();
  z = param.GetZ();
  lighting = param.GetLighting();
  soft_fog_edge = param.GetSoftFogEdge();
  texture_lapping = param.GetTextureLapping();
  texture = param.GetTexture();
  debug_mode = param.GetDebugMode();
  vertex_operation = param.GetVertexOperation();
  env_mapping = param.GetEnvMapping();
  specular_mode = param.GetSpecularMode();
  sky_dome = param.GetSkyDome();
  z_offset = param.GetZOffset();
  grayscale = param.GetGrayscale();
  edge = param.GetEdge();
  blur_g = param.IsBlurG();
  blur_w = param.IsBlurW();
  blur_taps = param.GetBlurTaps();
}

bool CShaderParam::IsDifferent(const CShaderParam& o) const {
  return shader_model != o.shader_model || pass_type != o.pass_type ||
         shadow_mode != o.shadow_mode || bump_mode != o.bump_mode || fog != o.fog ||
         light_map != o.light_map || z != o.z || lighting != o.lighting ||
         soft_fog_edge != o.soft_fog_edge || texture_lapping != o.texture_lapping ||
         texture != o.texture || debug_mode != o.debug_mode ||
         vertex_operation != o.vertex_operation || env_mapping != o.env_mapping ||
         specular_mode != o.specular_mode || sky_dome != o.sky_dome || z_offset != o.z_offset ||
         grayscale != o.grayscale || edge != o.edge || alpha_test != o.alpha_test ||
         blur_g != o.blur_g || blur_w != o.blur_w || blur_taps != o.blur_taps;
}

bool CShaderParam::Matches(const IShaderParam& p, bool alpha_test_on) const {
  // Short-circuits in field order, so a mismatch leaves the later getters unasked.
  return shader_model == p.GetShaderModel() && pass_type == p.GetPassType() &&
         shadow_mode == p.GetShadowMode() && bump_mode == p.GetBumpMode() && fog == p.GetFog() &&
         light_map == p.GetLightMap() && z == p.GetZ() && lighting == p.GetLighting() &&
         soft_fog_edge == p.GetSoftFogEdge() && texture_lapping == p.GetTextureLapping() &&
         texture == p.GetTexture() && debug_mode == p.GetDebugMode() &&
         vertex_operation == p.GetVertexOperation() && env_mapping == p.GetEnvMapping() &&
         specular_mode == p.GetSpecularMode() && sky_dome == p.GetSkyDome() &&
         z_offset == p.GetZOffset() && grayscale == p.GetGrayscale() && edge == p.GetEdge() &&
         alpha_test == alpha_test_on && blur_g == p.IsBlurG() && blur_w == p.IsBlurW() &&
         blur_taps == p.GetBlurTaps();
}

}  // namespace graphengine
