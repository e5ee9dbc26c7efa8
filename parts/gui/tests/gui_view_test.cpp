// The view contract's shared pieces: the hold of a control view's rebuilds and the table of view
// makers by kind.
#include "parts/gui/gui_view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using partsengine::CGUIUpdateHold;

// A control view's rebuild as the hold lets it through.
class Rebuilds final : public partsengine::IUpdateEvent {
 public:
  void OnUpdate() override {
    if (hold.Admit()) ++count;
  }
  CGUIUpdateHold hold;
  int count = 0;
};

// Steps: 'S' suspend, 'R' resume, 'u' a model change.
TEST(GUIUpdateHold, RebuildsOnceAtTheResumeAfterChanges) {
  struct Case {
    const char* steps;
    int rebuilds;
  };
  const Case cases[] = {
      {"uuu", 3},    // not held: every change rebuilds
      {"SuuuR", 1},  // held: once at the resume
      {"SR", 0},     // nothing changed in between
      {"uSR", 1},    // a change before the hold is built at once, not again at the resume
      {"SuRR", 1},   // a second resume has nothing pending
      {"SuSR", 1},   // suspending again while held keeps what is pending
      {"SuRu", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Rebuilds view;
    for (const char* p = c.steps; *p != '\0'; ++p) {
      if (*p == 'S') view.hold.Suspend();
      if (*p == 'R') view.hold.Resume(&view);
      if (*p == 'u') view.OnUpdate();
    }
    EXPECT_EQ(view.count, c.rebuilds);
    EXPECT_FALSE(view.hold.IsPending());
  }
  // A model without a listener: the resume only clears the flags.
  CGUIUpdateHold hold;
  hold.Suspend();
  EXPECT_FALSE(hold.Admit());
  hold.Resume(nullptr);
  EXPECT_FALSE(hold.IsHeld());
  EXPECT_FALSE(hold.IsPending());
}

TEST(GUIViewKinds, OnlyBuiltKindsAreMadeAndThePartViewCannotBeReplaced) {
  for (int32_t kind = -1; kind <= 11; ++kind) {
    SCOPED_TRACE(kind);
    const bool built = kind == partsengine::kViewParts || kind == partsengine::kViewLayoutBox ||
                       kind == partsengine::kViewButton || kind == partsengine::kViewCheckBox ||
                       kind == partsengine::kViewRadioButtonBox ||
                       kind == partsengine::kViewVScrollbar ||
                       kind == partsengine::kViewHScrollbar || kind == partsengine::kViewListBox ||
                       kind == partsengine::kViewComboBox ||
                       kind == partsengine::kViewMultiTextBox || kind == partsengine::kViewTextBox;
    EXPECT_EQ(partsengine::IsViewKindBuilt(kind), built);
    if (!built) {
      EXPECT_EQ(partsengine::MakeGUIView(kind, nullptr, nullptr, nullptr), nullptr);
    }
  }
  EXPECT_EQ(partsengine::RegisterViewKind(partsengine::kViewParts, nullptr), nullptr);
  EXPECT_EQ(partsengine::RegisterViewKind(11, nullptr), nullptr);
  EXPECT_TRUE(partsengine::IsViewKindBuilt(partsengine::kViewParts));
}

}  // namespace
