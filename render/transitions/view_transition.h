// Screen transitions: the picture on screen turns into a new one through an animated effect
// chosen by number (1 to 60). The transition object owns two view-sized render textures, one for
// the old picture and one for the new, and the running effect; its user draws both pictures each
// frame, sets the progress (0 only the old picture, 1 only the new) and has the mixture drawn.
// There is no clock here: the progress comes from the script frame by frame.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class IGraphEngine;
class IRenderTexture;

class IViewTransitionD3D9 : public IInterface {
 public:
  // Makes both images for the size and option (nothing when they already match); a rebuild ends
  // a running transition. The first renderer given is kept for the effects.
  virtual bool Create(IGraphEngine* renderer, int32_t viewWidth, int32_t viewHeight,
                      uint32_t option) = 0;
  // Starts the effect of the type; false while running and for a number without effect.
  virtual bool Begin(int32_t type) = 0;
  virtual bool End() = 0;
  // Each pair binds its image cleared to transparent black and restores the previous target.
  virtual bool BeginNewImage(IGraphEngine* renderer) = 0;
  virtual bool EndNewImage() = 0;
  virtual bool BeginOldImage(IGraphEngine* renderer) = 0;
  virtual bool EndOldImage() = 0;
  // Clears the current target to opaque black and draws the effect into it.
  virtual bool Draw(IGraphEngine* renderer) = 0;
  virtual bool IsRunning() = 0;
  // Stored unclamped; the effects receive it as given.
  virtual void SetProgress(float progress) = 0;
};

namespace viewtrans {

class CDXTransitionType;

// The effect of a type number (one the caller deletes), or null for a number without one: 53 and
// numbers outside 1 to 60.
CDXTransitionType* MakeTransitionEffect(int32_t type);

class CDXTransition final : public common::RefCounted<IViewTransitionD3D9> {
 public:
  CDXTransition() = default;
  ~CDXTransition() override;
  CDXTransition(const CDXTransition&) = delete;
  CDXTransition& operator=(const CDXTransition&) = delete;

  bool Create(IGraphEngine* renderer, int32_t viewWidth, int32_t viewHeight,
              uint32_t option) override;
  bool Begin(int32_t type) override;
  bool End() override;
  bool BeginNewImage(IGraphEngine* renderer) override;
  bool EndNewImage() override;
  bool BeginOldImage(IGraphEngine* renderer) override;
  bool EndOldImage() override;
  bool Draw(IGraphEngine* renderer) override;
  bool IsRunning() override { return running_; }
  void SetProgress(float progress) override { progress_ = progress; }

  float progress() const { return progress_; }
  CDXTransitionType* effect() const { return effect_; }
  IRenderTexture* newImage() const { return newImage_.get(); }
  IRenderTexture* oldImage() const { return oldImage_.get(); }

 private:
  bool created_ = false;
  uint32_t option_ = 0;
  common::Ref<IRenderTexture> newImage_;
  common::Ref<IRenderTexture> oldImage_;
  bool running_ = false;
  CDXTransitionType* effect_ = nullptr;
  float progress_ = 0.0f;
  int32_t width_ = 0, height_ = 0;
  common::Ref<IGraphEngine> renderer_;  // from the first Create
};

}  // namespace viewtrans
