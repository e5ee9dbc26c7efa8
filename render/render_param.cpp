// The draw, scene and shadow parameter records (see render_param.h).
#include "render/render_param.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace teskengine {
namespace {

void SetIdentity16(float* m) {
  std::fill(m, m + 16, 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

namespace {

constexpr float kLightDefaults[CLightParamList::kDefaultCount] = {
    1.0f,  1.0f,   0.22f, 0.3f,  0.1f, 0.2f, 0.01f, 0.3f, -1.0f, -1.0f, 1.0f,
    1.2f,  1.2f,   1.2f,  0.5f,  0.5f, 0.5f, 0.3f,  0.3f, 0.3f,  0.25f, 1.25f,
    0.05f, 140.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f,  1.0f, 0.5f,  0.5f,  0.5f};

}  // namespace

CLightParamList::CLightParamList() {
  // A new block starts empty; SetDefault sizes it and moves the generation on from 1 to 2.
  SetDefault();
}

float CLightParamList::DefaultValue(int32_t index) {
  return index >= 0 && index < kDefaultCount ? kLightDefaults[index] : 0.0f;
}

void CLightParamList::SetDefault() {
  thread::CCriticalLock lock(lock_);
  // Resizing comes first because SetValues may have left a shorter vector, which the copy below
  // would overrun.
  values_.resize(size_t(kCount), 0.0f);
  std::copy(std::begin(kLightDefaults), std::end(kLightDefaults), values_.begin());
  Changed();
}

bool CLightParamList::CopyFrom(CLightParamList* other) {
  if (other == nullptr) return false;
  // Copying a block onto itself succeeds without moving the generation, so readers keep their
  // copies.
  if (other == this) return true;
  // The source is copied out under its own lock before this block's lock is taken. Holding both at
  // once could deadlock two blocks that copy from each other.
  const std::vector<float> source = other->GetValues();
  thread::CCriticalLock lock(lock_);
  if (source.size() != values_.size()) return false;
  values_ = source;
  Changed();
  return true;
}

std::vector<float> CLightParamList::GetValues() {
  thread::CCriticalLock lock(lock_);
  return values_;
}

bool CLightParamList::SetValue(int32_t index, float value) {
  thread::CCriticalLock lock(lock_);
  if (index < 0 || size_t(index) >= values_.size()) return false;
  values_[size_t(index)] = value;
  // The generation moves while the lock is held, so GetValuesAndGeneration cannot pair new values
  // with an old number. It moves even when the value written is the same.
  Changed();
  return true;
}

void CLightParamList::SetValues(std::vector<float> values) {
  thread::CCriticalLock lock(lock_);
  // Any length is accepted, which is why the index checks compare with the vector's size and not
  // with kCount.
  values_ = std::move(values);
  Changed();
}

uint32_t CLightParamList::GetValuesAndGeneration(std::vector<float>& out) {
  thread::CCriticalLock lock(lock_);
  out = values_;
  return Generation();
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

bool CDrawParam::SameExceptWorld(const CDrawParam& o) const {
  // Outside the value block the record holds only the world matrix and the bone lists: a field
  // added to the record belongs in the block.
  static_assert(sizeof(CDrawParam) == sizeof(IDrawParam) + sizeof(CDrawValues) +
                                          sizeof(worldMatrix) + 2 * sizeof(void*),
                "every field of the draw record but the matrices is a draw value");
  // The bone lists are read only for skinning.
  if (skinned && (boneMatrices != o.boneMatrices || boneIndexTable != o.boneIndexTable)) {
    return false;
  }
  // Comparing bytes is sound only because the block has no padding. 0.0 and -0.0 differ here,
  // though == would call them equal.
  return std::memcmp(&values(), &o.values(), sizeof(CDrawValues)) == 0;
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
  // Two blocks can carry the same generation, as two new ones do at 2. Without this reset the old
  // block's cached values would pass for the new one's.
  if (list != lightParams_.get()) lightGeneration_ = 0;
  lightParams_ = common::RetainRef(list);
}

bool CRenderParam::RefreshLightValues() const {
  if (lightParams_ == nullptr) return false;
  const uint32_t generation = lightParams_->Generation();
  if (lightGeneration_ == 0 || generation != lightGeneration_) {
    // The stored number is the one read together with the values, not the one loaded above, since
    // the block may have changed in between.
    lightGeneration_ = lightParams_->GetValuesAndGeneration(lightValues_);
  }
  return true;
}

float CRenderParam::GetLightParam(int32_t index) const {
  if (!RefreshLightValues()) return 0.0f;
  if (index < 0 || size_t(index) >= lightValues_.size()) return 0.0f;
  return lightValues_[size_t(index)];
}

void CRenderParam::GetLightParams(float* out, int32_t count) const {
  // Needed before the cast to size_t below, where a negative count would turn into a huge one.
  if (count <= 0) return;
  const size_t held = RefreshLightValues() ? lightValues_.size() : 0;
  // One copy of the held part and zeros after it (a draw reads the block twice).
  const size_t copied = std::min(held, size_t(count));
  if (copied != 0) std::memcpy(out, lightValues_.data(), copied * sizeof(float));
  std::fill(out + copied, out + count, 0.0f);
}

}  // namespace teskengine
