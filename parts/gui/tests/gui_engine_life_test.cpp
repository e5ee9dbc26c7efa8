// The GUI engine's life: the global instance, initialisation with its notices and the finalizer
// the host runs once, the walk the draw plug-in manager makes over both scenes, and the
// engine-level part and motion operations on the main scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "data/kpa_factory.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "parts/core/layer3d_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/sprite.h"
#include "parts/core/text_decoration.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_layout_box.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_radio_box_view.h"
#include "render/sprites/sprite.h"
#include "render/sprites/sprite_engine.h"
#include "tests/support/notice_capture.h"
#include "tests/support/parts_world.h"
#include "vm/vm_interfaces.h"

namespace {

using partsengine::CGUIEngine;
using partsengine::CGUIScene;

// The test world's main system with an ISetCallback added in front.
class CallbackHost final : public IMainSystem, public ISetCallback {
 public:
  // The wrapped system is borrowed, not owned, so it must outlive this adapter. In the test below
  // the world is declared before the adapter, which gives that order.
  explicit CallbackHost(IMainSystem* inner) : inner_(inner) {}
  // Only the callback interface is answered here. Each other id goes to the wrapped system, so
  // services looked up through the host stay those of the test world.
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ISetCallback)) return static_cast<ISetCallback*>(this);
    return inner_->QueryInterface(id);
  }
  // The raw pointer is stored without an AddRef, which lets the test decide itself when a
  // reference is taken or released. The list also shows how many times a finalizer was registered.
  void SetCallback(IInterface* finalizer) override { finalizers.push_back(finalizer); }

  std::vector<IInterface*> finalizers;

 private:
  IMainSystem* inner_;
};

// Collects the parts numbers a walk visits.
class NumberVisitor final : public partsengine::IPartsComponentVisitor {
 public:
  void Visit(partsengine::IPartsComponent& component) override {
    // Just the number is kept, in visiting order and with repeats, so a part visited twice can be
    // noticed.
    numbers.push_back(component.GetPartsNumber());
  }
  std::vector<int32_t> numbers;
};

// Gives each test a newly created global engine and destroys it afterwards, so parts, values and
// motion state do not carry over from test to test. The ASSERTs in SetUp keep the test body from
// running with a null engine_.
class GUIEngineLife : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(partsengine::CreatePartsEngine());
    engine_ = CGUIEngine::Get();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    // Destroying the engine must also clear the global pointer. Otherwise Get() would hand out a
    // dead instance to whatever runs next.
    partsengine::DestroyPartsEngine();
    EXPECT_EQ(CGUIEngine::Get(), nullptr);
  }
  // Borrowed from the global instance. A test that creates the engine again has to refresh it from
  // Get().
  CGUIEngine* engine_ = nullptr;
};

// A value is written to each scene before the second create. Reading -1 afterwards, the answer for
// a part that does not exist, shows that neither scene carried its parts over.
TEST_F(GUIEngineLife, SecondCreateStartsFromAnEmptyEngine) {
  engine_->GetMainScene().SetPartsValue(5, 55);
  engine_->GetSubScene().SetPartsValue(6, 66);
  ASSERT_TRUE(partsengine::CreatePartsEngine());
  CGUIEngine* fresh = CGUIEngine::Get();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetMainScene().GetPartsValue(5), -1);
  EXPECT_EQ(fresh->GetSubScene().GetPartsValue(6), -1);
  // Keeps the fixture's pointer on the instance that Get() now returns.
  engine_ = fresh;
}

// Walks Initialize through three outcomes in order: failure with a notice while no archive factory
// exists, silent failure while the host lacks the callback, then success. The finalizer handed
// over by the success is run by hand, followed by the engines' own shutdown.
TEST_F(GUIEngineLife, InitializeReportsAMissingFlatEngineAndNeedsTheHostCallback) {
  {
    // No archive factory: the flat engine cannot start.
    testsupport::NoticeCapture capture;
    // The flat engine's failure ends initialisation early: exactly one notice is raised, and the
    // activity engine has not received an archive factory.
    EXPECT_FALSE(engine_->Initialize());
    const auto& notices = capture.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(testsupport::DecodeNoticeText(notices[0]), "フラットエンジンの初期化に失敗しました");
    EXPECT_FALSE(engine_->GetActivityEngine().HasArchiveFactory());
  }
  testsupport::PartsWorld world;
  ASSERT_TRUE(kpafactory::CreateKPAFactory());
  {
    // The world's host has no ISetCallback: false without a notice.
    testsupport::NoticeCapture capture;
    EXPECT_FALSE(engine_->Initialize());
    EXPECT_TRUE(capture.Notices().empty());
  }
  CallbackHost host(&world.host());
  // RegisterEntry() returns a reference to the global host pointer, so assigning to it swaps the
  // host. The adapter is a local, so the world's own host is put back as soon as Initialize has
  // returned.
  mainsystem::RegisterEntry() = &host;
  EXPECT_TRUE(engine_->Initialize());
  EXPECT_TRUE(engine_->GetActivityEngine().HasArchiveFactory()) << "the activity engine started";
  mainsystem::RegisterEntry() = &world.host();
  ASSERT_EQ(host.finalizers.size(), 1u);
  // The host receives the engine's own finalizer object, not a copy, as the address comparison
  // confirms.
  IInterface* finalizer = host.finalizers[0];
  EXPECT_EQ(finalizer, &engine_->GetFinalizer());
  // Both calls return 1, so the object does not count references. That is why a single Release
  // further down runs the finalizer even after two AddRefs.
  EXPECT_EQ(finalizer->AddRef(), 1);
  EXPECT_EQ(finalizer->AddRef(), 1);

  // The host runs the finalizer at shutdown: the scenes are emptied once.
  CGUIScene& main = engine_->GetMainScene();
  main.SetPartsValue(7, 70);
  engine_->GetSubScene().SetPartsValue(3, 30);
  // Pushing saves a clock, which gives the finalizer something to clear in savedClocks.
  main.motion().PushMotionState(true);
  finalizer->Release();
  EXPECT_EQ(main.GetPartsValue(7), -1);
  EXPECT_EQ(engine_->GetSubScene().GetPartsValue(3), -1);
  EXPECT_TRUE(main.motion().savedClocks.empty());
  // The scene still accepts parts after the finalizer has run. This new value is there to be lost
  // if a second Release emptied the scenes again.
  main.SetPartsValue(7, 71);
  finalizer->Release();
  EXPECT_EQ(main.GetPartsValue(7), 71) << "the finalizer runs only once";
  // Initialize started both engines with the archive factory in place, so they are shut down
  // before that factory is destroyed.
  engine_->GetFlatEngine().Finalize();
  engine_->GetActivityEngine().Finalize();
  kpafactory::DestroyKPAFactory();
}

TEST_F(GUIEngineLife, PluginWalkCoversBothScenesAndLookupOnlyTheMainScene) {
  // GetComponent makes a missing part, so these calls populate the scenes: 1 and 20000 in the main
  // scene, 9 in the sub scene.
  for (int32_t n : {1, 20000}) ASSERT_NE(engine_->GetMainScene().GetComponent(n), nullptr);
  ASSERT_NE(engine_->GetSubScene().GetComponent(9), nullptr);
  NumberVisitor visitor;
  engine_->ForEachMainComponent(visitor);
  // The controllers' own parts (numbers the list hands out itself) are left out here.
  std::multiset<int32_t> scriptParts;
  // A multiset keeps repeats, so a part visited twice would give a second entry and fail the
  // comparison. Numbers from kFirstSystemNumber upwards are dropped.
  for (int32_t n : visitor.numbers) {
    if (n < partsengine::CGUIComponentList::kFirstSystemNumber) scriptParts.insert(n);
  }
  EXPECT_EQ(scriptParts, (std::multiset<int32_t>{1, 9, 20000}));
  EXPECT_NE(engine_->FindMainComponent(1), nullptr);
  // Part 9 was visited by the walk but lives in the sub scene, so the lookup by number does not
  // find it.
  EXPECT_EQ(engine_->FindMainComponent(9), nullptr);
  EXPECT_EQ(engine_->FindMainComponent(2), nullptr) << "lookups make nothing";
  EXPECT_EQ(engine_->FindMainComponent(0), nullptr);
  EXPECT_FALSE(engine_->GetMainScene().components().Exists(2));
  // Nothing is a 3D layer part here: there is no plug-in to drop.
  EXPECT_FALSE(engine_->GetPluginManager().RemovePlugin(nullptr));
  // The result tells whether the main scene has the part, not whether a plug-in was detached: part
  // 1 exists and gives true, part 2 does not and gives false.
  EXPECT_TRUE(engine_->GetPluginManager().DetachPlugin(1)) << "not a 3D layer part";
  EXPECT_FALSE(engine_->GetPluginManager().DetachPlugin(2)) << "no such part";
}

// A 3D engine's drawing, counting the references parts hold to it.
class CountedPlugin final : public IDrawD3DPlugin {
 public:
  // Release does not delete at zero, because the tests keep these objects on the stack and read
  // refs after the engine has let go.
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  bool Update() override { return true; }
  bool Draw() override { return true; }
  // Starts at 1 for the test's own reference, so a count back at 1 means that no part holds the
  // plug-in any longer.
  int32_t refs = 1;
};

// Makes the part of the number a 3D layer part whose layer has its sprite-engine sprite.
pirrow::CSprite* MakeLayerPart(CGUIScene& scene, int32_t number) {
  // Makes the part if the scene lacks it, so callers can pass an unused number. A null result from
  // this helper means that one of the steps failed.
  partsengine::CGUIComponent* component = scene.GetComponent(number);
  if (component == nullptr || component->GetPartsView() == nullptr) return nullptr;
  partsengine::CLLParts* part = component->GetPartsView()->GetParts();
  if (part == nullptr) return nullptr;
  // State 1 has to become a 3D layer before its sprite can be fetched as one on the next line.
  part->SetSpriteType(partsengine::kSprite3DLayer, 1);
  auto* layer = part->GetSpriteAs<partsengine::C3DLayerSprite>(1);
  if (layer == nullptr) return nullptr;
  // Must come before GetEngineSprite, so that the layer has a sprite to return and a drawable can
  // be attached to it.
  layer->holder().EnsureSprite();
  return layer->GetEngineSprite();
}

// Removal has to undo both ways a layer can hold a plug-in here: attached through the manager in
// the main scene, or set directly on a sprite in the sub scene.
TEST_F(GUIEngineLife, RemovePluginReleasesItFromEveryLayerPartOfBothScenes) {
  CGUIScene& main = engine_->GetMainScene();
  pirrow::CSprite* first = MakeLayerPart(main, 3);
  pirrow::CSprite* second = MakeLayerPart(main, 4);
  pirrow::CSprite* inSub = MakeLayerPart(engine_->GetSubScene(), 8);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(inSub, nullptr);
  CountedPlugin plugin, other;
  IDrawD3DPluginManager& manager = engine_->GetPluginManager();
  ASSERT_TRUE(manager.AttachPlugin(3, &plugin));
  ASSERT_TRUE(manager.AttachPlugin(4, &plugin));
  EXPECT_FALSE(manager.AttachPlugin(8, &plugin)) << "attaching reaches the main scene only";
  inSub->SetDrawable(&plugin);  // as a sub scene loaded from a save would hold it
  // One reference is the test's own, two come from attaching to parts 3 and 4, and one from
  // SetDrawable on the sub-scene sprite: 1 + 2 + 1 = 4. The refused attach to part 8 added none.
  EXPECT_EQ(plugin.refs, 4);
  ASSERT_NE(main.GetComponent(1), nullptr);
  // True because part 1 exists, although it cannot hold a plug-in. The count that stays at 1 shows
  // that no reference was taken.
  EXPECT_TRUE(manager.AttachPlugin(1, &other)) << "not a 3D layer part: nothing attached";
  EXPECT_EQ(other.refs, 1);

  EXPECT_TRUE(manager.RemovePlugin(&plugin));
  // All three held references are gone, 4 - 3 = 1. The null drawables below show that the pointers
  // were cleared too, not just released.
  EXPECT_EQ(plugin.refs, 1);
  EXPECT_EQ(first->GetDrawable(), nullptr);
  EXPECT_EQ(second->GetDrawable(), nullptr);
  EXPECT_EQ(inSub->GetDrawable(), nullptr);
}

// A one-dimensional script int array.
class IntArray final : public IVMArray {
 public:
  int32_t GetElementType() override { return 10; }
  const char* GetStructName() override { return nullptr; }
  uint32_t GetNumof() override { return uint32_t(values.size()); }
  int32_t GetRank() override { return 1; }
  // Gives null outside the array instead of a wild pointer. As SetInt refuses, a writer that knows
  // just the interface must store its values through this pointer.
  int32_t* GetIntPtr(int32_t i) override {
    return i >= 0 && size_t(i) < values.size() ? &values[size_t(i)] : nullptr;
  }
  float* GetFloatPtr(int32_t) override { return nullptr; }
  IString* GetString(int32_t) override { return nullptr; }
  IVMStruct* GetStruct(int32_t) override { return nullptr; }
  IVMArray* GetSubArray(int32_t) override { return nullptr; }
  bool SetInt(int32_t, int32_t) override { return false; }
  bool SetFloat(int32_t, float) override { return false; }
  bool SetString(int32_t, const char*) override { return false; }
  // Accepts a single non-negative dimension. Old contents are dropped and the elements start at 0,
  // so nothing from an earlier use shows up in the results. A size of 0 gives an empty array and
  // still succeeds.
  bool Alloc(const int32_t* sizes, int32_t count) override {
    if (count != 1 || sizes[0] < 0) return false;
    values.assign(size_t(sizes[0]), 0);
    return true;
  }
  // Refused, so the engine has to size its result through Alloc.
  bool Realloc(const int32_t*, int32_t) override { return false; }
  bool Free() override { return true; }
  std::vector<int32_t> values;
};

// Parts are created out of numeric order on purpose, 70000 before 3. The result {30, 7, 9} follows
// ascending part numbers 3, 70000 and 999999999. Part 1000000005 is among the list's own numbers,
// so it survives with its value and does not appear in the array.
TEST_F(GUIEngineLife, RemoveAllPartsKeepsTheListsOwnNumbersAndReturnsTheValues) {
  CGUIScene& main = engine_->GetMainScene();
  main.SetPartsValue(70000, 7);
  main.SetPartsValue(3, 30);
  main.SetPartsValue(999999999, 9);
  main.SetPartsValue(1000000005, 5);
  IntArray array;
  ASSERT_TRUE(engine_->RemoveAllParts(&array));
  EXPECT_EQ(array.values, (std::vector<int32_t>{30, 7, 9}));
  EXPECT_FALSE(main.components().Exists(3));
  EXPECT_FALSE(main.components().Exists(999999999));
  EXPECT_EQ(main.GetPartsValue(1000000005), 5);
}

TEST_F(GUIEngineLife, PopControllerByIDReturnsTheValuesOfItsParts) {
  CGUIScene& main = engine_->GetMainScene();
  main.SetPartsValue(3, 30);
  // Parts made from here on belong to the new controller, whose owner is part 100. Part 3 was made
  // before the push, so it outlives the pop.
  main.controllers().PushController(101, 100, -1);
  main.SetPartsValue(5, 50);
  main.SetPartsValue(6, 60);
  EXPECT_EQ(main.GetUnlockedComponent(100), nullptr) << "the owner is locked";
  EXPECT_NE(main.GetUnlockedComponent(5), nullptr);
  IntArray array;
  ASSERT_TRUE(engine_->PopControllerByID(&array, 100));
  // Holds the values of parts 5 and 6. The owner is removed along with them but adds no element of
  // its own.
  EXPECT_EQ(array.values, (std::vector<int32_t>{50, 60}));
  EXPECT_FALSE(main.components().Exists(5));
  EXPECT_FALSE(main.components().Exists(100));
  EXPECT_EQ(main.GetPartsValue(3), 30);
}

TEST_F(GUIEngineLife, SceneUpdateRunsTheMotionStep) {
  CGUIScene& main = engine_->GetMainScene();
  // The entry's time of 5000 lies far beyond the 64 that the clock reaches here, so the motion
  // does not run out between the updates.
  main.motion().AddMotionSound("none", 5000);
  engine_->BeginMotionAll();
  main.motion().step = 16;
  main.motion().fastForward = true;
  main.Update(16, false, false);
  // A fast-forward frame advances three steps, 3 * 16 = 48. The ordinary frame after it adds one,
  // 48 + 16 = 64.
  EXPECT_EQ(main.motion().clock, 48) << "a fast-forward frame";
  main.motion().fastForward = false;
  main.Update(16, false, false);
  EXPECT_EQ(main.motion().clock, 64);
  engine_->EndMotionAll();
  // Ending the motion has stopped the clock, so another update must leave it at 0 instead of
  // adding 16.
  main.Update(16, false, false);
  EXPECT_EQ(main.motion().clock, 0) << "no motion, no clock";
}

TEST_F(GUIEngineLife, MotionLevelsOfBothScenesAndTheOffsetResetOnPushAndPop) {
  // The view offset lives in the sprite engine, which the fixture does not create, so this test
  // makes its own and destroys it at the end.
  ASSERT_TRUE(pirrow::CreateSpriteEngine());
  pirrow::CClassicStageEngine* sprites = pirrow::GetSpriteEngine();
  ASSERT_NE(sprites, nullptr);
  CGUIScene& main = engine_->GetMainScene();
  CGUIScene& sub = engine_->GetSubScene();
  engine_->SetMotionStep(20, true);
  for (CGUIScene* scene : {&main, &sub}) {
    EXPECT_EQ(scene->motion().step, 20);
    EXPECT_TRUE(scene->motion().fastForward);
  }
  // The two scenes get different clocks, so a restore that mixed them up would be seen.
  main.motion().clock = 300;
  sub.motion().clock = 40;
  // The push pass must come first: it saves 300 and 40 and sets both clocks to 0, and the pop pass
  // then brings those values back.
  for (bool push : {true, false}) {
    SCOPED_TRACE(push ? "push" : "pop");
    // Set again in each pass, because the push has already reset the offset and the pop must be
    // seen to reset it as well.
    sprites->SetViewOffset(7, -3);
    engine_->PushMotionState(push);
    EXPECT_EQ(sprites->GetViewOffsetX(), 0);
    EXPECT_EQ(sprites->GetViewOffsetY(), 0);
    EXPECT_EQ(main.motion().clock, push ? 0 : 300);
    EXPECT_EQ(sub.motion().clock, push ? 0 : 40);
  }
  pirrow::DestroySpriteEngine();
}

// GetMessageValue1 gives a variable's kind, and the other three getters give its value as int,
// float or flag. A getter that does not match the kind, or an index outside the message, gives
// zero or false.
TEST_F(GUIEngineLife, MessageGettersReadTheFrontMessageOnly) {
  partsengine::CGUIMessageList& messages = engine_->GetMainScene().messages();
  // The queue owns each message through its unique_ptr, so the helper moves the message in and
  // keeps no pointer to it.
  const auto add = [&messages](std::vector<partsengine::CGUIMessageVariable> variables) {
    auto message = std::make_unique<partsengine::CGUIMessage>();
    message->variables = std::move(variables);
    messages.queue().push_back(std::move(message));
  };
  EXPECT_EQ(engine_->GetMessageValue1(0), 0) << "no message";
  partsengine::CGUIMessageVariable f;
  f.kind = partsengine::CGUIMessageVariable::kFloat;
  f.floatValue = 2.5f;
  add({partsengine::CGUIMessageVariable::Int(7), f, partsengine::CGUIMessageVariable::Bool(true)});
  add({partsengine::CGUIMessageVariable::Int(99)});
  // The rows give the expected answers for the first message. Index 1 holds the float 2.5, so its
  // kind is 2, its int reads 0 and its float reads 2.5. Indexes 3 and -1 fall outside the three
  // variables and read as kind 0.
  const struct Case {
    int32_t index, kind, intValue;
    float floatValue;
    bool flag;
  } cases[] = {
      {0, 1, 7, 0.0f, false}, {1, 2, 0, 2.5f, false},  {2, 3, 0, 0.0f, true},
      {3, 0, 0, 0.0f, false}, {-1, 0, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(engine_->GetMessageValue1(c.index), c.kind);
    EXPECT_EQ(engine_->GetMessageValue2(c.index), c.intValue);
    EXPECT_EQ(engine_->GetMessageValue3(c.index), c.floatValue);
    EXPECT_EQ(engine_->GetMessageFlag(c.index), c.flag);
  }
  // The second message moves to the front, so index 0 now reads 99 where it read 7 before.
  messages.PopFront();
  EXPECT_EQ(engine_->GetMessageValue2(0), 99);
}

TEST_F(GUIEngineLife, PartsValuesAndLookupsByNumber) {
  CGUIScene& main = engine_->GetMainScene();
  // The rows share one scene and run in order. The second one sets the existing part 12 again and
  // then asks for 13, which nobody has made.
  const struct Case {
    const char* what;
    int32_t setNumber, value, getNumber, expected;
    bool created;  // whether getNumber exists afterwards
  } cases[] = {
      {"set makes the part", 12, 120, 12, 120, true},
      {"get of a missing part is -1 and makes nothing", 12, 1, 13, -1, false},
      {"number 0 is never made", 0, 5, 0, -1, false},
      {"negative numbers neither", -4, 5, -4, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main.SetPartsValue(c.setNumber, c.value);
    EXPECT_EQ(main.GetPartsValue(c.getNumber), c.expected);
    // FindComponent does not create parts, so it can tell whether the set or get above made one.
    EXPECT_EQ(main.FindComponent(c.getNumber) != nullptr, c.created);
  }
  // EnsureComponent makes the part and reports success as a bool, while number 0 is refused just
  // as in SetPartsValue.
  EXPECT_TRUE(main.EnsureComponent(44));
  EXPECT_NE(main.FindComponent(44), nullptr);
  EXPECT_FALSE(main.EnsureComponent(0));
  EXPECT_EQ(main.GetComponent(-1), nullptr);
}

// Begin acts on a stopped motion and End on a playing one; in the opposite state each call changes
// nothing. Playing and running differ too: a motion whose clock has reached its length is no
// longer running, yet it stays playing until EndMotionAll.
TEST_F(GUIEngineLife, MotionAllActsOnlyFromTheOtherState) {
  CGUIScene& main = engine_->GetMainScene();
  // Adds one offset record for part 4 that ends at 200, which becomes the motion's length once it
  // begins.
  main.motion().AddMotion(4, 4, 0, 200);
  engine_->EndMotionAll();  // not playing: the records stay
  EXPECT_EQ(main.motion().offsetX.records.size(), 1u);
  engine_->BeginMotionAll();
  EXPECT_TRUE(main.motion().playing);
  EXPECT_EQ(main.motion().length, 200);
  EXPECT_TRUE(main.IsMotionRunning());
  // Moves the clock off 0, because a second Begin that restarted the motion could not be noticed
  // at 0.
  main.motion().AdvanceMotion(150, false);
  engine_->BeginMotionAll();  // already playing: the clock keeps its place
  EXPECT_EQ(main.motion().clock, 150);
  // 150 + 50 = 200, exactly the length, so the end point already counts as finished.
  main.motion().AdvanceMotion(50, false);
  EXPECT_FALSE(main.IsMotionRunning()) << "the clock reached the length, no part moves";
  engine_->EndMotionAll();
  EXPECT_FALSE(main.motion().playing);
  EXPECT_EQ(main.motion().clock, 0);
  EXPECT_TRUE(main.motion().offsetX.records.empty());
  EXPECT_FALSE(main.IsMotionRunning());
}

TEST_F(GUIEngineLife, TypedLookupsTurnThePartIntoTheKindAndKeepAViewOfThatKind) {
  CGUIEngine& e = *engine_;
  partsengine::CGUIControllerStack& stack = e.GetMainScene().controllers();
  using Lookup = std::function<partsengine::CGUIView*(int32_t)>;
  // Each row pairs the engine's lookup with the controller stack's lookup for one kind, so that
  // both can be held to the same view.
  const struct Case {
    const char* what;
    Lookup engine, stack;
    int32_t kind;
  } cases[] = {
      {"button", [&e](int32_t n) { return e.GetButtonView(n); },
       [&stack](int32_t n) { return stack.GetButtonView(n); }, partsengine::kViewButton},
      {"check box", [&e](int32_t n) { return e.GetCheckBoxView(n); },
       [&stack](int32_t n) { return stack.GetCheckBoxView(n); }, partsengine::kViewCheckBox},
      {"layout box", [&e](int32_t n) { return e.GetLayoutBoxView(n); },
       [&stack](int32_t n) { return stack.GetLayoutBoxView(n); }, partsengine::kViewLayoutBox},
      {"radio box", [&e](int32_t n) { return e.GetRadioButtonBoxView(n); },
       [&stack](int32_t n) { return stack.GetRadioButtonBoxView(n); },
       partsengine::kViewRadioButtonBox},
      {"part view", [&e](int32_t n) { return e.GetPartsView(n); },
       [&stack](int32_t n) { return stack.GetPartsView(n); }, partsengine::kViewParts},
  };
  CGUIScene& main = e.GetMainScene();
  // Incremented before use in each row, giving 51 to 55, so each kind is tried on a number that no
  // earlier row has made.
  int32_t fresh = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every kind starts from a part that is a button, so each lookup has to convert (the button
    // itself from a check box).
    const bool isButton = c.kind == partsengine::kViewButton;
    // Part 40 is shared by the rows and still carries the previous row's view, so it is brought to
    // a known different kind first.
    ASSERT_NE(isButton ? stack.GetViewOfKind(40, partsengine::kViewCheckBox)
                       : stack.GetViewOfKind(40, partsengine::kViewButton),
              nullptr);
    partsengine::CGUIView* made = c.engine(40);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetViewKind(), c.kind);
    EXPECT_EQ(main.FindComponent(40)->view(), made) << "the component carries the new view";
    // The engine made the view and the stack returns the same pointer, so both lookups work on the
    // same main-scene part.
    EXPECT_EQ(c.stack(40), made) << "a view of the kind is kept, not made again";
    // A new number is made on demand; numbers below 1 give nothing and make nothing.
    ++fresh;
    // Has to be checked before the lookup below, which creates the part.
    EXPECT_FALSE(main.components().Exists(fresh));
    ASSERT_NE(c.stack(fresh), nullptr);
    EXPECT_EQ(main.FindComponent(fresh)->view()->GetViewKind(), c.kind);
    EXPECT_EQ(c.engine(0), nullptr);
    EXPECT_EQ(c.stack(-3), nullptr);
    EXPECT_FALSE(main.components().Exists(0));
  }
  // The typed pointer is the view itself, usable as its class.
  partsengine::CGUIButtonView* button = e.GetTypedView<partsengine::kViewButton>(42);
  ASSERT_NE(button, nullptr);
  // The cast to the base class makes the two pointers comparable, and their equality shows that no
  // separate wrapper was returned.
  EXPECT_EQ(static_cast<partsengine::CGUIView*>(button), main.FindComponent(42)->view());
  EXPECT_EQ(e.GetSubScene().FindComponent(42), nullptr) << "the lookups serve the main scene";
}

// The font colour of a sub-scene part's state-1 text sprite.
common::Color SubTextColor(CGUIEngine& engine, int32_t number) {
  partsengine::CCharSpriteProperty property;
  // The part is dereferenced without a null check, so the number must belong to an existing
  // sub-scene part that has a parts view.
  engine.GetSubScene().FindComponent(number)->GetPartsView()->GetTextProperty(property, 1);
  return property.color;
}

TEST_F(GUIEngineLife, SubSceneEditsReachExistingPartsOnlyAndClamp) {
  CGUIScene& sub = engine_->GetSubScene();
  CGUIScene& main = engine_->GetMainScene();
  // Part 5 needs a text sprite in state 1, or the colour edit below would have nothing to change.
  ASSERT_TRUE(sub.GetComponent(5)->SetPartsType(int32_t(partsengine::kSpriteText), 1));
  ASSERT_NE(sub.GetComponent(6), nullptr);   // state 1 shows a CG sprite
  ASSERT_NE(main.GetComponent(7), nullptr);  // a main-scene part of a number the sub scene lacks

  engine_->SetSubSceneTextColor(5, 300, -4, 128, 1);
  // Each channel is clamped to 0..255 separately: 300 becomes 255, -4 becomes 0 and 128 stays. The
  // edit takes no alpha, which reads 255.
  EXPECT_EQ(SubTextColor(*engine_, 5), (common::Color{255, 0, 128, 255}));
  engine_->SetSubSceneTextColor(6, 1, 2, 3, 1);
  EXPECT_EQ(sub.FindComponent(6)->view()->GetComponentType(1), int32_t(partsengine::kSpriteCG))
      << "a part without a text sprite in state 1 is left as it is";

  // Each row pairs an edit of part 5 with a check on its model. The rows build on each other:
  // "shown" follows "hidden", so it proves that the flag is switched back, not merely left at its
  // default.
  const struct Case {
    const char* what;
    std::function<void()> edit;
    std::function<bool(const partsengine::CGUIModel&)> holds;
  } cases[] = {
      {"multiplicative colour clamped", [this] { engine_->SetSubSceneMulColor(5, -1, 256, 77); },
       [](const partsengine::CGUIModel& m) {
         return m.mulColor[0] == 0 && m.mulColor[1] == 255 && m.mulColor[2] == 77;
       }},
      {"alpha clamped high", [this] { engine_->SetSubSceneAlpha(5, 1000); },
       [](const partsengine::CGUIModel& m) { return m.alpha == 255; }},
      {"alpha clamped low", [this] { engine_->SetSubSceneAlpha(5, -20); },
       [](const partsengine::CGUIModel& m) { return m.alpha == 0; }},
      {"alpha inside", [this] { engine_->SetSubSceneAlpha(5, 90); },
       [](const partsengine::CGUIModel& m) { return m.alpha == 90; }},
      {"hidden", [this] { engine_->SetSubSceneShow(5, false); },
       [](const partsengine::CGUIModel& m) { return m.show == 0; }},
      {"shown", [this] { engine_->SetSubSceneShow(5, true); },
       [](const partsengine::CGUIModel& m) { return m.show == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit();
    EXPECT_TRUE(c.holds(sub.FindComponent(5)->model()));
  }
  // Numbers the sub scene lacks: nothing is made there, and the main scene is not touched.
  engine_->SetSubSceneTextColor(7, 1, 2, 3, 1);
  engine_->SetSubSceneMulColor(7, 0, 0, 0);
  engine_->SetSubSceneAlpha(7, 0);
  engine_->SetSubSceneShow(7, false);
  // Number 0 is not a valid part, and the edit must simply do nothing.
  engine_->SetSubSceneAlpha(0, 0);
  EXPECT_EQ(sub.FindComponent(7), nullptr);
  EXPECT_EQ(engine_->GetSubSceneComponent(7), nullptr);
  // Part 7 of the main scene shares the number used in the edits above, so an edit that went to
  // the wrong scene would show up in these values.
  const partsengine::CGUIModel& untouched = main.FindComponent(7)->model();
  EXPECT_EQ(untouched.alpha, 255);
  EXPECT_EQ(untouched.show, 1);
  EXPECT_EQ(untouched.mulColor[0], 255);
}

TEST_F(GUIEngineLife, DetachToControllerOwnerMovesAPartBelowItsOwnerUnlessLocked) {
  CGUIScene& main = engine_->GetMainScene();
  // Part 200 becomes the owner of the new controller, and the parts made below belong to that
  // controller.
  main.controllers().PushController(201, 200, -1);
  partsengine::CGUIComponent* parent = main.GetComponent(10);
  partsengine::CGUIComponent* child = main.GetComponent(11);
  // Made after part 11, so a part put back in creation order could be told from one appended at
  // the end.
  ASSERT_NE(main.GetComponent(12), nullptr);
  // The tree and the model's children list each record the link, so the test fills in both. The
  // assertion on parentNumber confirms the starting point before the move.
  ASSERT_TRUE(parent->tree().AddChild(11));
  parent->model().children.push_back(11);
  // Copied before the move, so the expected list can be built as the old children followed by 11.
  const std::vector<int32_t> before = main.FindComponent(200)->model().children;
  ASSERT_EQ(child->model().parentNumber, 10);

  main.DetachToControllerOwner(11);
  EXPECT_EQ(child->model().parentNumber, 200);
  // The old parent must drop the child as well, or part 11 would be listed under two parents.
  EXPECT_TRUE(parent->model().children.empty());
  std::vector<int32_t> expected = before;
  expected.push_back(11);
  EXPECT_EQ(main.FindComponent(200)->model().children, expected) << "appended at the end";

  // The owner itself is locked: it keeps its place, and nothing else moves either.
  main.DetachToControllerOwner(200);
  main.DetachToControllerOwner(201);
  EXPECT_EQ(main.FindComponent(200)->model().children, expected);
  // The owner sits at the top level, shown by parent number 0, and the refused detach leaves it
  // there.
  EXPECT_EQ(main.FindComponent(200)->model().parentNumber, 0);
}

}  // namespace
