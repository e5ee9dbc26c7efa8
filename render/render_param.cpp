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
    : shadowValue(value), dirX(x), dirY(y), dirZ(z), splitDistance(split) {
  std::copy(light_matrix, light_matrix + 16, matrix);
}

CDrawParam::CDrawParam() {
  SetIdentity16(worldMatrix);
}

void CDrawParam::SetWorldMatrix(const float* matrix) {
  std::copy(matrix, matrix + 16, worldMatrix);
}

CRenderParam::CRenderParam() : shadowList(3) {
  SetIdentity16(viewMatrix);
  SetIdentity16(projectionMatrix);
}

CRenderParam::~CRenderParam() {
  SetLightParamList(nullptr);
}

void CRenderParam::SetShadowParam(const CRenderShadowParam& shadow_light) {
  if (!shadowList.empty()) shadowList.front() = shadow_light;
}

void CRenderParam::SetLightParamList(CLightParamList* list) {
  lightParams_ = common::RetainRef(list);
}

float CRenderParam::GetLightParam(int32_t index) const {
  return lightParams_ == nullptr ? 0.0f : lightParams_->GetValue(index);
}

}  // namespace teskengine
