// Buttons and check boxes clicked through the input controller: the cursor and the left button
// go in through the input engine's test hook frame by frame, and the control's own messages
// (click, check change) come out of the scene's message list. An enabled button queues its click,
// a disabled one none; a check box toggles on the left release and sends its change once; in
// button mode a checked box shows the pressed frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/construction_process.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/events.h"
#include "parts/core/ll_parts.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CGUIButtonView;
using partsengine::CGUICheckBoxView;
using partsengine::CGUIComponent;
using partsengine::CGUIControllerStack;
using partsengine::CGUIMessageList;

constexpr int32_t kClickType = partsengine::kEventMessageTypes[partsengine::kEventClick];
constexpr int32_t kCheckType = partsengine::kEventMessageTypes[partsengine::kEventCheckChange];
constexpr int32_t kKeyDownType = partsengine::kEventMessageTypes[partsengine::kEventKeyDown];

struct ClickFrame {
  int32_t x, y;
  bool left = false;
};

class ControlClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSprites());
    ASSERT_TRUE(world_.StartText());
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
  // Places the control's component at (x, y) with its top left corner there.
  void Place(int32_t number, int32_t x, int32_t y) {
    partsengine::CGUIModel& m = stack_->list().Get(number)->model();
    m.posX = float(x);
    m.posY = float(y);
    m.originMode = 1;
  }
  // One frame; the messages of the number, as message types, in order.
  std::vector<int32_t> Run(const ClickFrame& f, int32_t number) {
    hook_->MoveCursor(f.x, f.y);
    hook_->SetKey(1, f.left);
    stack_->Update(16, false, true);
    messages_.FlushIncoming();
    std::vector<int32_t> types;
    for (auto& m : messages_.queue()) {
      if (m->senderNumber == number) types.push_back(m->type);
    }
    messages_.Clear();
    return types;
  }
  // Hover, press and release at (x, y): the control's key-down, click and check-change messages
  // of the three frames, in order.
  std::vector<int32_t> Click(int32_t x, int32_t y, int32_t number) {
    std::vector<int32_t> out;
    for (const ClickFrame& f : {ClickFrame{x, y}, ClickFrame{x, y, true}, ClickFrame{x, y}}) {
      for (int32_t type : Run(f, number)) {
        if (type == kKeyDownType || type == kClickType || type == kCheckType) out.push_back(type);
      }
    }
    return out;
  }
  void Settle(int32_t number) {
    Run({600, 400}, number);
    Run({600, 400}, number);
  }

  testsupport::PartsWorld world_;
  int32_t savedWidth_ = 0, savedHeight_ = 0;
  std::unique_ptr<quade::CInputTestHook> hook_;
  CGUIMessageList messages_;
  partsengine::CLLPartsFactory factory_{nullptr, nullptr};
  std::unique_ptr<CGUIControllerStack> stack_;
};

TEST_F(ControlClickTest, AnEnabledButtonQueuesItsClickAndADisabledOneNone) {
  CGUIButtonView* button = stack_->GetButtonView(10);
  ASSERT_NE(button, nullptr);
  Place(10, 20, 20);  // the 200 x 30 face covers (20..219, 20..49)
  Settle(10);
  const struct Case {
    const char* what;
    bool enabled;
    int32_t x, y;
    std::vector<int32_t> messages;
  } cases[] = {
      {"on the face", true, 100, 30, {kKeyDownType, kClickType}},
      {"beside the face", true, 300, 30, {}},
      // The press still reaches the button; only its click is held back.
      {"disabled, on the face", false, 100, 30, {kKeyDownType}},
      {"enabled again", true, 100, 30, {kKeyDownType, kClickType}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    button->model().enabled = c.enabled;
    button->model().NotifyUpdate();
    EXPECT_EQ(Click(c.x, c.y, 10), c.messages);
    Settle(10);
  }
}

TEST_F(ControlClickTest, ACheckBoxTogglesOnTheLeftReleaseAndSendsItsChangeOnce) {
  CGUICheckBoxView* box = stack_->GetCheckBoxView(12);
  ASSERT_NE(box, nullptr);
  Place(12, 40, 100);
  Settle(12);
  const int32_t w = box->model().width, h = box->model().height;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const struct Case {
    const char* what;
    int32_t x, y;
    bool checked;
  } cases[] = {
      {"a click checks", 40 + w / 2, 100 + h / 2, true},
      {"a click beside changes nothing", 40 + w + 300, 100 + h / 2, true},
      {"a second click unchecks", 40 + w / 2, 100 + h / 2, false},
  };
  bool was = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int32_t> messages = Click(c.x, c.y, 12);
    EXPECT_EQ(box->IsChecked(), c.checked);
    // A toggle: the press, the click the box passes on, then the change, once.
    const std::vector<int32_t> toggled = {kKeyDownType, kClickType, kCheckType};
    EXPECT_EQ(messages, c.checked != was ? toggled : std::vector<int32_t>{});
    was = c.checked;
    Settle(12);
  }
}

// The frame of the box's state: its steps without the text step (which moves in state 3).
std::vector<std::string> FrameSteps(CGUIComponent* part, uint32_t state) {
  auto* sprite =
      part->GetPartsView()->GetParts()->GetSpriteAs<partsengine::CConstructionSprite>(state);
  std::vector<std::string> steps;
  if (sprite == nullptr) return steps;
  for (size_t i = 0; i < sprite->GetProcessList().GetCount(); ++i) {
    const partsengine::CConstructionProcess& step = sprite->GetProcessList().Get(i);
    if (step.command != partsengine::kConstructTextDraw) steps.push_back(step.ToString());
  }
  return steps;
}

TEST_F(ControlClickTest, ButtonModeShowsThePressedFrameWhileChecked) {
  CGUICheckBoxView* box = stack_->GetCheckBoxView(14);
  ASSERT_NE(box, nullptr);
  box->model().buttonMode = true;
  box->model().NotifyUpdate();
  Place(14, 0, 0);
  Settle(14);
  // What the key-down state shows is the pressed frame; normal shows the raised one.
  const std::vector<std::string> pressed = FrameSteps(box->box(), 3);
  const std::vector<std::string> raised = FrameSteps(box->box(), 1);
  ASSERT_FALSE(pressed.empty());
  ASSERT_NE(pressed, raised);
  Click(box->model().width / 2, box->model().height / 2, 14);
  ASSERT_TRUE(box->IsChecked());
  EXPECT_EQ(FrameSteps(box->box(), 1), pressed) << "checked: normal shows the pressed frame";
  Click(box->model().width / 2, box->model().height / 2, 14);
  ASSERT_FALSE(box->IsChecked());
  EXPECT_EQ(FrameSteps(box->box(), 1), raised);
}

}  // namespace
