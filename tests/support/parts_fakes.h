// Stand-ins for the GUI components the parts engine core talks to, with their reference counts
// visible to the test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/gui_seam.h"
#include "parts/core/projection.h"
#include "parts/core/sprite.h"

namespace testsupport {

// A GUI component serving as an alpha clipper: counts its references and hands out a chosen
// sprite-engine sprite (borrowed) as its first sprite.
class FakeClipperComponent final : public partsengine::IClipperComponent {
 public:
  int32_t AddRef() override { return ++count; }
  int32_t Release() override { return --count; }
  pirrow::CSprite* GetFirstEngineSprite() override { return sprite; }

  int32_t count = 1;
  pirrow::CSprite* sprite = nullptr;
};

// A GUI component that answers every question with nothing: no sprite, observers ignored, value
// -1, number 0, nothing clickable, no view, z 0, and the projection below with an identity world
// matrix. A fake derives from it and overrides what its test looks at.
class NullPartsComponent : public partsengine::IPartsComponent {
 public:
  NullPartsComponent() { math::MatrixSetIdentity(&world); }

  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  pirrow::CSprite* GetFirstEngineSprite() override { return nullptr; }
  void AddObserver(IEventObserver*) override {}
  void RemoveObserver(IEventObserver*) override {}
  int32_t GetPartsValue() override { return -1; }
  bool OwnsController() override { return false; }
  void BeginMotion() override {}
  void EndMotion() override {}
  void UpdateMotion() override {}
  void SetTextureFilterFlags(bool) override {}
  uint8_t GetMipmapFlag() override { return 0; }
  IEventSender* GetEventSender() override { return nullptr; }
  int32_t GetPartsNumber() override { return 0; }
  IPartsComponent* GetParentComponent() override { return nullptr; }
  bool IsClickable() override { return false; }
  bool IsDraggable() override { return false; }
  int32_t GetSwipeMode() override { return 0; }
  float GetPositionX() override { return 0; }
  float GetPositionY() override { return 0; }
  void SetPosition(float, float) override {}
  void MarkSettingsChanged() override {}
  partsengine::IGUIView* GetView() override { return nullptr; }
  int32_t GetZ() override { return 0; }
  int32_t GetParentPartsNumber() override { return 0; }
  bool FindTotalZ(int32_t, int32_t&) override { return false; }
  const partsengine::CPartsProjection& GetCurrentProjection() override { return projection; }
  const math::Matrix& GetWorldMatrix() override { return world; }

  partsengine::CPartsProjection projection;
  math::Matrix world;
};

// A GUI component for the parts list and the part: every call is appended to a shared journal
// as "<what> <number>", so a test can check the order across components, listener and ID manager.
class FakePartsComponent final : public common::RefCounted<NullPartsComponent> {
 public:
  FakePartsComponent(int32_t number, std::vector<std::string>* journal)
      : number(number), journal(journal) {}
  // Reached by the last Release (or the end of a test's own instance).
  ~FakePartsComponent() override {
    Note("destroy");
    if (onDestroy) onDestroy(this);
  }

  void AddObserver(IEventObserver* o) override {
    observer = o;
    Note("observe");
  }
  void RemoveObserver(IEventObserver* o) override {
    if (observer == o) observer = nullptr;
    Note("unobserve");
  }
  int32_t GetPartsValue() override { return partsValue; }
  bool OwnsController() override { return ownsController; }
  void BeginMotion() override { Note("begin"); }
  void EndMotion() override { Note("end"); }
  void UpdateMotion() override { Note("update"); }
  void SetTextureFilterFlags(bool flag) override { Note(flag ? "filter1" : "filter0"); }
  uint8_t GetMipmapFlag() override { return mipmap; }
  int32_t GetPartsNumber() override { return number; }
  int32_t GetZ() override { return z; }
  int32_t GetParentPartsNumber() override { return parentNumber; }
  bool FindTotalZ(int32_t n, int32_t& totalZ) override {
    const auto found = totalZByNumber.find(n);
    if (found == totalZByNumber.end()) return false;
    totalZ = found->second;
    return true;
  }

  void Note(const std::string& what) {
    if (journal != nullptr) journal->push_back(what + " " + std::to_string(number));
  }

  int32_t number;
  std::vector<std::string>* journal;
  int32_t partsValue = -1;
  bool ownsController = false;
  uint8_t mipmap = 0;
  IEventObserver* observer = nullptr;
  // The drawing-order inputs: own z, parent number and the total z of the components of the list
  // by parts number (with the projection and world matrix of the base).
  int32_t z = 0;
  int32_t parentNumber = 0;
  std::map<int32_t, int32_t> totalZByNumber;
  void (*onDestroy)(FakePartsComponent*) = nullptr;
};

// Fills one row of the sprite kind factory for the life of the object, restoring the row that
// was there before.
class ScopedSpriteKind {
 public:
  ScopedSpriteKind(uint32_t type, partsengine::SpriteCreator creator)
      : type_(type), previous_(partsengine::RegisterSpriteKind(type, creator)) {}
  ~ScopedSpriteKind() { partsengine::RegisterSpriteKind(type_, previous_); }
  ScopedSpriteKind(const ScopedSpriteKind&) = delete;
  ScopedSpriteKind& operator=(const ScopedSpriteKind&) = delete;

 private:
  uint32_t type_;
  partsengine::SpriteCreator previous_;
};

}  // namespace testsupport
