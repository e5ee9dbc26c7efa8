// The fixture of the control view tests that drive a controller stack through the input
// engine's test hook: real surfaces (so that looks are built and hit), a 640 x 480 projection,
// one controller with its input started, frames with the cursor and the left button as given,
// and an observer that records the control events reaching a component.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "media/input/input_engine.h"
#include "parts/core/events.h"
#include "parts/core/parts_list.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_message.h"
#include "tests/support/parts_world.h"

namespace guitest {

// Records the scroll, wheel and item selection events that reach the component observed.
class ControlEventRecorder final : public partsengine::CEventObserverBase {
 public:
  void OnScrollChange(IEventSender*, int32_t position, int32_t maximum) override {
    scrolls.emplace_back(position, maximum);
  }
  void OnMouseWheel(IEventSender*, int32_t forward, int32_t backward) override {
    wheels.emplace_back(forward, backward);
  }
  void OnItemSelect(IEventSender*, int32_t index) override { selections.push_back(index); }
  void OnClick(IEventSender*, int32_t, int32_t, int32_t key) override { clicks.push_back(key); }
  std::vector<std::pair<int32_t, int32_t>> scrolls;
  std::vector<std::pair<int32_t, int32_t>> wheels;
  std::vector<int32_t> selections;
  std::vector<int32_t> clicks;
};

class ControlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.StartSurfaces());
    factory_ = std::make_unique<partsengine::CLLPartsFactory>(nullptr, nullptr);
    partsengine::GetProjectionScreenSize(savedWidth_, savedHeight_);
    partsengine::SetProjectionScreenSize(640, 480);
    ASSERT_TRUE(quade::CreateInputEngine());
    hook_ = std::make_unique<quade::CInputTestHook>();
    hook_->SetActive(true);
    hook_->MoveCursor(600, 400);
    stack_ = std::make_unique<partsengine::CGUIControllerStack>(&messages_, factory_.get());
    stack_->PushController(-1, -1, 0);
    stack_->StartInput();
  }
  void TearDown() override {
    stack_.reset();
    factory_.reset();
    hook_.reset();
    quade::DestroyInputEngine();
    partsengine::SetProjectionScreenSize(savedWidth_, savedHeight_);
  }
  partsengine::CGUIComponent* Component(int32_t number) {
    return stack_->list().GetOrCreate(number);
  }
  // One frame with the cursor at (x, y) and the left button as given.
  void Run(int32_t x, int32_t y, bool left = false, int32_t elapsed = 16) {
    hook_->MoveCursor(x, y);
    hook_->SetKey(1, left);
    stack_->Update(elapsed, false, true);
    messages_.FlushIncoming();
    messages_.Clear();
  }
  void Settle() {
    Run(600, 400);
    Run(600, 400);
  }
  // A left click at (x, y): hover, press, release.
  void Click(int32_t x, int32_t y) {
    Run(x, y);
    Run(x, y);
    Run(x, y, true);
    Run(x, y);
  }

  testsupport::PartsWorld world_;
  int32_t savedWidth_ = 0, savedHeight_ = 0;
  std::unique_ptr<quade::CInputTestHook> hook_;
  partsengine::CGUIMessageList messages_;
  std::unique_ptr<partsengine::CLLPartsFactory> factory_;
  std::unique_ptr<partsengine::CGUIControllerStack> stack_;
};

}  // namespace guitest
