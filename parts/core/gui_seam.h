// What the parts engine core asks of the GUI component that shows a part, and how the core makes
// one. The GUI layer implements IPartsComponent and registers its maker; the core (the parts
// list, the part's Draw, the parts controller, the component set) reaches components only
// through this. The parts view that owns a controller and the views of a component set's inner
// components are reached through IGUIPartsView and IGUIView.
#pragma once

#include <cstdint>

#include "parts/core/projection.h"

class IEventObserver;
class IEventSender;

namespace partsengine {

class CGUIComponentList;
class CLLParts;
class CSprite;
class IGUIView;

class IPartsComponent : public IClipperComponent {
 public:
  // Null and duplicates are ignored.
  virtual void AddObserver(IEventObserver* observer) = 0;
  virtual void RemoveObserver(IEventObserver* observer) = 0;
  // The script's per-part integer; -1 until set.
  virtual int32_t GetPartsValue() = 0;
  virtual bool OwnsController() = 0;
  virtual void BeginMotion() = 0;
  virtual void EndMotion() = 0;
  virtual void UpdateMotion() = 0;
  // The component's model operation of the same name.
  virtual void SetTextureFilterFlags(bool flag) = 0;
  // The component's mipmap setting, handed to the part's Draw.
  virtual uint8_t GetMipmapFlag() = 0;

  // ---- read by the parts controller and the component set ----
  // The identity the component sends its events under (what its observers receive as sender).
  virtual IEventSender* GetEventSender() = 0;
  virtual int32_t GetPartsNumber() = 0;
  // Null for a component at the top of its tree.
  virtual IPartsComponent* GetParentComponent() = 0;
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

  // ---- read by the drawing-order key (CZSortData) ----
  // The component's own z, without its ancestors'.
  virtual int32_t GetZ() = 0;
  // The parts number of the parent component; 0 or below when there is none.
  virtual int32_t GetParentPartsNumber() = 0;
  // The total z (own z plus every ancestor's) of the component with that parts number in this
  // component's list; false, leaving totalZ alone, when no such component exists.
  virtual bool FindTotalZ(int32_t number, int32_t& totalZ) = 0;
  // The projection the component draws with now, and the world matrix that goes with it.
  virtual const CPartsProjection& GetCurrentProjection() = 0;
  virtual const math::Matrix& GetWorldMatrix() = 0;
};

// The parts number of the top component of the parent chain (the component's own number when it
// has no parent); 0 for null. The walk stops after 65536 steps, so a chain that loops cannot hang
// it.
int32_t GetRootPartsNumber(IPartsComponent* component);

// The parts view that owns a parts controller: it gives the component and the part, and takes
// the state changes (1 normal, 2 cursor on, 3 key down).
class IGUIPartsView {
 public:
  virtual IPartsComponent* GetComponent() = 0;
  // Null while the view has no part.
  virtual CLLParts* GetParts() = 0;
  // Ignored by the view when its component's state is locked or the state is above 3.
  virtual void SetState(uint32_t state) = 0;

 protected:
  ~IGUIPartsView() = default;
};

// The view operations a component set calls on its components' views.
class IGUIView {
 public:
  // The sprite type code of a state's sprite; 0 for a state outside 0..3.
  virtual int32_t GetStateSpriteType(int32_t state) = 0;
  virtual void Select(bool selected) = 0;
  virtual bool HitTest(int32_t x, int32_t y, int32_t state) = 0;
  // The sprite of a state of the view's part (borrowed); null for a state outside 0..3 and for a
  // view that shows no part.
  virtual CSprite* GetStateSprite(int32_t state) = 0;

 protected:
  ~IGUIView() = default;
};

// Called once for each component of a walk.
class IPartsComponentVisitor {
 public:
  virtual void Visit(IPartsComponent& component) = 0;

 protected:
  ~IPartsComponentVisitor() = default;
};

// What the draw plug-in manager asks of the GUI engine that embeds it: the components of the
// engine's main scene, by number and in the scene's order.
class IPartsGUIEngine {
 public:
  // The main scene's component of the number; null when there is none.
  virtual IPartsComponent* FindMainComponent(int32_t number) = 0;
  // Visits every component of the main scene once, in the scene's order.
  virtual void ForEachMainComponent(IPartsComponentVisitor& visitor) = 0;

 protected:
  ~IPartsGUIEngine() = default;
};

// Makes a component holding one reference: (parts number, component list, context value, owning
// component or null).
using PartsComponentMaker = IPartsComponent* (*)(int32_t number, CGUIComponentList* owner,
                                                 uint32_t context, IPartsComponent* parent);
void SetPartsComponentMaker(PartsComponentMaker maker);
// Null without a registered maker.
IPartsComponent* MakePartsComponent(int32_t number, CGUIComponentList* owner, uint32_t context,
                                    IPartsComponent* parent);

}  // namespace partsengine
