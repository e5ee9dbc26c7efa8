// What the parts core asks of the GUI layer above it. The core cannot link to the GUI, so the GUI
// component, its views, its component list and the part's sounds are reached through these small
// abstract interfaces; the GUI's classes implement them and tests implement them with fakes.
//
// Groups below: the component with the settings the core reads; the owner view of a parts
// controller; the view operations and the component making used by a component set; the part's
// sound objects.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/interface.h"

class IEventObserver;
class IEventSender;

namespace partsengine {

class CLLPartsFactory;
class IGUIView;

// ---- the GUI component ----------------------------------------------------------------------

// A GUI component as the core sees it: reference counted (IInterface; the creator holds the first
// reference), an event subject that observers join, and the settings that the parts controller
// and the component set read.
class IGUIComponent : public IInterface {
 public:
  // On the component's own event subject; null and duplicates are ignored.
  virtual void AddObserver(IEventObserver* observer) = 0;
  virtual void RemoveObserver(IEventObserver* observer) = 0;
  // The identity the component sends its events under (what observers receive as sender).
  virtual IEventSender* GetEventSender() = 0;

  virtual int32_t GetPartsNumber() = 0;
  // Null for a component at the top of its tree.
  virtual IGUIComponent* GetParentComponent() = 0;

  // "クリック許可", "ドラッグ" and "スワイプ" (0 and 4 mean no swipe).
  virtual bool IsClickable() = 0;
  virtual bool IsDraggable() = 0;
  virtual int32_t GetSwipeMode() = 0;

  // The position and the changed flag of the settings.
  virtual float GetPositionX() = 0;
  virtual float GetPositionY() = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual void MarkSettingsChanged() = 0;

  // Null while the component has no view.
  virtual IGUIView* GetView() = 0;
};

// The parts number of the top component of the parent chain (the component's own number when it
// has no parent); 0 for null. The walk stops after 65536 steps, so a chain that loops cannot hang
// it.
int32_t GetRootPartsNumber(IGUIComponent* component);

// ---- the owner view of a parts controller ----------------------------------------------------

class IPartSound;

// The parts view that owns a parts controller: it gives the component and the part, and takes
// the state changes (1 normal, 2 cursor on, 3 key down).
class IGUIPartsView {
 public:
  virtual IGUIComponent* GetComponent() = 0;
  // Ignored by the view when its component's state is locked or the state is above 3.
  virtual void SetState(uint32_t state) = 0;
  // The part's sound name of a state ("" when none) and its sound object for states 2 and 3
  // (null when none was made).
  virtual std::string_view GetPartSoundName(int32_t state) = 0;
  virtual IPartSound* GetPartSound(int32_t state) = 0;

 protected:
  ~IGUIPartsView() = default;
};

// ---- what a component set needs ---------------------------------------------------------------

// The view operations a component set calls.
class IGUIView {
 public:
  // The sprite type code of a state's sprite; 0 for a state outside 0..3.
  virtual int32_t GetStateSpriteType(int32_t state) = 0;
  virtual void Select(bool selected) = 0;
  virtual bool HitTest(int32_t x, int32_t y, int32_t state) = 0;

 protected:
  ~IGUIView() = default;
};

// The component list that inner components belong to; it makes them. The returned component
// carries the reference of its creation, which the caller keeps; null when none could be made.
class IGUIComponentList {
 public:
  virtual IGUIComponent* MakeComponent(int32_t partsNumber, CLLPartsFactory* context,
                                       IGUIComponent* owner) = 0;

 protected:
  ~IGUIComponentList() = default;
};

// ---- the part's sounds ------------------------------------------------------------------------

// A part's cursor-on or key-down sound object.
class IPartSound {
 public:
  virtual void Play() = 0;

 protected:
  ~IPartSound() = default;
};

}  // namespace partsengine
