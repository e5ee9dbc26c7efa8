// Viewports: a rectangle of the current target applied and restored around drawing.
#include "render/graph_engine_gl.h"

namespace graphengined3d11 {

CViewport::~CViewport() {
  Restore();
}

bool CViewport::Apply() {
  // Applying twice would overwrite saved_ with this viewport's own record and lose the one to go
  // back to.
  if (applied_ || engine_ == nullptr) return false;
  saved_ = engine_->GetViewportRecord();
  engine_->SetViewportRecord(own_);
  engine_->SetTargetSize(int32_t(own_.width), int32_t(own_.height));
  applied_ = true;
  return true;
}

// Does nothing to the engine unless applied, so the destructor can call it after an explicit
// Restore.
bool CViewport::Restore() {
  if (applied_ && engine_ != nullptr) {
    engine_->SetViewportRecord(saved_);
    engine_->SetTargetSize(int32_t(saved_.width), int32_t(saved_.height));
  }
  applied_ = false;
  return true;
}

void CViewport::Set(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) {
  own_ = {float(x), float(y), float(width), float(height), minZ, maxZ};
}

}  // namespace graphengined3d11
