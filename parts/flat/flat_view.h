// The flat view: plays one flat animation. Elapsed milliseconds become a target frame; each update
// steps the root layer view towards it (skipped frames play their sounds undrawn), re-shows the
// frame when nothing moved, follows seeks both ways and can run on to the end.
//
// The flat sprite of a part owns the view, advances ElapsedMs, sets the root projection and asks
// it to queue, draw and hit-test. A flat without a frame rate (FPS 0) stays on frame 0. One update
// takes at most kMaxStepsPerUpdate steps, so a hostile frame rate or a long pause cannot hang it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ref.h"
#include "parts/core/projection.h"

namespace partsengine {

class CFlatData;
class CFlatLayerView;
class CFlatProxyData;

class CFlatView : public common::RefCounted<> {
 public:
  static constexpr int32_t kDefaultViewWidth = 1024;
  static constexpr int32_t kDefaultViewHeight = 768;
  static constexpr float kDefaultFieldOfView = 30.0f;
  // Over half an hour of frames at 30 per second: beyond that a catch-up is a pause, not play.
  static constexpr int32_t kMaxStepsPerUpdate = 1 << 16;

  CFlatView(void* context, CFlatProxyData* proxy);

  void Reset();
  // Nothing for null or the data already set; else resets, takes the camera of the flat's view
  // and builds the root layer view on the main time line.
  void SetData(CFlatData* data);
  void Update();
  // False without a root layer view.
  bool Seek(int32_t frame);
  // Runs the scripts on to the end frame (or the first stop), then shows that frame; no sound.
  void SkipToEnd();
  bool HitTest(int32_t x, int32_t y, bool flag);
  std::string GetInfoText();

  // The frame that ElapsedMs has reached at the flat's frame rate (0 without data or frame rate).
  int32_t TargetFrame() const;

  CFlatData* GetData() const { return data_.get(); }
  CFlatLayerView* GetRootLayerView() const { return root_.get(); }
  const CProjection& GetCamera() const { return camera_; }
  CPartsProjection& RootProjection() { return rootProjection_; }

  int32_t ElapsedMs = 0;
  int32_t LastFrame = 0;
  bool RewindPending = true;
  bool Stopped = false;
  bool SkipPending = false;
  int32_t SkipCount = 0;

 protected:
  ~CFlatView() override;

 private:
  common::Ref<CFlatData> data_;
  CFlatProxyData* proxy_ = nullptr;
  CProjection camera_;
  common::Ref<CFlatLayerView> root_;
  void* context_ = nullptr;
  CPartsProjection rootProjection_;
};

// 2 x atan2(width in metres / 2, camera distance) in degrees: the camera sees exactly the width
// across at its distance.
float FlatFieldOfView(float widthInMetres, float cameraDistance);

}  // namespace partsengine
