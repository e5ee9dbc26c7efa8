// The flat view: turning elapsed time into frames, stepping the root layer view, seeking, skipping
// to the end and hit-testing.
#include "parts/flat/flat_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "parts/core/parts_helpers.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_layer_view.h"

namespace partsengine {

// Keeps a flat animation in step with a millisecond clock. The owner raises ElapsedMs, TargetFrame
// turns it into a frame, and Update moves the root layer view by as many steps as the clock is
// ahead of LastFrame. A forward Seek only leaves a pending skip that the next Update plays, while
// SkipToEnd advances the root at once. SetData must come first, since the root it builds is what
// the others step.
float FlatFieldOfView(float widthInMetres, float cameraDistance) {
  // Width 4 at distance 2 gives atan2(2, 2) = 45 degrees, doubled to 90.
  const float radians = 2.0f * std::atan2(widthInMetres / 2.0f, cameraDistance);
  return radians * 180.0f / 3.14159265358979f;
}

CFlatView::CFlatView(void* context, CFlatProxyData* proxy)
    : proxy_(proxy), camera_(kDefaultViewWidth, kDefaultViewHeight), context_(context) {
  camera_.SetPerspective(kDefaultViewWidth, kDefaultViewHeight, kDefaultFieldOfView);
}

CFlatView::~CFlatView() {
  Reset();
}

void CFlatView::Reset() {
  SkipCount = 0;
  Stopped = false;
  SkipPending = false;
  RewindPending = true;
  ElapsedMs = 0;
  LastFrame = 0;
  root_.reset();
  data_.reset();
}

void CFlatView::SetData(CFlatData* data) {
  if (data == nullptr || data == data_) return;
  Reset();
  data_ = common::RetainRef(data);
  // The view size is unsigned, so a value past INT32_MAX is capped; a plain cast could turn it
  // negative and lose the flat's camera.
  const int32_t width = int32_t(std::min<uint32_t>(data->ViewWidth, INT32_MAX));
  const int32_t height = int32_t(std::min<uint32_t>(data->ViewHeight, INT32_MAX));
  // A flat without a view size keeps the default camera.
  if (width > 0 && height > 0)
    camera_.SetPerspective(width, height,
                           FlatFieldOfView(data->WidthInMetres, data->CameraDistance));
  root_ = common::AdoptRef(new CFlatLayerView(context_, proxy_));
  if (data->TimeLine != nullptr) root_->SetData(data, data->TimeLine.get());
}

int32_t CFlatView::TargetFrame() const {
  // FPS 0 (a flat without a header) has no frame time: frame 0.
  if (data_ == nullptr || data_->FPS == 0) return 0;
  // At 25 frames per second a frame lasts 40 ms, so 80 ms give frame 2.
  const float frameMs = 1000.0f / float(data_->FPS);
  return SaturateToInt(float(ElapsedMs) / frameMs);
}

void CFlatView::Update() {
  if (root_ == nullptr || data_ == nullptr) return;
  const int32_t target = TargetFrame();
  const CPartsProjection& projection = rootProjection_;
  if (SkipPending && SkipCount >= 1) {
    // A skip of 5 is four silent steps and one shown.
    const int32_t silent = std::min(SkipCount - 1, kMaxStepsPerUpdate);
    for (int32_t i = 0; i < silent; ++i) root_->StepSilently(projection);
    root_->Step(true, projection, true);
  } else if (SkipPending && SkipCount == 0) {
    root_->Refresh(projection);
  } else if (RewindPending) {
    RewindPending = false;
    root_->Step(true, projection, true);
  } else if (Stopped || LastFrame == target) {
    root_->Refresh(projection);
  } else if (LastFrame < target) {
    // From frame 3 to 7 the gap is 3: three undrawn steps, then the drawn one makes the fourth.
    // The 64-bit difference keeps distant frames from overflowing.
    const int64_t gap = int64_t(target) - 1 - LastFrame;
    const int64_t undrawn = std::min<int64_t>(gap, kMaxStepsPerUpdate);
    for (int64_t i = 0; i < undrawn; ++i) root_->Step(true, projection, false);
    root_->Step(true, projection, true);
  } else {
    root_->Step(true, projection, true);
  }
  // Set even when the step cap cut the catch-up short, so the frames left out are dropped and not
  // made up later.
  LastFrame = target;
  SkipPending = false;
  SkipCount = 0;
}

bool CFlatView::Seek(int32_t frame) {
  if (root_ == nullptr) return false;
  root_->ClearEnded();
  const int32_t current = root_->GetCurrentFrame();
  if (frame >= current) {
    SkipPending = true;
    // Seeking the current frame leaves a count of 0, which Update answers with a refresh.
    SkipCount = int32_t(std::min<int64_t>(int64_t(frame) - current, INT32_MAX));
  } else {
    root_->SetFrame(frame);
    RewindPending = true;
  }
  return true;
}

void CFlatView::SkipToEnd() {
  if (root_ == nullptr) return;
  const CFlatTimeLineData* timeLine = data_ != nullptr ? data_->TimeLine.get() : nullptr;
  // One short of the end, because the advance after the loop makes the last step.
  const int64_t limit = timeLine != nullptr ? int64_t(timeLine->EndFrame) - 1 : -1;
  const int64_t last = std::min<int64_t>(limit, int64_t(LastFrame) + kMaxStepsPerUpdate);
  for (int64_t count = LastFrame; count < last; ++count) {
    const int32_t before = root_->GetCurrentFrame();
    const bool wasAtStart = root_->IsAtStart();
    std::vector<int64_t> visited;
    root_->Advance(false, visited, false, rootProjection_, false);
    // A jump or a stop breaks the run of single frames and ends the loop; an advance from the
    // start is exempt.
    if (!wasAtStart &&
        (root_->IsEnded() || int64_t(root_->GetCurrentFrame()) != int64_t(before) + 1))
      break;
  }
  std::vector<int64_t> visited;
  root_->Advance(false, visited, false, rootProjection_, true);
}

bool CFlatView::HitTest(int32_t x, int32_t y, bool flag) {
  if (root_ == nullptr) return false;
  root_->Refresh(rootProjection_);
  return root_->HitTest(x, y, flag);
}

std::string CFlatView::GetInfoText() {
  return data_ != nullptr ? data_->GetInfoText() : std::string();
}

}  // namespace partsengine
