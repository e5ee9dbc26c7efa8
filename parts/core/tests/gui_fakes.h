// Test stand-ins for the GUI layer above the parts core: a component, its parts view over a real
// part, the part's sounds, a component maker, and an observer. They all write into one timeline
// of lines such as "ctrl Click 10 20 1", "state 3" or "sound press.ogg", so a test compares the
// order of events, state changes and sounds in one table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/events.h"
#include "parts/core/gui_seam.h"
#include "parts/core/ll_parts.h"
#include "tests/support/parts_fakes.h"

namespace partstest {

using Timeline = std::vector<std::string>;

// Names the senders that a timeline shows; an unknown sender shows as "?", null as "null".
class SenderNames {
 public:
  void Name(const IEventSender* sender, std::string name) { names_[sender] = std::move(name); }
  std::string Of(const IEventSender* sender) const {
    if (!sender) return "null";
    const auto found = names_.find(sender);
    return found == names_.end() ? "?" : found->second;
  }

 private:
  std::map<const IEventSender*, std::string> names_;
};

// Writes every event as "<sender> <Event> <args...>".
class TimelineObserver final : public IEventObserver {
 public:
  TimelineObserver(Timeline* out, const SenderNames* names) : out_(out), names_(names) {}

  void OnFirstUpdate(IEventSender* s) override { Add(s, "FirstUpdate", {}); }
  void OnMouseEnter(IEventSender* s, int32_t x, int32_t y) override {
    Add(s, "MouseEnter", {x, y});
  }
  void OnMouseMove(IEventSender* s, int32_t x, int32_t y) override { Add(s, "MouseMove", {x, y}); }
  void OnMouseLeave(IEventSender* s, int32_t x, int32_t y) override {
    Add(s, "MouseLeave", {x, y});
  }
  void OnMouseWheel(IEventSender* s, int32_t f, int32_t b) override {
    Add(s, "MouseWheel", {f, b});
  }
  void OnClick(IEventSender* s, int32_t x, int32_t y, int32_t key) override {
    Add(s, "Click", {x, y, key});
  }
  void OnMouseOver(IEventSender* s, int32_t x, int32_t y, int32_t t) override {
    Add(s, "MouseOver", {x, y, t});
  }
  void OnSwipeBegin(IEventSender* s) override { Add(s, "SwipeBegin", {}); }
  void OnSwipe(IEventSender* s, int32_t x, int32_t y, int32_t px, int32_t py,
               int32_t inertia) override {
    Add(s, "Swipe", {x, y, px, py, inertia});
  }
  void OnSwipeEnd(IEventSender* s) override { Add(s, "SwipeEnd", {}); }
  void OnDragBegin(IEventSender* s) override { Add(s, "DragBegin", {}); }
  void OnDrag(IEventSender* s, int32_t sx, int32_t sy, int32_t x, int32_t y) override {
    Add(s, "Drag", {sx, sy, x, y});
  }
  void OnDragEnd(IEventSender* s) override { Add(s, "DragEnd", {}); }
  void OnPressBegin(IEventSender* s, int32_t n) override { Add(s, "PressBegin", {n}); }
  void OnPress(IEventSender* s, int32_t n, int32_t x, int32_t y) override {
    Add(s, "Press", {n, x, y});
  }
  void OnRelease(IEventSender* s, int32_t n, int32_t x, int32_t y) override {
    Add(s, "Release", {n, x, y});
  }
  void OnPressEnd(IEventSender* s, int32_t n) override { Add(s, "PressEnd", {n}); }
  void OnKeyDown(IEventSender* s, int32_t k) override { Add(s, "KeyDown", {k}); }
  void OnKeyHeld(IEventSender* s, int32_t k) override { Add(s, "KeyHeld", {k}); }
  void OnKeyRepeat(IEventSender* s, int32_t k) override { Add(s, "KeyRepeat", {k}); }
  void OnKeyUp(IEventSender* s, int32_t k) override { Add(s, "KeyUp", {k}); }
  void OnSelect(IEventSender* s) override { Add(s, "Select", {}); }
  void OnUnselect(IEventSender* s) override { Add(s, "Unselect", {}); }
  void OnScrollChange(IEventSender* s, int32_t p, int32_t r) override {
    Add(s, "ScrollChange", {p, r});
  }
  void OnTextChange(IEventSender* s) override { Add(s, "TextChange", {}); }
  void OnCheckChange(IEventSender* s, int32_t c) override { Add(s, "CheckChange", {c}); }
  void OnItemSelect(IEventSender* s, int32_t i) override { Add(s, "ItemSelect", {i}); }
  void OnInputEnd(IEventSender* s) override { Add(s, "InputEnd", {}); }

 private:
  void Add(IEventSender* s, const char* event, std::initializer_list<int32_t> args) {
    std::string line = names_->Of(s) + " " + event;
    for (int32_t a : args) line += " " + std::to_string(a);
    out_->push_back(std::move(line));
  }
  Timeline* out_;
  const SenderNames* names_;
};

// A view of an inner component: records selection and answers hit tests from a flag.
class FakeGUIView final : public partsengine::IGUIView {
 public:
  int32_t GetStateSpriteType(int32_t state) override { return state >= 0 && state <= 3 ? 11 : 0; }
  void Select(bool selected) override { selections.push_back(selected); }
  bool HitTest(int32_t x, int32_t y, int32_t state) override {
    hitTests.push_back({x, y, state});
    return hits;
  }
  // The view of an inner component shows no part of its own here.
  partsengine::CSprite* GetStateSprite(int32_t) override { return nullptr; }
  std::vector<bool> selections;
  std::vector<std::vector<int32_t>> hitTests;
  bool hits = false;
};

// A GUI component: an observer base (so it forwards what it observes with itself as sender) with
// the settings the core reads. Release only counts; the test owns the object.
class FakeGUIComponent final : public partsengine::CEventObserverBase,
                               public testsupport::NullPartsComponent {
 public:
  explicit FakeGUIComponent(int32_t number = 1) : number(number) {}

  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  void AddObserver(IEventObserver* observer) override { CEventObserverBase::AddObserver(observer); }
  void RemoveObserver(IEventObserver* observer) override {
    CEventObserverBase::RemoveObserver(observer);
  }
  IEventSender* GetEventSender() override { return this; }
  int32_t GetPartsNumber() override { return number; }
  IPartsComponent* GetParentComponent() override { return parent; }
  bool IsClickable() override { return clickable; }
  bool IsDraggable() override { return draggable; }
  int32_t GetSwipeMode() override { return swipeMode; }
  float GetPositionX() override { return x; }
  float GetPositionY() override { return y; }
  void SetPosition(float px, float py) override {
    x = px;
    y = py;
  }
  void MarkSettingsChanged() override { ++changedMarks; }
  partsengine::IGUIView* GetView() override { return view; }
  int32_t GetZ() override { return z; }
  int32_t GetParentPartsNumber() override { return parent ? parent->GetPartsNumber() : 0; }

  int32_t refs = 1;
  int32_t number;
  IPartsComponent* parent = nullptr;
  bool clickable = true;
  bool draggable = false;
  int32_t swipeMode = 1;
  float x = 0, y = 0;
  int32_t changedMarks = 0;
  FakeGUIView ownView;
  partsengine::IGUIView* view = &ownView;
  int32_t z = 0;
};

// Part sounds that write "sound <file name>" into the timeline when played. Installed as the
// part sound maker for the life of the object.
class ScopedTimelineSounds {
 public:
  explicit ScopedTimelineSounds(Timeline* out) {
    Out() = out;
    partsengine::SetPartSoundMaker(&Make);
  }
  ~ScopedTimelineSounds() {
    partsengine::SetPartSoundMaker(nullptr);
    Out() = nullptr;
  }
  ScopedTimelineSounds(const ScopedTimelineSounds&) = delete;
  ScopedTimelineSounds& operator=(const ScopedTimelineSounds&) = delete;

 private:
  class Sound final : public common::RefCounted<partsengine::ISound> {
   public:
    explicit Sound(std::string name) : name_(std::move(name)) {}
    bool Play() override {
      if (Out()) Out()->push_back("sound " + name_);
      return true;
    }

   private:
    std::string name_;
  };
  static Timeline*& Out() {
    static Timeline* out = nullptr;
    return out;
  }
  static partsengine::ISound* Make(const std::string& name) { return new Sound(name); }
};

// The owner view of a parts controller over a real part: writes "state N" for each SetState.
// The part's cursor-on and key-down sound names are "cursor.ogg" and "press.ogg"; with
// ScopedTimelineSounds in place before the view is made they have sound objects.
class FakePartsView final : public partsengine::IGUIPartsView {
 public:
  FakePartsView(Timeline* out, FakeGUIComponent* component)
      : component_(component),
        out_(out),
        part_(common::AdoptRef(
            new partsengine::CLLParts(component->number, nullptr, nullptr, nullptr))) {
    part_->SetSoundName("cursor.ogg", 2);
    part_->SetSoundName("press.ogg", 3);
  }
  ~FakePartsView() = default;
  FakePartsView(const FakePartsView&) = delete;
  FakePartsView& operator=(const FakePartsView&) = delete;

  partsengine::IPartsComponent* GetComponent() override { return component_; }
  partsengine::CLLParts* GetParts() override { return part_.get(); }
  void SetState(uint32_t state) override { out_->push_back("state " + std::to_string(state)); }

 private:
  FakeGUIComponent* component_;
  Timeline* out_;
  common::Ref<partsengine::CLLParts> part_;
};

// Makes components for the component maker while it lives and keeps them for the test; records
// the arguments of each making.
class ScopedFakeComponentMaker {
 public:
  ScopedFakeComponentMaker() {
    Current() = this;
    partsengine::SetPartsComponentMaker(&Make);
  }
  ~ScopedFakeComponentMaker() {
    partsengine::SetPartsComponentMaker(nullptr);
    Current() = nullptr;
  }
  ScopedFakeComponentMaker(const ScopedFakeComponentMaker&) = delete;
  ScopedFakeComponentMaker& operator=(const ScopedFakeComponentMaker&) = delete;

  std::vector<std::unique_ptr<FakeGUIComponent>> made;
  std::vector<partsengine::CGUIComponentList*> lists;
  std::vector<uint32_t> contexts;
  std::vector<partsengine::IPartsComponent*> owners;

 private:
  static ScopedFakeComponentMaker*& Current() {
    static ScopedFakeComponentMaker* current = nullptr;
    return current;
  }
  static partsengine::IPartsComponent* Make(int32_t number, partsengine::CGUIComponentList* list,
                                            uint32_t context, partsengine::IPartsComponent* owner) {
    ScopedFakeComponentMaker* self = Current();
    if (!self) return nullptr;
    self->made.push_back(std::make_unique<FakeGUIComponent>(number));
    self->lists.push_back(list);
    self->contexts.push_back(context);
    self->owners.push_back(owner);
    return self->made.back().get();
  }
};

}  // namespace partstest
