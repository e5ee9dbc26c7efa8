// Layer playback of a flat: stepping a time line, the graphic, nested and emitter views of its
// layers, and their keys.
#include "parts/flat/flat_layer_view.h"

#include <algorithm>

#include "foundation/common.h"
#include "parts/core/part_sound.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_emitter_view.h"
#include "parts/flat/flat_proxy_data.h"
#include "parts/flat/flat_sound_maker.h"
#include "parts/flat/flat_sprite_view.h"

namespace partsengine {

namespace {

// The view takes both objects before `reset` drops what it held, so objects it already holds stay
// alive through the reset.
template <class A, class B, class ResetFn>
void HoldFlatPair(A* a, B* b, common::Ref<A>& heldA, common::Ref<B>& heldB, ResetFn reset) {
  // Both references are taken up front because a and b may be held only by heldA and heldB, which
  // the reset clears.
  common::Ref<A> newA = common::RetainRef(a);
  common::Ref<B> newB = common::RetainRef(b);
  reset();
  // The assignment has to follow the reset, since the reset empties the very members that heldA
  // and heldB refer to.
  heldA = std::move(newA);
  heldB = std::move(newB);
}

// A linear search is enough: the list holds one entry per frame tried within a single step and
// grows only while script keys keep jumping.
bool FlatFrameVisited(const std::vector<int64_t>& visited, int64_t frame) {
  return std::find(visited.begin(), visited.end(), frame) != visited.end();
}

}  // namespace

// ---- script layer -------------------------------------------------------------------------------

CFlatLayerScriptView::~CFlatLayerScriptView() {
  Reset();
}

void CFlatLayerScriptView::Reset() {
  currentKey_.reset();
  layer_.reset();
  data_.reset();
}

void CFlatLayerScriptView::Init(CFlatData* data, CFlatLayerData* layer) {
  if (data == nullptr || layer == nullptr) return;
  HoldFlatPair(data, layer, data_, layer_, [this] { Reset(); });
}

// Frame is both input and output: it is overwritten only when jump comes back true. A key acts
// once on entry, because currentKey_ remembers it while the time line stays on its frame. Reaching
// a frame without a key forgets it, so a loop works: a key at 10 that jumps to 0 fires again on
// the next pass if frame 0 has no key.
void CFlatLayerScriptView::OnFrame(int32_t& frame, bool& jump, bool& stop) {
  jump = false;
  stop = false;
  if (data_ == nullptr || layer_ == nullptr) return;
  CFlatKeyDataScript* key = nullptr;
  if (layer_->Kind == CFlatLayerData::kKindScript) {
    const auto it = layer_->ScriptKeys.find(frame);
    if (it != layer_->ScriptKeys.end()) key = it->second.get();
  }
  if (key == nullptr) {
    currentKey_.reset();
    return;
  }
  if (key == currentKey_) return;
  currentKey_ = common::RetainRef(key);
  // JumpFrame -1 means the key has no jump, and only then does its Stop count. A key with both a
  // jump target and Stop set only jumps.
  if (key->JumpFrame == -1) {
    stop = key->Stop;
  } else {
    jump = true;
    frame = key->JumpFrame;
  }
}

// ---- sound layer --------------------------------------------------------------------------------

CFlatLayerSoundView::CFlatLayerSoundView(CFlatProxyData* proxy, void* context)
    : proxy_(proxy), context_(context) {}

CFlatLayerSoundView::~CFlatLayerSoundView() {
  Reset();
}

void CFlatLayerSoundView::Reset() {
  currentKey_.reset();
  player_.reset();
  layer_.reset();
  data_.reset();
}

// Picks the player once, so OnFrame only has to start it. The flat must know the sound name before
// the proxy is asked; a sound from the proxy then wins over the flat's own bytes. If neither gives
// a sound, player_ stays null and OnFrame still follows the keys without playing.
void CFlatLayerSoundView::Init(CFlatData* data, CFlatLayerData* layer) {
  if (data == nullptr || layer == nullptr) return;
  HoldFlatPair(data, layer, data_, layer_, [this] { Reset(); });
  if (!data_->ExistsSound(layer_->SourceName)) return;
  ISound* replacement = proxy_ != nullptr ? proxy_->GetSoundPairSound(layer_->SourceName) : nullptr;
  if (replacement != nullptr) {
    player_ = common::RetainRef(replacement);
    return;
  }
  // The sound refers to the flat's bytes, which the data held here keeps alive.
  IMemory* bytes = data_->GetSound(layer_->SourceName);
  if (bytes == nullptr) return;
  // The size is unsigned 32-bit but the maker is given a signed count, so it is capped at
  // INT32_MAX to keep it from turning negative.
  player_ = common::AdoptRef(
      MakeFlatSound(bytes->GetData(), int32_t(std::min<uint32_t>(bytes->GetSize(), INT32_MAX))));
}

void CFlatLayerSoundView::OnFrame(int32_t frame, bool play) {
  if (data_ == nullptr || layer_ == nullptr || context_ == nullptr) return;
  CFlatKeyDataSound* key = nullptr;
  if (layer_->Kind == CFlatLayerData::kKindSound) {
    const auto it = layer_->SoundKeys.find(frame);
    if (it != layer_->SoundKeys.end()) key = it->second.get();
  }
  if (key == currentKey_) return;
  // The key is recorded even when play is false or there is no player. A sound whose key is
  // reached while hidden therefore does not start late if the layer becomes visible on the same
  // frame.
  currentKey_ = common::RetainRef(key);
  if (key != nullptr && player_ != nullptr && play) player_->Play();
}

// ---- graphic layer ------------------------------------------------------------------------------

CFlatLayerGraphicView::CFlatLayerGraphicView(void* context, CFlatProxyData* proxy,
                                             CFlatLayerView* owner)
    : context_(context), proxy_(proxy), owner_(owner) {}

CFlatLayerGraphicView::~CFlatLayerGraphicView() {
  Reset();
}

void CFlatLayerGraphicView::Reset() {
  lastFrame_ = -1;
  isSprite_ = isTimeLine_ = isEmitter_ = false;
  emitterView_.reset();
  nestedView_.reset();
  spriteView_.reset();
  layer_.reset();
  data_.reset();
}

// Leaves nestedView_ null when the owner refuses the nesting. Update asks again on each later
// keyed frame, so a refusal caused by the limit on nested views can end once other views are
// released.
void CFlatLayerGraphicView::MakeNestedView() {
  CFlatTimeLineData* timeLine = data_->GetTimeLine(layer_->SourceName);
  if (timeLine == nullptr || owner_ == nullptr || !owner_->CanNest(timeLine)) return;
  nestedView_ = common::AdoptRef(new CFlatLayerView(context_, proxy_));
  // Attaching must come before SetData: SetData builds the layers below at once, and their CanNest
  // checks need this view's parent, depth and shared count. Without them a time line that contains
  // itself would not be recognised.
  nestedView_->AttachToParent(owner_);
  nestedView_->SetData(data_.get(), timeLine);
}

void CFlatLayerGraphicView::MakeEmitterView() {
  CFlatEmitterData* emitter = data_->GetEmitter(layer_->SourceName);
  if (emitter == nullptr) return;
  emitterView_ = common::AdoptRef(new CFlatEmitterView(proxy_));
  emitterView_->Setup(data_.get(), emitter);
}

// The source name is looked up as image, stop motion, time line and emitter in that order, and the
// first match decides the kind. The kind flag is set even if no view could be made, so Update can
// tell a view it may retry from a source that was not found.
void CFlatLayerGraphicView::Init(CFlatData* data, CFlatLayerData* layer) {
  if (data == nullptr || layer == nullptr) return;
  HoldFlatPair(data, layer, data_, layer_, [this] { Reset(); });
  const std::string& source = layer_->SourceName;
  if (data_->ExistsImage(source)) {
    isSprite_ = true;
    spriteView_ = common::AdoptRef(new CFlatSpriteView(proxy_));
    spriteView_->Setup(data_.get(), source, 0, CFlatSpriteView::kPlayFirstOnly);
  } else if (data_->ExistsStopMotion(source)) {
    isSprite_ = true;
    const CFlatStopMotionData* motion = data_->GetStopMotion(source);
    if (motion != nullptr) {
      spriteView_ = common::AdoptRef(new CFlatSpriteView(proxy_));
      spriteView_->Setup(data_.get(), motion->PictureName, motion->FramesPerPicture,
                         motion->PlayMode);
    }
  } else if (data_->ExistsTimeLine(source)) {
    isTimeLine_ = true;
    MakeNestedView();
  } else if (data_->ExistsEmitter(source)) {
    isEmitter_ = true;
    MakeEmitterView();
  }
}

bool CFlatLayerGraphicView::HasKey(int32_t frame) const {
  return layer_ != nullptr && layer_->Kind == CFlatLayerData::kKindGraphic &&
         layer_->GetGraphicKey(frame) != nullptr;
}

// Without a key at this frame the layer shows nothing; with one, the key's projection is composed
// onto the parent's and handed to the one view this layer has. Sprites are placed by frame number
// alone, while nested and emitter views carry state and must be stepped even when draw is false.
void CFlatLayerGraphicView::Update(int32_t frame, bool playSounds, bool advance,
                                   const CPartsProjection& projection, bool draw) {
  if (data_ == nullptr || layer_ == nullptr) return;
  lastFrame_ = frame;
  const CFlatKeyDataGraphic* key = HasKey(frame) ? layer_->GetGraphicKey(frame) : nullptr;
  if (key == nullptr) {
    // Nested and emitter views are made anew when the layer has a key again.
    if (spriteView_ != nullptr)
      spriteView_->SetVisible(false);
    else if (nestedView_ != nullptr)
      nestedView_.reset();
    else
      emitterView_.reset();
    return;
  }
  // An undrawn picture needs no projection: skipped frames cost no matrix work.
  if (isSprite_ && (!draw || spriteView_ == nullptr)) return;
  if (!isSprite_ && !isTimeLine_ && !isEmitter_) return;
  CPartsProjection child(projection.camera.width, projection.camera.height);
  child.Assign(projection);
  child.Compose(key->Projection);
  // Inside the layer, so frame - StartFrame is at least 0 and fits.
  const int32_t relative = int32_t(int64_t(frame) - layer_->StartFrame);
  // A picture plays relative to the layer: with StartFrame 10, time line frame 12 gives relative
  // 2. The emitter below gets the unshifted frame together with the layer.
  if (isSprite_) {
    spriteView_->Update(relative, child);
  } else if (isEmitter_) {
    if (emitterView_ == nullptr) MakeEmitterView();
    if (emitterView_ != nullptr) emitterView_->Update(frame, advance, layer_.get(), child, draw);
  } else {
    if (nestedView_ == nullptr) MakeNestedView();
    if (nestedView_ == nullptr) return;
    if (advance) {
      // The nested time line gets its own visited list, because its frame numbers have nothing to
      // do with those of the parent.
      std::vector<int64_t> visited;
      nestedView_->Advance(playSounds, visited, false, child, draw);
    } else {
      nestedView_->Refresh(child);
    }
  }
}

// ---- layer view ---------------------------------------------------------------------------------

CFlatLayerView::CFlatLayerView(void* context, CFlatProxyData* proxy)
    : context_(context), proxy_(proxy) {}

CFlatLayerView::~CFlatLayerView() {
  Reset();
  // Only a view that AttachToParent counted takes itself off the shared count. The Reset before it
  // releases the nested views below, which do the same for themselves.
  if (counted_) --*nestedViews_;
}

// Joins the view to the parent's tree, where all nested views share one counter. The counted_ test
// makes a second call do nothing, so the count goes up once and comes down once per view.
void CFlatLayerView::AttachToParent(const CFlatLayerView* parent) {
  if (parent == nullptr || counted_) return;
  parent_ = parent;
  depth_ = parent->depth_ + 1;
  nestedViews_ = parent->nestedViews_;
  ++*nestedViews_;
  counted_ = true;
}

// Refuses a child that would be too deep, one too many in the whole tree, or a loop. For the loop
// it compares with this view's time line and those of its ancestors: if A shows B and B has a
// layer showing A, the view of B finds A in its parent and refuses. Two sibling layers may still
// show the same time line.
bool CFlatLayerView::CanNest(const CFlatTimeLineData* timeLine) const {
  if (depth_ + 1 > kMaxNestingDepth || *nestedViews_ >= kMaxNestedViews) return false;
  for (const CFlatLayerView* view = this; view != nullptr; view = view->parent_) {
    if (view->timeLine_ == timeLine) return false;
  }
  return true;
}

void CFlatLayerView::Reset() {
  currentFrame_ = 0;
  atStart_ = true;
  ended_ = false;
  graphicViews_.clear();
  scriptViews_.clear();
  soundViews_.clear();
  timeLine_.reset();
  data_.reset();
}

void CFlatLayerView::SetData(CFlatData* data, CFlatTimeLineData* timeLine) {
  if (data == nullptr || timeLine == nullptr) return;
  HoldFlatPair(data, timeLine, data_, timeLine_, [this] { Reset(); });
  // The layer views are built only after timeLine_ is set, since CanNest compares against it while
  // they are being made.
  CreateLayerViews();
}

void CFlatLayerView::CreateLayerViews() {
  if (timeLine_ == nullptr) return;
  for (const auto& held : timeLine_->Layers) {
    CFlatLayerData* layer = held.get();
    switch (layer->Kind) {
      case CFlatLayerData::kKindGraphic: {
        auto* view = new CFlatLayerGraphicView(context_, proxy_, this);
        // The list owns the new view before Init runs, so the raw pointer is never the only hold
        // on it.
        graphicViews_.push_back(common::AdoptRef(view));
        view->Init(data_.get(), layer);
        break;
      }
      case CFlatLayerData::kKindSound: {
        auto* view = new CFlatLayerSoundView(proxy_, context_);
        soundViews_.push_back(common::AdoptRef(view));
        view->Init(data_.get(), layer);
        break;
      }
      case CFlatLayerData::kKindScript:
        if (data_ != nullptr) {
          auto* view = new CFlatLayerScriptView;
          scriptViews_.push_back(common::AdoptRef(view));
          view->Init(data_.get(), layer);
        }
        break;
      default:
        break;
    }
  }
}

// Takes 64 bits so that the current frame plus one cannot overflow before it is limited. With
// EndFrame 9, frame 12 becomes 9 and -3 becomes 0.
int32_t CFlatLayerView::ClampFrame(int64_t frame) const {
  const int64_t end = timeLine_ != nullptr ? timeLine_->EndFrame : 0;
  // An empty time line (EndFrame -1) stays at 0.
  return int32_t(std::max<int64_t>(0, std::min(frame, end)));
}

void CFlatLayerView::SetFrame(int32_t frame) {
  if (data_ == nullptr) return;
  // With atStart_ set, the next Advance shows the chosen frame itself instead of the one after it.
  // Clearing ended_ lets a stopped time line run again.
  atStart_ = true;
  ended_ = false;
  currentFrame_ = ClampFrame(frame);
}

// Each script layer is asked about the same frame, even after another one has jumped or stopped.
// If several jump, the last one in layer order wins. A jump is only noted here; Advance or Refresh
// carries it out.
void CFlatLayerView::RunScriptKeys(int32_t frame) {
  if (ended_) return;
  for (const auto& view : scriptViews_) {
    int32_t target = frame;
    bool jump = false, stop = false;
    view->OnFrame(target, jump, stop);
    if (jump)
      pendingJump_ = target;
    else if (stop)
      ended_ = true;
  }
}

void CFlatLayerView::FireSoundKeys(int32_t frame, bool play) {
  // Script keys run before sound keys, so a sound key on the frame where a script stops the time
  // line is not started.
  if (ended_) return;
  for (const auto& view : soundViews_) view->OnFrame(frame, play);
}

void CFlatLayerView::UpdateGraphicViews(int32_t frame, bool playSounds, bool advance,
                                        const CPartsProjection& projection, bool draw) {
  for (auto it = graphicViews_.rbegin(); it != graphicViews_.rend(); ++it)
    (*it)->Update(frame, playSounds, advance, projection, draw);
}

// Moves one frame on and follows script jumps until a frame without one is reached; only that last
// frame fires sounds and updates the graphics. If frame 10 jumps to 0, a step from 9 tries 10,
// then 0, and shows 0. Past the end the clamp holds the last frame, while nested time lines and
// emitters go on stepping.
void CFlatLayerView::Advance(bool playSounds, std::vector<int64_t>& visited, bool silent,
                             const CPartsProjection& projection, bool draw) {
  if (data_ == nullptr || timeLine_ == nullptr) return;
  for (;;) {
    int64_t next = (ended_ || atStart_) ? int64_t(currentFrame_) : int64_t(currentFrame_) + 1;
    if (pendingJump_ != -1) {
      next = pendingJump_;
      pendingJump_ = -1;
    }
    // A frame tried twice in one step means the jumps form a circle. The step ends here, leaving
    // the graphics as they were, instead of looping forever.
    if (FlatFrameVisited(visited, next)) return;
    visited.push_back(next);
    atStart_ = false;
    currentFrame_ = ClampFrame(next);
    // A silent step reads no script keys, so it neither jumps nor stops and the loop ends after
    // one pass.
    if (!silent) RunScriptKeys(currentFrame_);
    if (pendingJump_ == -1) break;
  }
  if (playSounds && !silent) FireSoundKeys(currentFrame_, projection.show);
  UpdateGraphicViews(currentFrame_, playSounds, true, projection, draw);
}

void CFlatLayerView::Step(bool playSounds, const CPartsProjection& projection, bool draw) {
  std::vector<int64_t> visited;
  Advance(playSounds, visited, false, projection, draw);
}

void CFlatLayerView::StepSilently(const CPartsProjection& projection) {
  std::vector<int64_t> visited;
  // Silent applies to this view's own script and sound keys. Nested views are advanced with silent
  // false, so they still run theirs.
  Advance(true, visited, true, projection, false);
}

// Shows the current frame again, for instance under a new projection, without moving time: the
// graphic views are updated with advance false, so nested views are refreshed in turn. Script and
// sound keys are still checked, but one that already fired on this frame is remembered by its
// layer view and stays quiet.
void CFlatLayerView::Refresh(const CPartsProjection& projection) {
  if (data_ == nullptr || timeLine_ == nullptr) return;
  std::vector<int64_t> visited;
  for (;;) {
    int32_t frame = currentFrame_;
    if (pendingJump_ != -1) {
      // A jump target is shown where it is, clamped; CurrentFrame stays.
      frame = ClampFrame(pendingJump_);
      pendingJump_ = -1;
    }
    if (FlatFrameVisited(visited, frame)) return;
    visited.push_back(frame);
    RunScriptKeys(frame);
    if (pendingJump_ == -1) {
      FireSoundKeys(frame, projection.show);
      UpdateGraphicViews(frame, true, false, projection, true);
      return;
    }
  }
}

void CFlatLayerView::QueueDraw() {
  // Layers are queued from last to first, the same order as UpdateGraphicViews. HitTest goes the
  // other way, so the layer queued last is tested first.
  for (auto it = graphicViews_.rbegin(); it != graphicViews_.rend(); ++it) {
    CFlatLayerGraphicView* view = it->get();
    if (view->GetSpriteView() != nullptr) view->GetSpriteView()->QueueDraw();
    if (view->GetNestedView() != nullptr) view->GetNestedView()->QueueDraw();
    const CFlatEmitterView* emitter = view->GetEmitterView();
    if (emitter == nullptr) continue;
    for (size_t i = 0; i < emitter->GetParticleViewCount(); ++i)
      emitter->GetParticleView(i)->QueueDraw();
  }
}

void CFlatLayerView::CollectSprites(std::vector<pirrow::CSprite*>& list) const {
  for (const auto& view : graphicViews_) {
    if (view->GetSpriteView() != nullptr) view->GetSpriteView()->CollectSprites(list);
    if (view->GetNestedView() != nullptr) view->GetNestedView()->CollectSprites(list);
    if (view->GetEmitterView() != nullptr) view->GetEmitterView()->CollectSprites(list);
  }
}

// Asks whether there are pictures at all, not whether they are visible now: a sprite hidden for
// lack of a key still counts.
bool CFlatLayerView::HasDrawable() const {
  for (const auto& view : graphicViews_) {
    if (view->GetSpriteView() != nullptr && view->GetSpriteView()->GetPictureCount() > 0)
      return true;
    if (view->GetNestedView() != nullptr && view->GetNestedView()->HasDrawable()) return true;
    const CFlatEmitterView* emitter = view->GetEmitterView();
    if (emitter == nullptr) continue;
    for (size_t i = 0; i < emitter->GetParticleViewCount(); ++i) {
      if (emitter->GetParticleView(i)->GetPictureCount() > 0) return true;
    }
  }
  return false;
}

bool CFlatLayerView::HitTest(int32_t x, int32_t y, bool flag) const {
  for (const auto& view : graphicViews_) {
    const CFlatSpriteView* sprite = view->GetSpriteView();
    if (sprite != nullptr) {
      // Only the picture of the frame shown last is tested, not the other pictures of a stop
      // motion.
      const CSpriteSurface* picture = sprite->GetPictureForFrame(sprite->GetShownFrame());
      if (picture != nullptr && picture->HitTest(x, y, flag)) return true;
    }
    if (view->GetNestedView() != nullptr && view->GetNestedView()->HitTest(x, y, flag)) return true;
    if (view->GetEmitterView() != nullptr && view->GetEmitterView()->HitTest(x, y, flag))
      return true;
  }
  return false;
}

void CFlatLayerView::RebindPicture(const std::string& name) {
  for (const auto& view : graphicViews_) {
    if (view->GetSpriteView() != nullptr) view->GetSpriteView()->RebindPicture(name);
    if (view->GetNestedView() != nullptr) view->GetNestedView()->RebindPicture(name);
    const CFlatEmitterView* emitter = view->GetEmitterView();
    if (emitter == nullptr) continue;
    for (size_t i = 0; i < emitter->GetParticleViewCount(); ++i)
      emitter->GetParticleView(i)->RebindPicture(name);
  }
}

void CFlatLayerView::RebindSound(const std::string& name) {
  for (const auto& view : graphicViews_) {
    // Sound layers inside nested time lines are reached only through the graphic layers that show
    // them.
    if (view->GetNestedView() != nullptr) view->GetNestedView()->RebindSound(name);
  }
  for (const auto& view : soundViews_) {
    CFlatLayerData* layer = view->GetLayer();
    if (layer == nullptr || layer->SourceName != name) continue;
    // Init resets the view, which drops its own reference.
    const common::Ref<CFlatLayerData> held = common::RetainRef(layer);
    // Running Init again repeats the choice between the proxy's sound and the flat's own. It also
    // forgets the current key, so a sound key on the present frame can fire once more.
    view->Init(data_.get(), layer);
  }
}

}  // namespace partsengine
