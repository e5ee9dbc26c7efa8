// The input controller driven frame by frame through the input engine's test hook (cursor and
// the key-state table's mouse buttons): the messages each frame gives, as "sender:type" tokens
// (mouse over, mouse move, key held and key repeat left out), for clicks, hover changes, the
// right-button cancel, drags below and at the swipe start width in each swipe mode, drop hover
// and drop, pass-cursor parts, and the clicked number that lasts one frame.
#include "parts/gui/gui_input_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ex_file_reader.h"
#include "data/main_ex_file.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/interface_registry.h"
#include "media/input/input_engine.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"
#include "tests/support/ex_writer.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIControllerStack;
using partsengine::CGUIInputController;
using partsengine::CGUIMessageList;

struct PartSetup {
  int32_t number;
  int32_t x, y, w, h;
  int32_t z = 0;
  uint8_t clickable = 1;
  uint8_t passCursor = 0;
  uint8_t drag = 0;
  int32_t swipe = 0;
};

struct Frame {
  int32_t x, y;
  bool left = false;
  bool right = false;
};

class InputControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    partsengine::GetProjectionScreenSize(savedWidth_, savedHeight_);
    partsengine::SetProjectionScreenSize(640, 480);
    ASSERT_TRUE(quade::CreateInputEngine());
    hook_ = std::make_unique<quade::CInputTestHook>();
    hook_->SetActive(true);
    hook_->MoveCursor(600, 400);
    stack_ = std::make_unique<CGUIControllerStack>(&messages_, &factory_);
    stack_->PushController(-1, -1, 0);
    stack_->StartInput();
  }
  void TearDown() override {
    stack_.reset();
    hook_.reset();
    quade::DestroyInputEngine();
    partsengine::SetProjectionScreenSize(savedWidth_, savedHeight_);
  }
  CGUIComponent* Make(const PartSetup& p) {
    CGUIComponent* c = stack_->list().GetOrCreate(p.number);
    c->GetPartsView()
        ->GetParts()
        ->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1)
        ->SetRectangle(p.w, p.h);
    auto& m = c->model();
    m.posX = float(p.x);
    m.posY = float(p.y);
    m.posZ = p.z;
    m.originMode = 1;
    m.clickable = p.clickable;
    m.passCursor = p.passCursor;
    m.drag = p.drag;
    m.swipe = p.swipe;
    return c;
  }
  // One frame; the messages it gave.
  std::string Run(const Frame& f) {
    hook_->MoveCursor(f.x, f.y);
    hook_->SetKey(1, f.left);
    hook_->SetKey(2, f.right);
    stack_->Update(16, false, true);
    messages_.FlushIncoming();
    std::string out;
    for (auto& m : messages_.queue()) {
      if (m->type == 6 || m->type == 2 || m->type == 15 || m->type == 16) continue;
      if (!out.empty()) out += ' ';
      out += std::to_string(m->senderNumber) + ":" + std::to_string(m->type);
    }
    messages_.Clear();
    return out;
  }
  // Settles the parts with the cursor parked on nothing.
  void Settle() {
    Run({600, 400});
    Run({600, 400});
  }
  CGUIInputController& input() { return stack_->current()->input(); }

  int32_t savedWidth_ = 0, savedHeight_ = 0;
  std::unique_ptr<quade::CInputTestHook> hook_;
  CGUIMessageList messages_;
  partsengine::CLLPartsFactory factory_{nullptr, nullptr};
  std::unique_ptr<CGUIControllerStack> stack_;
};

struct Step {
  Frame frame;
  const char* messages;
  int32_t clicked = 0;
};

void RunTimeline(InputControllerTest* t, const std::vector<Step>& steps,
                 const std::function<std::string(const Frame&)>& run,
                 const std::function<int32_t()>& clicked) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(run(steps[i].frame), steps[i].messages);
    EXPECT_EQ(clicked(), steps[i].clicked);
  }
  (void)t;
}

TEST_F(InputControllerTest, Timelines) {
  struct Case {
    const char* name;
    std::vector<PartSetup> parts;
    std::vector<Step> steps;
  };
  // The background of the controller the fixture pushes is 1000010003.
  const std::vector<Case> cases = {
      {"a click on a part",
       {{10, 0, 0, 100, 100}},
       {{{50, 50}, "1000010003:3 10:1"},
        // Focus taken by the press and again by the frame's focus walk.
        {{50, 50, true}, "0:14 10:18 10:14 10:18"},
        {{50, 50}, "0:17 0:5 10:5 10:17", 10},
        {{50, 50}, ""}}},
      {"a click on nothing moves the focus to the background",
       {{10, 0, 0, 100, 100}},
       {{{50, 50}, "1000010003:3 10:1"},
        {{50, 50, true}, "0:14 10:18 10:14 10:18"},
        {{50, 50}, "0:17 0:5 10:5 10:17", 10},
        {{300, 300}, "10:3 1000010003:1"},
        {{300, 300, true}, "0:14 10:19 1000010003:18 1000010003:14 10:19"},
        // The release ends the press: the drop target (the background) is left, then entered
        // again by the hover.
        {{300, 300}, "0:17 0:5 1000010003:3 1000010003:5 1000010003:17 1000010003:1"}}},
      {"leaving A for B in one frame reports B's enter after A's leave",
       {{10, 0, 0, 100, 100}, {11, 200, 0, 100, 100}},
       {{{50, 50}, "1000010003:3 10:1"}, {{250, 50}, "10:3 11:1"}}},
      {"a pass-cursor part that is not clickable is never pressed",
       {{10, 0, 0, 100, 100}, {11, 0, 0, 100, 100, 1, 0, 1}},
       {{{50, 50}, "1000010003:3 11:1 10:1"},
        {{50, 50, true}, "0:14 10:18 10:14 10:18"},
        {{50, 50}, "0:17 0:5 10:5 10:17", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const PartSetup& p : c.parts) Make(p);
    Settle();
    RunTimeline(
        this, c.steps, [&](const Frame& f) { return Run(f); },
        [&] { return input().GetClickedNumber(); });
  }
}

TEST_F(InputControllerTest, DragsStartAtTheSwipeWidthInTheirDirection) {
  ASSERT_EQ(input().GetSwipeStartWidth(), 10) << "no main EX file: the default";
  struct Case {
    int32_t mode, dx, dy;
    bool drags;
  };
  const Case cases[] = {
      {1, 6, 3, false}, {1, 6, 4, true},   {1, -4, -6, true},  {2, 20, 5, false},  {2, 5, 20, true},
      {3, 20, 5, true}, {3, 5, 20, false}, {4, 20, 20, false}, {0, 20, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " by " + std::to_string(c.dx) + "," +
                 std::to_string(c.dy));
    TearDown();
    SetUp();
    Make({10, 0, 0, 200, 200, 0, 1, 0, 0, c.mode});
    Settle();
    Run({100, 100});
    Run({100, 100, true});
    const std::string moved = Run({100 + c.dx, 100 + c.dy, true});
    EXPECT_EQ(moved.find("10:26") != std::string::npos, c.drags) << moved;
    EXPECT_EQ(input().GetDragTarget()->IsSwiping(), c.drags);
  }
}

TEST_F(InputControllerTest, EndingADragFromTheScript) {
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "the part is gone" : "the part is there");
    TearDown();
    SetUp();
    Make({10, 0, 0, 200, 200, 0, 1, 0, 0, 1});
    Settle();
    Run({100, 100});
    Run({100, 100, true});
    Run({130, 100, true});
    ASSERT_TRUE(input().GetDragTarget()->IsSwiping());
    if (removed) stack_->list().RemovePartsList({10});
    messages_.Clear();
    stack_->current()->EndInputDrag();
    EXPECT_EQ(input().GetDragTarget(), input().GetBackgroundController());
    EXPECT_EQ(messages_.queue().size(), removed ? 0u : 1u);
    if (!removed) {
      EXPECT_EQ(messages_.queue().front()->type, 28);
    }
  }
}

TEST_F(InputControllerTest, MovingAPartAndTheRightButtonCancel) {
  CGUIComponent* part = Make({10, 0, 0, 100, 100, 0, 1, 0, 1});
  Settle();
  Run({50, 50});
  Run({50, 50, true});
  // Nothing else is under the cursor, so the background is what the part hovers over.
  EXPECT_EQ(Run({70, 60, true}), "10:7 10:8 1000010003:10 1000010003:1");
  EXPECT_EQ(part->model().posX, 20.0f);
  EXPECT_EQ(part->model().posY, 10.0f);
  // The right button puts the part back and closes the move.
  EXPECT_EQ(Run({70, 60, true, true}), "0:14 10:8 10:9 1000010003:13 1000010003:3 10:14");
  EXPECT_EQ(part->model().posX, 0.0f);
  EXPECT_EQ(part->model().posY, 0.0f);
  EXPECT_TRUE(input().IsCancelled());
  // No press or hover while the right button is down.
  EXPECT_EQ(Run({300, 300, true, true}), "");
  EXPECT_EQ(input().GetPressTarget(), input().GetBackgroundController());
  const std::string released = Run({300, 300});
  EXPECT_FALSE(input().IsCancelled());
  EXPECT_NE(released.find("10:3"), std::string::npos) << released;
}

TEST_F(InputControllerTest, DropHoverAndDrop) {
  // A (10) is carried over B (11) and dropped there.
  Make({10, 0, 0, 50, 50, 1, 1, 0, 1});
  Make({11, 100, 0, 100, 100});
  Settle();
  Run({25, 25});
  Run({25, 25, true});
  // The carried part is placed on screen by the tree update after the input step, so the hover
  // finds it under the cursor one frame later.
  EXPECT_EQ(Run({150, 25, true}), "10:7 10:8 11:10 10:3 11:1");
  EXPECT_EQ(Run({160, 25, true}), "10:8 11:11 10:1");
  EXPECT_EQ(Run({160, 25}), "0:17 0:5 11:12 11:13 11:3 10:9 10:5 10:17");
  // Carried off B again without a drop: B is told the hover left.
  Run({135, 25, true});
  Run({145, 25, true});
  EXPECT_EQ(Run({400, 300, true}), "10:8 11:13 11:3 1000010003:10 10:3 1000010003:1");
}

TEST_F(InputControllerTest, TheInputStateRecordAndStop) {
  Make({10, 0, 0, 100, 100});
  Settle();
  Run({40, 30});
  Run({40, 30});
  fileimage::CFileImageMaker writer;
  ASSERT_TRUE(input().SaveState(writer));
  // u8 active, u8 last position valid, i32 x, i32 y.
  const std::vector<uint8_t> expected = {1, 1, 40, 0, 0, 0, 30, 0, 0, 0};
  ASSERT_EQ(writer.GetBytes(), expected);

  CGUIComponent* background = stack_->list().GetOrCreate(900);
  CGUIInputController loaded(background);
  fileimage::CFileImageAnalyser reader(expected.data(), expected.size());
  ASSERT_TRUE(loaded.LoadState(reader));
  EXPECT_TRUE(loaded.IsActive());
  fileimage::CFileImageMaker again;
  loaded.SaveState(again);
  EXPECT_EQ(again.GetBytes(), expected);
  // A short record fails after the reset.
  fileimage::CFileImageAnalyser shortReader(expected.data(), 9);
  EXPECT_FALSE(loaded.LoadState(shortReader));
  EXPECT_FALSE(loaded.IsActive());

  // Stop lifts the keys still down with a key up each through the own subject.
  hook_->SetKey(0x0D, true);
  Run({40, 30});
  stack_->StopInput();
  messages_.FlushIncoming();
  ASSERT_FALSE(messages_.queue().empty());
  const auto& last = messages_.queue().back();
  EXPECT_EQ(last->type, 17);
  EXPECT_EQ(last->senderNumber, 0);
  EXPECT_EQ(last->variables.at(0).intValue, 0x0D);
  EXPECT_FALSE(input().IsActive());
  // Stopped: no more messages.
  messages_.Clear();
  Run({10, 10, true});
  EXPECT_TRUE(messages_.queue().empty());
}

TEST_F(InputControllerTest, WithoutTheInputEngineNothingIsPressedOrHovered) {
  Make({10, 0, 0, 100, 100});
  Settle();
  hook_->MoveCursor(50, 50);
  hook_->SetKey(1, true);
  quade::DestroyInputEngine();
  stack_->Update(16, false, true);
  messages_.FlushIncoming();
  std::vector<std::pair<int32_t, int32_t>> got;  // (sender, type)
  for (auto& m : messages_.queue()) got.push_back({m->senderNumber, m->type});
  // Without a position the hovered background (the press target and focus) is left; the part
  // under the cursor is neither entered, pressed nor focused.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{1000010003, 3}}));
  EXPECT_EQ(input().GetPressTarget(), input().GetBackgroundController());
  EXPECT_FALSE(stack_->list().Get(10)->view()->HasFocus());
  ASSERT_TRUE(quade::CreateInputEngine());
}

// A main system that answers only the main EX file.
class ExOnlyMain final : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    if (!IsEqualInterfaceID(*id, IID_IMainEXFile)) return nullptr;
    // The caller owns the reference handed out with it.
    return common::RetainRef(static_cast<IEXReader*>(ex)).Detach();
  }
  exfile::CEXReader* ex = nullptr;
};

TEST(InputControllerSwipeWidthTest, ComesFromTheMainEXFileWithTenBelowOne) {
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList list{nullptr, &factory};
  ASSERT_TRUE(mainsystem::CreateRegistry());
  ExOnlyMain main;
  mainsystem::RegisterEntry() = &main;
  const std::string name = ENGINE_TEXT("Ｅ＿スワイプ開始幅");
  for (auto [value, expected] : {std::pair{24, 24}, {1, 1}, {0, 10}, {-5, 10}}) {
    SCOPED_TRACE(value);
    const auto reader = common::AdoptRef(new exfile::CEXReader);
    const auto image = testsupport::MakeExImage({{name, testsupport::ExValue::Int(value)}});
    ASSERT_TRUE(reader->LoadBinaryMemory(image.data(), image.size()));
    main.ex = reader.get();
    CGUIInputController input(list.GetOrCreate(1));
    EXPECT_EQ(input.GetSwipeStartWidth(), expected);
  }
  mainsystem::DestroyRegistry();
}

}  // namespace
