// A fake 3D engine for the 3D layer tests, and a fake GUI engine whose components show real parts.
//
// The engine keeps a table of instances; each instance is a draw plug-in that writes "update N",
// "draw N" and "destroy N" into a journal, keeps the parts number it is bound to, and saves its
// state as u32 value + u8 flag. The engine talks to the plug-in manager as the real 3D engine
// does: binding detaches from the old part and attaches to the new one; releasing detaches and
// removes before it drops the instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/ref.h"
#include "parts/core/draw_plugin_manager.h"
#include "parts/core/gui_seam.h"
#include "parts/core/layer3d_engine.h"
#include "parts/core/ll_parts.h"
#include "render/sprites/sprite.h"
#include "tests/support/layer3d_seam.h"
#include "tests/support/parts_fakes.h"

namespace layer3dtest {

using Journal = std::vector<std::string>;

class FakeInstance final : public common::RefCounted<IDrawD3DPlugin> {
 public:
  FakeInstance(int32_t index, Journal* journal) : index(index), journal(journal) {}
  // Reached by the last Release.
  ~FakeInstance() override { Note("destroy"); }
  bool Update() override {
    Note("update");
    return true;
  }
  bool Draw() override {
    Note("draw");
    return drawHook ? drawHook() : true;
  }
  void Note(const char* what) {
    journal->push_back(std::string(what) + " " + std::to_string(index));
  }

  int32_t index;
  int32_t boundNumber = 0;
  uint32_t value = 0;
  uint8_t flag = 0;
  Journal* journal;
  std::function<bool()> drawHook;
};

class Fake3DEngine final : public partsengine::I3DLayerEngine {
 public:
  Fake3DEngine() { partsengine::Register3DLayerEngine(this); }
  ~Fake3DEngine() {
    partsengine::Register3DLayerEngine(nullptr);
    // Before the journal the instances write into as they go.
    table.clear();
  }
  Fake3DEngine(const Fake3DEngine&) = delete;
  Fake3DEngine& operator=(const Fake3DEngine&) = delete;

  int32_t CreateEngine() override {
    if (failCreate) return -1;
    size_t index = 0;
    while (index < table.size() && table[index] != nullptr) ++index;
    if (index == table.size()) table.push_back(nullptr);
    table[index] = common::AdoptRef(new FakeInstance(int32_t(index), &journal));
    journal.push_back("create " + std::to_string(index));
    return int32_t(index);
  }
  bool ReleaseEngine(int32_t index) override {
    if (failRelease || index < 0 || size_t(index) >= table.size()) return false;
    FakeInstance* instance = table[size_t(index)].get();
    if (instance == nullptr) return true;
    if (manager != nullptr) {
      manager->DetachPlugin(instance->boundNumber);
      manager->RemovePlugin(instance);
    }
    // The entry is emptied before the instance goes.
    common::Ref<FakeInstance> released = std::move(table[size_t(index)]);
    released.reset();
    return true;
  }
  IDrawD3DPlugin* GetPlugin(int32_t index) override { return Instance(index); }
  int32_t GetBoundPartsNumber(int32_t index) override {
    FakeInstance* instance = Instance(index);
    return instance != nullptr ? instance->boundNumber : 0;
  }
  bool SetLayerEngine(int32_t index, int32_t number) override {
    FakeInstance* instance = Instance(index);
    if (instance == nullptr || refuseBind) return false;
    if (manager != nullptr) {
      manager->DetachPlugin(instance->boundNumber);
      manager->AttachPlugin(number, instance);
    }
    instance->boundNumber = number;
    journal.push_back("bind " + std::to_string(index) + " " + std::to_string(number));
    return true;
  }
  bool SaveEngine(int32_t index, fileimage::CFileImageMaker& writer) override {
    FakeInstance* instance = Instance(index);
    if (instance == nullptr) return false;
    writer.WriteUInt(instance->value);
    writer.WriteBytes(&instance->flag, 1);
    return true;
  }
  bool LoadEngine(int32_t index, fileimage::CFileImageAnalyser& reader) override {
    FakeInstance* instance = Instance(index);
    return instance != nullptr && reader.ReadUInt(instance->value) && reader.ReadU8(instance->flag);
  }
  IDrawD3DPluginManager* GetPluginManager() override { return manager; }

 private:
  // Whatever engine was registered before this one comes back after it (a real engine started
  // by the test program).
  testsupport::Scoped3DLayerEngine seam_;

 public:
  FakeInstance* Instance(int32_t index) const {
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].get() : nullptr;
  }

  std::vector<common::Ref<FakeInstance>> table;
  IDrawD3DPluginManager* manager = nullptr;
  Journal journal;
  bool failCreate = false;
  bool refuseBind = false;
  bool failRelease = false;
};

// A view over a real part.
class PartView final : public partsengine::IGUIView {
 public:
  explicit PartView(partsengine::CLLParts* part) : part(part) {}
  int32_t GetStateSpriteType(int32_t state) override {
    partsengine::CSprite* sprite = GetStateSprite(state);
    return sprite != nullptr ? int32_t(sprite->GetType()) : 0;
  }
  void Select(bool) override {}
  bool HitTest(int32_t, int32_t, int32_t) override { return false; }
  partsengine::CSprite* GetStateSprite(int32_t state) override {
    return state >= 0 && state <= 3 ? part->GetSprite(uint32_t(state)) : nullptr;
  }
  partsengine::CLLParts* part;
};

// A component that shows one real part (or no view at all).
class PartComponent final : public testsupport::NullPartsComponent {
 public:
  explicit PartComponent(int32_t number)
      : part(common::AdoptRef(new partsengine::CLLParts(number, nullptr, nullptr, nullptr))),
        view(part.get()) {}
  PartComponent(const PartComponent&) = delete;
  PartComponent& operator=(const PartComponent&) = delete;
  int32_t GetPartsNumber() override { return part->GetNumber(); }
  partsengine::IGUIView* GetView() override { return hasView ? &view : nullptr; }

  common::Ref<partsengine::CLLParts> part;
  PartView view;
  bool hasView = true;
};

// The main scene: components by number, visited in the order they were added.
class FakeGUIEngine final : public partsengine::IPartsGUIEngine {
 public:
  PartComponent& Add(int32_t number, uint32_t state1Type) {
    components.push_back(std::make_unique<PartComponent>(number));
    components.back()->part->SetSpriteType(state1Type, 1);
    return *components.back();
  }
  partsengine::IPartsComponent* FindMainComponent(int32_t number) override {
    for (auto& c : components)
      if (c->GetPartsNumber() == number) return c.get();
    return nullptr;
  }
  void ForEachMainComponent(partsengine::IPartsComponentVisitor& visitor) override {
    for (auto& c : components) visitor.Visit(*c);
  }
  std::vector<std::unique_ptr<PartComponent>> components;
};

}  // namespace layer3dtest
