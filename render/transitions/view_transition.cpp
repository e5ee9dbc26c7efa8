// The screen-transition object: its two images, the type table and the frame of a transition.
#include "render/transitions/view_transition.h"

#include <new>

#include "render/graph_engine.h"
#include "render/transitions/effect_buffers.h"
#include "render/transitions/scene_effects.h"
#include "render/transitions/transition_effects.h"

namespace viewtrans {

// Gives a new effect that the caller must delete. Null has two causes that Begin treats alike: the
// number has no effect, or the nothrow allocation failed. The object is only constructed here; its
// buffers come later from its own Create.
CDXTransitionType* MakeTransitionEffect(int32_t type) {
  switch (type) {
    case 7:
      return new (std::nothrow) CDXTransitionBlindTB();
    case 8:
      return new (std::nothrow) CDXTransitionBlindLR();
    case 9:
      return new (std::nothrow) CDXTransitionBlindTBLR();
    case 12:
      return new (std::nothrow) CDXTransitionCrossFadeTB();
    case 13:
      return new (std::nothrow) CDXTransitionCrossFadeBT();
    case 14:
      // The first flag makes the star grow and the second gives it six points, so 14 is a growing
      // five-pointed star and 17 a shrinking six-pointed one.
      return new (std::nothrow) CDXTransitionZoomStar(true, false);
    case 15:
      return new (std::nothrow) CDXTransitionZoomStar(false, false);
    case 16:
      return new (std::nothrow) CDXTransitionZoomStar(true, true);
    case 17:
      return new (std::nothrow) CDXTransitionZoomStar(false, true);
    case 20:
      return new (std::nothrow) CDXTransitionRotateZ(true, true);
    case 21:
      return new (std::nothrow) CDXTransitionRotateZ(false, true);
    case 22:
      return new (std::nothrow) CDXTransitionRotateZ(true, false);
    case 23:
      return new (std::nothrow) CDXTransitionRotateZ(false, false);
    case 25:
      return new (std::nothrow) CDXTransitionRotate(false, false);
    case 26:
      return new (std::nothrow) CDXTransitionRotate(false, true);
    case 28:
      return new (std::nothrow) CDXTransitionRotate(true, true);
    case 29:
      return new (std::nothrow) CDXTransitionRotate(true, false);
    case 34:
      return new (std::nothrow) CDXTransitionPolyExplosion();
    case 39:
      // Types 39 and 54 to 56 scroll, 57 to 60 do not; within each group the amplitude halves from
      // one number to the next, 0.5 down to 0.0625.
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(true, 0.5f);
    case 43:
      return new (std::nothrow) CDXTransitionStretchLR(false);
    case 44:
      return new (std::nothrow) CDXTransitionStretchLR(true);
    case 45:
      return new (std::nothrow) CDXTransitionCrossFadeLR();
    case 46:
      return new (std::nothrow) CDXTransitionCrossFadeRL();
    case 48:
      return new (std::nothrow) CDXTransitionZoomInCrossFade();
    // Needs its own case: 53 lies inside 1 to 60, so the default branch would otherwise turn it
    // into a cross-fade.
    case 53:
      return nullptr;
    case 54:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(true, 0.25f);
    case 55:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(true, 0.125f);
    case 56:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(true, 0.0625f);
    case 57:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(false, 0.5f);
    case 58:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(false, 0.25f);
    case 59:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(false, 0.125f);
    case 60:
      return new (std::nothrow) CDXTransitionCrossFadeUneuneY(false, 0.0625f);
    default:
      // Every other number from 1 to 60 is the plain cross-fade.
      if (type >= 1 && type <= 60) return new (std::nothrow) CDXTransitionCrossFade();
      return nullptr;
  }
}

namespace {

// A view-sized RGBA image with the renderer's sample count, or null.
common::Ref<IRenderTexture> MakeImage(IGraphEngine* renderer, int32_t width, int32_t height) {
  // The reference holds the texture before CreateTarget runs, so a failed CreateTarget drops the
  // half-made texture on return.
  auto image = common::Ref<IRenderTexture>::Adopt(renderer->CreateRenderTexture());
  if (image == nullptr || !image->CreateTarget(width, height, 1, kRenderTextureRGBA8,
                                               renderer->GetMultisampleLevel(), true)) {
    return nullptr;
  }
  return image;
}

// Starts drawing into one of the two images, cleared to transparent black.
bool BeginImage(bool running, IRenderTexture* image, IGraphEngine* renderer) {
  if (!running || image == nullptr || renderer == nullptr) return false;
  if (!image->Begin()) return false;
  // Clear acts on the current target, so it has to follow a successful Begin; earlier it would
  // wipe whatever was bound before.
  renderer->Clear(0x00000000, 1.0f);
  return true;
}

// Close an opened image before ending the transition: once running_ is false this returns without
// calling the texture's End.
bool EndImage(bool running, IRenderTexture* image) {
  return running && image != nullptr && image->End();
}

}  // namespace

CDXTransition::~CDXTransition() {
  // The effect is released first, while the renderer it was created with is still held.
  End();
  // The images go before the renderer that made them.
  oldImage_.reset();
  newImage_.reset();
  renderer_.reset();
}

bool CDXTransition::Create(IGraphEngine* renderer, int32_t viewWidth, int32_t viewHeight,
                           uint32_t option) {
  // A matching call returns before End, so a running transition survives it; the renderer argument
  // is not looked at in this case.
  if (created_ && viewWidth == width_ && viewHeight == height_ && option == option_) return true;
  // A running effect was created for the old size and must not outlive the images it was drawn
  // from.
  End();
  if (renderer == nullptr) return false;
  if (renderer_ == nullptr) renderer_ = common::RetainRef(renderer);
  // Cleared before the rebuild and set again only once both images exist, so after a failure
  // halfway the next call with the same values tries again instead of returning early.
  created_ = false;
  option_ = 0;
  // Dropping the old image first avoids holding it alongside its replacement in memory.
  newImage_.reset();
  newImage_ = MakeImage(renderer, viewWidth, viewHeight);
  if (newImage_ == nullptr) return false;
  oldImage_.reset();
  oldImage_ = MakeImage(renderer, viewWidth, viewHeight);
  if (oldImage_ == nullptr) return false;
  width_ = viewWidth;
  height_ = viewHeight;
  option_ = option;
  created_ = true;
  return true;
}

// Does not touch progress_, so a second transition starts from the last value of the first unless
// SetProgress is called before its first Draw.
bool CDXTransition::Begin(int32_t type) {
  // Without a renderer kept by Create the effect has nothing to make its buffers with.
  if (running_ || effect_ != nullptr || renderer_ == nullptr) return false;
  effect_ = MakeTransitionEffect(type);
  if (effect_ == nullptr) return false;
  if (!effect_->Create(renderer_.get(), width_, height_)) {
    delete effect_;
    // A pointer left here would make each later Begin fail its effect_ check.
    effect_ = nullptr;
    return false;
  }
  running_ = true;
  return true;
}

// Returns false when nothing runs, which lets Create and the destructor call it unconditionally.
// The effect is deleted and the state reset even if its Release reports failure; that result is
// only passed on.
bool CDXTransition::End() {
  if (!running_) return false;
  const bool released = effect_ == nullptr || effect_->Release();
  delete effect_;
  effect_ = nullptr;
  running_ = false;
  return released;
}

bool CDXTransition::BeginNewImage(IGraphEngine* renderer) {
  return BeginImage(running_, newImage_.get(), renderer);
}

bool CDXTransition::EndNewImage() {
  return EndImage(running_, newImage_.get());
}

bool CDXTransition::BeginOldImage(IGraphEngine* renderer) {
  return BeginImage(running_, oldImage_.get(), renderer);
}

bool CDXTransition::EndOldImage() {
  return EndImage(running_, oldImage_.get());
}

// Both images should be ended by now, since the clear and the effect go to whatever target is
// current. The new picture is passed before the old one, the order the effects' Draw expects.
bool CDXTransition::Draw(IGraphEngine* renderer) {
  if (!running_ || effect_ == nullptr || renderer == nullptr) return false;
  renderer->Clear(0xFF000000, 1.0f);
  return effect_->Draw(renderer, newImage_.get(), oldImage_.get(), progress_);
}

}  // namespace viewtrans
