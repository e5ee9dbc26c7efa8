// Layer playback of a flat animation: a layer view steps one time line frame by frame and owns a
// child view per layer. A graphic layer shows its source through a sprite view, a nested layer
// view (a time line of the library) or an emitter view; a sound layer plays its sound when a step
// reaches one of its keys; a script layer jumps or stops the time line.
//
// Layers are updated and queued from the last to the first and hit-tested from the first to the
// last: the first layer of a time line is the top one. Keys run only what the data lists: jump
// targets are clamped to the time line, and a chain of jumps ends at the first frame met twice.
//
// Nesting comes from the file, so it is bounded: a time line is never nested inside itself, at
// most kMaxNestingDepth levels deep, and one tree holds at most kMaxNestedViews nested views at a
// time. A layer refused by these bounds shows nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "parts/flat/flat_records.h"

namespace pirrow {
class CSprite;
}

namespace partsengine {

class CFlatData;
class CFlatEmitterView;
class CFlatProxyData;
class CFlatSpriteView;
class CFlatLayerView;
class CPartsProjection;
class ISound;

class CFlatLayerScriptView : public common::RefCounted<> {
 public:
  CFlatLayerScriptView() = default;
  void Init(CFlatData* data, CFlatLayerData* layer);
  void Reset();
  // jump and stop become false. A script key at the frame that is not the current key becomes
  // it: its JumpFrame (not -1) sets jump and the frame, else its Stop gives stop. No key at the
  // frame drops the current key.
  void OnFrame(int32_t& frame, bool& jump, bool& stop);

  CFlatLayerData* GetLayer() const { return layer_.get(); }

 protected:
  ~CFlatLayerScriptView() override;

 private:
  common::Ref<CFlatData> data_;
  common::Ref<CFlatLayerData> layer_;
  common::Ref<CFlatKeyDataScript> currentKey_;
};

class CFlatLayerSoundView : public common::RefCounted<> {
 public:
  CFlatLayerSoundView(CFlatProxyData* proxy, void* context);
  // The player is the proxy's replacement for the layer's sound, else a sound over the flat's
  // bytes; none when the flat has no sound of that name.
  void Init(CFlatData* data, CFlatLayerData* layer);
  void Reset();
  // A sound key at the frame that is not the current key becomes it and plays when `play`.
  void OnFrame(int32_t frame, bool play);

  CFlatLayerData* GetLayer() const { return layer_.get(); }
  ISound* GetPlayer() const { return player_.get(); }

 protected:
  ~CFlatLayerSoundView() override;

 private:
  common::Ref<CFlatData> data_;
  common::Ref<CFlatLayerData> layer_;
  CFlatProxyData* proxy_ = nullptr;
  void* context_ = nullptr;
  common::Ref<ISound> player_;
  common::Ref<CFlatKeyDataSound> currentKey_;
};

class CFlatLayerGraphicView : public common::RefCounted<> {
 public:
  // `owner` is the layer view that holds this one (nested views hang below it).
  CFlatLayerGraphicView(void* context, CFlatProxyData* proxy, CFlatLayerView* owner);
  void Init(CFlatData* data, CFlatLayerData* layer);
  void Reset();
  void Update(int32_t frame, bool playSounds, bool advance, const CPartsProjection& projection,
              bool draw);
  bool HasKey(int32_t frame) const;

  CFlatSpriteView* GetSpriteView() const { return spriteView_.get(); }
  CFlatLayerView* GetNestedView() const { return nestedView_.get(); }
  CFlatEmitterView* GetEmitterView() const { return emitterView_.get(); }
  bool IsSprite() const { return isSprite_; }
  bool IsTimeLine() const { return isTimeLine_; }
  bool IsEmitter() const { return isEmitter_; }
  int32_t GetLastFrame() const { return lastFrame_; }

 protected:
  ~CFlatLayerGraphicView() override;

 private:
  void MakeNestedView();
  void MakeEmitterView();

  void* context_ = nullptr;
  CFlatProxyData* proxy_ = nullptr;
  CFlatLayerView* owner_ = nullptr;
  common::Ref<CFlatData> data_;
  common::Ref<CFlatLayerData> layer_;
  common::Ref<CFlatSpriteView> spriteView_;
  common::Ref<CFlatLayerView> nestedView_;
  common::Ref<CFlatEmitterView> emitterView_;
  bool isSprite_ = false;
  bool isTimeLine_ = false;
  bool isEmitter_ = false;
  int32_t lastFrame_ = -1;
};

class CFlatLayerView : public common::RefCounted<> {
 public:
  static constexpr int32_t kMaxNestingDepth = 16;
  static constexpr int32_t kMaxNestedViews = 4096;

  CFlatLayerView(void* context, CFlatProxyData* proxy);

  void Reset();
  void SetData(CFlatData* data, CFlatTimeLineData* timeLine);
  void CreateLayerViews();
  // With data: back to the start state at the frame, clamped to 0 ... EndFrame.
  void SetFrame(int32_t frame);
  // One step; `visited` holds the frames this step has gone to (jump chains end there).
  void Advance(bool playSounds, std::vector<int64_t>& visited, bool silent,
               const CPartsProjection& projection, bool draw);
  void Step(bool playSounds, const CPartsProjection& projection, bool draw);
  void StepSilently(const CPartsProjection& projection);
  // Shows CurrentFrame again (following a jump that its script keys make without moving there).
  void Refresh(const CPartsProjection& projection);
  void QueueDraw();
  void CollectSprites(std::vector<pirrow::CSprite*>& list) const;
  bool HasDrawable() const;
  bool HitTest(int32_t x, int32_t y, bool flag) const;
  void RebindPicture(const std::string& name);
  void RebindSound(const std::string& name);

  int32_t GetCurrentFrame() const { return currentFrame_; }
  bool IsAtStart() const { return atStart_; }
  bool IsEnded() const { return ended_; }
  void ClearEnded() { ended_ = false; }
  int32_t GetPendingJump() const { return pendingJump_; }
  CFlatData* GetData() const { return data_.get(); }
  CFlatTimeLineData* GetTimeLine() const { return timeLine_.get(); }
  const std::vector<common::Ref<CFlatLayerGraphicView>>& GetGraphicViews() const {
    return graphicViews_;
  }
  const std::vector<common::Ref<CFlatLayerSoundView>>& GetSoundViews() const { return soundViews_; }

  // Nesting: the layer view this one hangs below (null for a root) and the bounds above.
  void AttachToParent(const CFlatLayerView* parent);
  bool CanNest(const CFlatTimeLineData* timeLine) const;

 protected:
  ~CFlatLayerView() override;

 private:
  void RunScriptKeys(int32_t frame);
  void FireSoundKeys(int32_t frame, bool play);
  void UpdateGraphicViews(int32_t frame, bool playSounds, bool advance,
                          const CPartsProjection& projection, bool draw);
  int32_t ClampFrame(int64_t frame) const;

  void* context_ = nullptr;
  common::Ref<CFlatData> data_;
  common::Ref<CFlatTimeLineData> timeLine_;
  CFlatProxyData* proxy_ = nullptr;
  std::vector<common::Ref<CFlatLayerGraphicView>> graphicViews_;
  std::vector<common::Ref<CFlatLayerScriptView>> scriptViews_;
  std::vector<common::Ref<CFlatLayerSoundView>> soundViews_;
  bool atStart_ = true;
  int32_t currentFrame_ = 0;
  bool ended_ = false;
  int32_t pendingJump_ = -1;
  const CFlatLayerView* parent_ = nullptr;  // not owned; only read while building children
  int32_t depth_ = 0;
  // Nested views alive in the tree, shared by every view of it (the last one frees it).
  std::shared_ptr<int32_t> nestedViews_ = std::make_shared<int32_t>(0);
  bool counted_ = false;
};

}  // namespace partsengine
