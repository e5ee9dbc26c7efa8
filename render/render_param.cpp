// The draw, scene and shadow parameter records (see render_param.h).
#include "render/render_param.h"

#include <algorithm>
#include <utility>

namespace teskengine {
namespace {

void SetIdentity16(float* m) {
  std::fill(m, m + 16, 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

void CLightParamList::SetValues(std::vector<float> values) {
  thread::CCriticalLock lock(lock_);
  values_ = std::move(values);
}

float CLightParamList::GetValue(int32_t index) {
  thread::CCriticalLock lock(lock_);
  if (index < 0 || size_t(index) >= values_.size()) return 0.0f;
  return values_[size_t(index)];
}

int32_t CLightParamList::GetCount() {
  thread::CCriticalLock lock(lock_);
  return int32_t(values_.size());
}

CRenderShadowParam::CRenderShadowParam() {
  SetIdentity16(matrix);
}

CRenderShadowParam::CRenderShadowParam(const float* light_matrix, float x, float y, float z,
                                       float value, float split)
    : shadow_value(value), dir_x(x), dir_y(y), dir_z(z), split_distance(split) {
  std::copy(light_matrix, light_matrix + 16, matrix);
}

CDrawParam::CDrawParam() {
  SetIdentity16(world_matrix);
}

void CDrawParam::SetWorldMatrix(const float* matrix) {
  std::copy(matrix, matrix + 16, world_matrix);
}

CRenderParam::CRenderParam() : shadow_list(3) {
  SetIdentity16(view_matrix);
  SetIdentity16(projection_matrix);
}

CRenderParam::~CRenderParam() {
  SetLightParamList(nullptr);
}

void CRenderParam::SetShadowParam(const CRenderShadowParam& shadow_light) {
  if (!shadow_list.empty()) shadow_list.front() = shadow_light;
}

void CRenderParam::SetLightParamList(CLightParamList* list) {
  light_params_ = common::RetainRef(list);
}

float CRenderParam::GetLightParam(int32_t index) const {
  return light_params_ == nullptr ? 0.0f : light_params_->GetValue(index);
}

}  // namespace teskengine
