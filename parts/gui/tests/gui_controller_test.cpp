// The controller stack: pushes and pops at the edges of the stack with the current controller
// they leave, the 10 000 bound, parts that live and die with the controller they were made
// under, the blocked-access report of a controller's own parts, nested input starts, and the
// focus move of the frame update.
#include "parts/gui/gui_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/projection.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_message.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIController;
using partsengine::CGUIControllerStack;
using partsengine::CGUIMessageList;

// Every case runs on a fresh stack with its own message list and parts factory. The members are
// public because the lambdas in the push and pop table reach them through a plain
// ControllerStackTest reference, which protected access would refuse.
class ControllerStackTest : public ::testing::Test {
 public:
  // The projection screen size is shared state outside the fixture, so the old value is read
  // before 640 x 480 replaces it and TearDown can put it back.
  void SetUp() override {
    partsengine::GetProjectionScreenSize(savedWidth_, savedHeight_);
    partsengine::SetProjectionScreenSize(640, 480);
    stack_ = std::make_unique<CGUIControllerStack>(&messages_, &factory_);
  }
  void TearDown() override {
    // The stack was given pointers to messages_ and factory_, so it goes first, while both still
    // exist.
    stack_.reset();
    partsengine::SetProjectionScreenSize(savedWidth_, savedHeight_);
  }
  // What a script's push does: two fresh numbers, the background first, inserted after the
  // controller with the ID (after the current one when none has it). The owner number.
  int32_t Push(int32_t afterId = -1) {
    auto& numbers = stack_->list().GetNumberAllocator();
    // Taking the background number first makes it owner - 1, which later tests use to name the
    // background.
    const int32_t background = numbers.CreateID();
    const int32_t owner = numbers.CreateID();
    const int32_t found = stack_->FindControllerIndex(afterId);
    // The new controller goes one place above the one found: an ID at index 2 gives insert index
    // 3, the end of a stack of three. A failed search passes -1, which means right after the
    // current controller.
    stack_->PushController(background, owner, found < 0 ? -1 : found + 1);
    return owner;
  }
  // Owner numbers from the bottom of the stack to the top.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < stack_->size(); ++i) ids.push_back(stack_->at(i)->GetID());
    return ids;
  }
  int32_t CurrentId() const { return stack_->current() ? stack_->current()->GetID() : -1; }
  // An ID without a controller passes null on, which leaves the stack with no current controller.
  void MakeCurrent(int32_t id) { stack_->SetCurrent(stack_->FindController(id)); }
  // Returns what PopController reports: the partsValue of the parts that went with the controller.
  // The -99 put in beforehand would show up if the call left the vector untouched. An ID that is
  // not stacked becomes index -1, which pops the current controller.
  std::vector<int32_t> Pop(int32_t id) {
    std::vector<int32_t> out{-99};
    stack_->PopController(out, stack_->FindControllerIndex(id));
    return out;
  }

  int32_t savedWidth_ = 0, savedHeight_ = 0;
  CGUIMessageList messages_;
  partsengine::CLLPartsFactory factory_{nullptr, nullptr};
  std::unique_ptr<CGUIControllerStack> stack_;
};

TEST_F(ControllerStackTest, PushAndPopLeaveTheRightCurrentController) {
  struct Result {
    std::vector<int32_t> ids;  // as indexes into the original three (A, B, C) or 3 for a new one
    // Uses the same numbering as ids, so it names a controller and not a position in the stack.
    int32_t current;
  };
  struct Case {
    const char* name;
    int32_t current;  // index of A, B or C made current first
    std::function<void(ControllerStackTest&, const std::vector<int32_t>& abc)> act;
    Result expected;
  };
  const std::vector<Case> cases = {
      {"popping the current controller at index 0 makes the new first one current",
       0,
       [](auto& t, auto& abc) { t.Pop(abc[0]); },
       {{1, 2}, 1}},
      {"popping another controller keeps the current one",
       2,
       [](auto& t, auto& abc) { t.Pop(abc[0]); },
       {{1, 2}, 2}},
      {"an ID that is not stacked pops the current controller",
       1,
       [](auto& t, auto&) { t.Pop(12345); },
       {{0, 2}, 0}},
      {"popping the current top makes the one below current",
       2,
       [](auto& t, auto& abc) { t.Pop(abc[2]); },
       {{0, 1}, 1}},
      {"an unknown ID pushes right after the current controller",
       0,
       [](auto& t, auto&) { t.Push(12345); },
       {{0, 3, 1, 2}, 3}},
      {"a known ID pushes right after that controller",
       0,
       [](auto& t, auto& abc) { t.Push(abc[2]); },
       {{0, 1, 2, 3}, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stack for each case keeps controllers and the current one from leaking into the next.
    stack_ = std::make_unique<CGUIControllerStack>(&messages_, &factory_);
    // The braces evaluate left to right and each push lands after the one before, so the stack
    // reads A, B, C from the bottom.
    std::vector<int32_t> abc = {Push(), Push(), Push()};
    // The three pushes leave C current, so the starting point of the case has to be set
    // explicitly.
    MakeCurrent(abc[size_t(c.current)]);
    c.act(*this, abc);
    std::vector<int32_t> expected;
    for (int32_t i : c.expected.ids) {
      if (i < 3) {
        expected.push_back(abc[size_t(i)]);
      } else {
        // The one new controller: whatever is not among A, B and C.
        for (int32_t id : Ids()) {
          if (id != abc[0] && id != abc[1] && id != abc[2]) expected.push_back(id);
        }
      }
    }
    EXPECT_EQ(Ids(), expected);
    // Turns the expected controller into its stack position: for ids {0, 3, 1, 2} and current 3
    // this is 1.
    const int32_t currentIndex =
        int32_t(std::find(c.expected.ids.begin(), c.expected.ids.end(), c.expected.current) -
                c.expected.ids.begin());
    EXPECT_EQ(stack_->CurrentIndex(), currentIndex);
    EXPECT_EQ(CurrentId(), expected[size_t(currentIndex)]);
  }
}

TEST_F(ControllerStackTest, LookupsAtTheEdges) {
  // Empty stack: no ID, and the base controller is never searched by index.
  EXPECT_EQ(stack_->GetControllerID(0), -1);
  EXPECT_EQ(stack_->FindControllerIndex(stack_->base()->GetID()), -1);
  EXPECT_EQ(stack_->FindController(stack_->base()->GetID()), stack_->base());
  // The first question for the top pushes a default controller with owner-first numbers.
  const int32_t first = stack_->GetTopController();
  ASSERT_EQ(stack_->size(), 1u);
  // The reverse of Push(), where the background is owner - 1.
  EXPECT_EQ(stack_->at(0)->background()->GetPartsNumber(), first + 1);
  EXPECT_EQ(CurrentId(), first);
  const int32_t b = Push(), c = Push();
  // Indexes outside the stack, 99 and -1, both answer with c, which is the top and the current
  // controller at this point.
  EXPECT_EQ(stack_->GetControllerID(99), c);
  EXPECT_EQ(stack_->GetControllerID(-1), c);
  EXPECT_EQ(stack_->GetControllerID(1), b);
  EXPECT_EQ(stack_->FindControllerIndex(b), 1);
  EXPECT_EQ(stack_->FindControllerIndex(777), -1);
  // No controller for the ID: no current one; the top answers for it.
  MakeCurrent(777);
  EXPECT_EQ(stack_->current(), nullptr);
  // With nothing current the index falls back to the top: three controllers, so 2.
  EXPECT_EQ(stack_->CurrentIndex(), 2);
  EXPECT_EQ(stack_->GetTopController(), c);
  stack_->Update(16, false, true);
  EXPECT_EQ(stack_->current(), nullptr) << "the frame uses the top without storing it";
  // A pop on a stack of one is ignored.
  Pop(c);
  Pop(b);
  // The 5 shows that even an ignored pop empties the output vector.
  std::vector<int32_t> out{5};
  stack_->PopController(out, 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Ids(), std::vector<int32_t>{first});
}

TEST_F(ControllerStackTest, TenThousandControllersAndNoMore) {
  for (size_t i = 0; i < CGUIControllerStack::kMaxControllers; ++i) {
    // The insert index equals the size, so each controller goes on top and the last one ends at
    // index 9999.
    stack_->PushController(-1, -1, int32_t(stack_->size()));
  }
  ASSERT_EQ(stack_->size(), 10000u);
  CGUIController* top = stack_->current();
  EXPECT_EQ(top, stack_->at(9999));
  // Push() draws its numbers before the stack decides, so it returns an owner number even when the
  // push is refused.
  const int32_t refused = Push();
  EXPECT_EQ(stack_->size(), 10000u);
  EXPECT_EQ(stack_->current(), top);
  EXPECT_EQ(stack_->FindControllerIndex(refused), -1);
  EXPECT_FALSE(stack_->list().Exists(refused)) << "a refused push creates no component";
}

TEST_F(ControllerStackTest, PartsLiveAndDieWithTheirController) {
  const int32_t a = Push();
  // A part made through the list becomes a child of the current controller's owner, here a.
  CGUIComponent* first = stack_->list().GetOrCreate(500);
  first->model().partsValue = 77;
  CGUIComponent* second = stack_->list().GetOrCreate(501);
  second->model().partsValue = 78;
  // 502 is a child of 501: pre-order gives 501's subtree right after it.
  CGUIComponent* inner = stack_->list().GetOrCreate(502);
  inner->model().partsValue = 79;
  // The parent link is kept twice, in the component tree and in the model's child numbers, so
  // moving 502 changes both, and it leaves the old parent before it joins 501.
  stack_->FindController(a)->owner()->tree().RemoveChild(502);
  stack_->FindController(a)->owner()->model().RemoveChild(502);
  ASSERT_TRUE(second->tree().AddChild(502));
  second->model().children.push_back(502);
  EXPECT_EQ(first->model().parentNumber, a);

  const int32_t b = Push();
  stack_->list().GetOrCreate(600)->model().partsValue = 88;
  EXPECT_EQ(stack_->list().Get(600)->model().parentNumber, b);

  // Values come in pre-order, 500, 501, then 501's child 502. The owner and background are removed
  // too but add no values.
  EXPECT_EQ(Pop(a), (std::vector<int32_t>{77, 78, 79}));
  for (int32_t gone : {500, 501, 502, a, a - 1}) {
    EXPECT_FALSE(stack_->list().Exists(gone)) << gone;
  }
  EXPECT_TRUE(stack_->list().Exists(600));
  EXPECT_EQ(CurrentId(), b);
}

TEST_F(ControllerStackTest, AControllersOwnPartsAreLockedWithAReport) {
  const int32_t owner = Push();
  stack_->list().GetOrCreate(10);
  testsupport::TempDir dir;
  const std::string path = dir.HostPath("debugger.txt");
  // Sends the debug output to the file for the rest of the test, so the reports can be read back.
  testsupport::ScopedEnv env("PLAYHOST_DEBUG_OUTPUT", path);
  EXPECT_FALSE(stack_->IsPartsLocked(10));
  EXPECT_FALSE(stack_->IsPartsLocked(12345));
  EXPECT_FALSE(stack_->list().Exists(12345)) << "the check creates nothing";
  {
    std::ifstream in(path, std::ios::binary);
    // A file that does not exist and an empty one both count as no report.
    EXPECT_TRUE(!in || in.peek() == std::char_traits<char>::eof()) << "nothing reported yet";
  }
  EXPECT_TRUE(stack_->IsPartsLocked(owner));
  EXPECT_TRUE(stack_->IsPartsLocked(owner - 1)) << "the background is locked too";
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string one = "パーツアクセスをブロックしました【" + std::to_string(owner) +
                          "】\n  このパーツはシステムでロックしています\n";
  const std::string two = "パーツアクセスをブロックしました【" + std::to_string(owner - 1) +
                          "】\n  このパーツはシステムでロックしています\n";
  // One report per locked number, in the order of the two calls above, and nothing from the
  // earlier unlocked checks.
  EXPECT_EQ(text, one + two);
}

TEST_F(ControllerStackTest, NestedInputStartsAndStops) {
  const int32_t a = Push();
  auto active = [&](int32_t id) { return stack_->FindController(id)->input().IsActive(); };
  stack_->StartInput();
  stack_->StartInput();
  EXPECT_TRUE(active(a));
  EXPECT_TRUE(stack_->base()->input().IsActive());
  const int32_t b = Push();
  EXPECT_TRUE(active(b)) << "a push while input runs starts the new controller";
  // Two starts made the depth 2, so this stop only brings it to 1 and input keeps running.
  stack_->StopInput();
  EXPECT_EQ(stack_->inputDepth(), 1);
  EXPECT_TRUE(active(a));
  EXPECT_TRUE(active(b));
  stack_->StopInput();
  // One stop more than there were starts: the depth stays at 0 and does not go negative.
  stack_->StopInput();
  EXPECT_EQ(stack_->inputDepth(), 0);
  EXPECT_FALSE(active(a));
  EXPECT_FALSE(stack_->base()->input().IsActive());
  const int32_t c = Push();
  EXPECT_FALSE(active(c));
}

TEST_F(ControllerStackTest, TheFrameMovesTheFocusWithEvents) {
  const int32_t a = Push();
  CGUIComponent* first = stack_->list().GetOrCreate(500);
  CGUIComponent* second = stack_->list().GetOrCreate(501);
  stack_->Update(0, false, true);
  // Drops whatever creating the parts and the first frame queued, so later checks see focus
  // messages only.
  messages_.Clear();
  // Reads and clears the queue, so each call covers only what was sent since the last one.
  auto types = [&] {
    std::vector<std::pair<int32_t, int32_t>> out;  // (sender, type)
    messages_.FlushIncoming();
    for (auto& m : messages_.queue()) out.push_back({m->senderNumber, m->type});
    messages_.Clear();
    return out;
  };
  CGUIController* controller = stack_->FindController(a);
  first->view()->SetFocus(true);
  types();  // the view's own announcement
  stack_->Update(16, false, true);
  EXPECT_EQ(controller->focused(), first);
  // Type 18 comes from the part that takes the focus, type 19 below from the one that loses it.
  EXPECT_EQ(types(), (std::vector<std::pair<int32_t, int32_t>>{{500, 18}}));
  EXPECT_EQ(controller->FindFirstActiveParts(), 500);
  stack_->Update(16, false, true);
  EXPECT_TRUE(types().empty()) << "no change, no event";
  first->view()->SetFocus(false);
  second->view()->SetFocus(true);
  // Discards what the SetFocus calls sent themselves, leaving only the events of the coming frame.
  types();
  stack_->Update(16, false, true);
  EXPECT_EQ(controller->focused(), second);
  // The part losing the focus reports before the one gaining it.
  EXPECT_EQ(types(), (std::vector<std::pair<int32_t, int32_t>>{{500, 19}, {501, 18}}));
}

}  // namespace
