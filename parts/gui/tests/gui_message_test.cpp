// The message list: every event becomes one message of the script's type with its values, a
// component sender gives its number and value, a sender-less event gives 0 and -1, mouse enter
// waits until the end of the scene update, and the front is polled and removed.
#include "parts/gui/gui_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"

namespace {

using partsengine::CGUIMessageList;
using partsengine::CGUIMessageVariable;

// Kind and value of a variable written as "i5", "b1".
std::string Describe(const CGUIMessageVariable& v) {
  // Kinds other than int and bool come out as "?" and the number, which matches none of the
  // expected strings and so fails with the kind visible.
  switch (v.kind) {
    case CGUIMessageVariable::kInt:
      return "i" + std::to_string(v.intValue);
    case CGUIMessageVariable::kBool:
      return std::string("b") + (v.boolValue ? "1" : "0");
    default:
      return "?" + std::to_string(v.kind);
  }
}

// Each handler is called on a fresh list, once with a component as sender and once with null, and
// the one resulting message is compared in type, sender and variables. The table pins the type
// numbers that scripts receive.
TEST(GUIMessageListTest, EveryEventBecomesItsMessage) {
  partsengine::CLLPartsFactory factory{nullptr, nullptr};
  partsengine::CGUIComponentList components{nullptr, &factory};
  partsengine::CGUIComponent* part = components.GetOrCreate(42);
  // The message takes its sender value from this model field, so a distinctive number shows that
  // it was really read.
  part->model().partsValue = 900;
  using Send = std::function<void(CGUIMessageList&, IEventSender*)>;
  // One handler call with fixed arguments, and the type and the described variables it must
  // produce, in order.
  struct Case {
    const char* name;
    Send send;
    int32_t type;
    std::vector<std::string> variables;
  };
  // Two handlers turn an int into a bool, so a nonzero argument other than 1 is passed: the 7 of
  // the swipe and the 2 of the check change both arrive as "b1". Mouse enter is absent, since it
  // does not reach the queue directly; the next test covers it.
  const std::vector<Case> cases = {
      {"first update", [](auto& l, auto* s) { l.OnFirstUpdate(s); }, 23, {}},
      {"mouse move", [](auto& l, auto* s) { l.OnMouseMove(s, 3, -4); }, 2, {"i3", "i-4"}},
      {"mouse leave", [](auto& l, auto* s) { l.OnMouseLeave(s, 5, 6); }, 3, {"i5", "i6"}},
      {"wheel", [](auto& l, auto* s) { l.OnMouseWheel(s, 2, 1); }, 4, {"i2", "i1"}},
      {"click", [](auto& l, auto* s) { l.OnClick(s, 7, 8, 4); }, 5, {"i7", "i8", "i4"}},
      {"over", [](auto& l, auto* s) { l.OnMouseOver(s, 1, 2, 300); }, 6, {"i1", "i2", "i300"}},
      {"swipe begin", [](auto& l, auto* s) { l.OnSwipeBegin(s); }, 26, {}},
      {"swipe",
       [](auto& l, auto* s) { l.OnSwipe(s, 1, 2, 3, 4, 7); },
       27,
       {"i1", "i2", "i3", "i4", "b1"}},
      {"swipe end", [](auto& l, auto* s) { l.OnSwipeEnd(s); }, 28, {}},
      {"move begins", [](auto& l, auto* s) { l.OnDragBegin(s); }, 7, {}},
      {"move step", [](auto& l, auto* s) { l.OnDrag(s, 1, 2, 3, 4); }, 8, {"i1", "i2", "i3", "i4"}},
      {"move ends", [](auto& l, auto* s) { l.OnDragEnd(s); }, 9, {}},
      {"drop hover enters", [](auto& l, auto* s) { l.OnPressBegin(s, 11); }, 10, {"i11"}},
      {"drop hover moves",
       [](auto& l, auto* s) { l.OnPress(s, 11, 5, 6); },
       11,
       {"i11", "i5", "i6"}},
      {"drop", [](auto& l, auto* s) { l.OnRelease(s, 11, 7, 8); }, 12, {"i11", "i7", "i8"}},
      {"drop hover leaves", [](auto& l, auto* s) { l.OnPressEnd(s, 11); }, 13, {"i11"}},
      {"key down", [](auto& l, auto* s) { l.OnKeyDown(s, 13); }, 14, {"i13"}},
      {"key held", [](auto& l, auto* s) { l.OnKeyHeld(s, 13); }, 15, {"i13"}},
      {"key repeat", [](auto& l, auto* s) { l.OnKeyRepeat(s, 13); }, 16, {"i13"}},
      {"key up", [](auto& l, auto* s) { l.OnKeyUp(s, 13); }, 17, {"i13"}},
      {"focus taken", [](auto& l, auto* s) { l.OnSelect(s); }, 18, {}},
      {"focus given up", [](auto& l, auto* s) { l.OnUnselect(s); }, 19, {}},
      {"scroll", [](auto& l, auto* s) { l.OnScrollChange(s, 30, 100); }, 20, {"i30", "i100"}},
      {"text change", [](auto& l, auto* s) { l.OnTextChange(s); }, 21, {}},
      {"check change", [](auto& l, auto* s) { l.OnCheckChange(s, 2); }, 22, {"b1"}},
      {"check cleared", [](auto& l, auto* s) { l.OnCheckChange(s, 0); }, 22, {"b0"}},
      {"item select", [](auto& l, auto* s) { l.OnItemSelect(s, 3); }, 24, {"i3"}},
      {"input end", [](auto& l, auto* s) { l.OnInputEnd(s); }, 25, {}},
  };
  for (const Case& c : cases) {
    // The casts give both list elements the same type, which the braced list needs to be iterated.
    for (IEventSender* sender : {static_cast<IEventSender*>(part), (IEventSender*)nullptr}) {
      SCOPED_TRACE(std::string(c.name) + (sender ? " from a part" : " without sender"));
      // A new list per call, so exactly one message can be expected in it.
      CGUIMessageList list;
      c.send(list, sender);
      ASSERT_EQ(list.queue().size(), 1u);
      // None of these events may be held back in the waiting list.
      EXPECT_TRUE(list.incoming().empty());
      const partsengine::CGUIMessage* m = list.Front();
      EXPECT_EQ(m->type, c.type);
      EXPECT_EQ(m->senderNumber, sender ? 42 : 0);
      EXPECT_EQ(m->senderValue, sender ? 900 : -1);
      std::vector<std::string> got;
      for (const auto& v : m->variables) got.push_back(Describe(v));
      // Comparing whole vectors checks number, order, kind and value of the variables together.
      EXPECT_EQ(got, c.variables);
    }
  }
}

// Mouse enter goes to a separate waiting list and joins the queue at FlushIncoming. A script
// therefore sees the leave of the old part before the enter of the new one, whichever part the
// walk visited first.
TEST(GUIMessageListTest, MouseEnterWaitsForTheEndOfTheUpdateAndTheFrontIsPolled) {
  CGUIMessageList list;
  list.OnMouseLeave(nullptr, 1, 1);  // A is left ...
  list.OnMouseEnter(nullptr, 2, 2);  // ... B entered in the same walk, before or after
  list.OnMouseMove(nullptr, 3, 3);
  // The leave and the move are queued at once; the enter, though sent between them, is still
  // waiting.
  ASSERT_EQ(list.queue().size(), 2u);
  ASSERT_EQ(list.incoming().size(), 1u);
  // Moves the waiting messages behind those already queued.
  list.FlushIncoming();
  EXPECT_TRUE(list.incoming().empty());
  std::vector<int32_t> types;
  while (const auto* m = list.Front()) {
    // The type is read before PopFront, which removes the message that m points to.
    types.push_back(m->type);
    list.PopFront();
  }
  // Leave (3), move (2), then enter (1), although the enter was sent second.
  EXPECT_EQ(types, (std::vector<int32_t>{3, 2, 1}));
  // Polling an empty queue changes nothing and answers nothing.
  list.PopFront();
  EXPECT_EQ(list.Front(), nullptr);
  // Asking for a variable of an empty queue gives null too, so callers need not test Front first.
  EXPECT_EQ(list.FrontVariable(0), nullptr);

  list.OnClick(nullptr, 7, 8, 1);
  // A click has three variables, x, y and a third value, so 2 is the last valid index; 3 and -1
  // must give null and not read outside the vector.
  ASSERT_NE(list.FrontVariable(2), nullptr);
  EXPECT_EQ(list.FrontVariable(2)->intValue, 1);
  EXPECT_EQ(list.FrontVariable(3), nullptr);
  EXPECT_EQ(list.FrontVariable(-1), nullptr);
  // Values of another kind stay neutral.
  EXPECT_EQ(list.FrontVariable(0)->floatValue, 0.0f);
  // The int variable holds 7, yet its bool reads false: a variable is not converted between kinds.
  EXPECT_FALSE(list.FrontVariable(0)->boolValue);
  EXPECT_EQ(list.FrontVariable(0)->stringValue, "");

  // Leaves one message waiting besides the queued click, so that Clear has to empty both lists.
  list.OnMouseEnter(nullptr, 0, 0);
  list.Clear();
  EXPECT_TRUE(list.queue().empty());
  EXPECT_TRUE(list.incoming().empty());
}

}  // namespace
