// The radio button box view over real check box views: exclusivity, the re-check of a user
// uncheck, AddMember's refusals, a moved member, a former member that became a button, the
// record through the component and the list loader's re-link.
#include "parts/gui/gui_radio_box_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_button_view.h"
#include "parts/gui/gui_check_box_view.h"
#include "parts/gui/gui_component.h"

namespace {

using partsengine::CGUIButtonView;
using partsengine::CGUICheckBoxView;
using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUIRadioButtonBoxView;
using partsengine::CLLPartsFactory;

// Kept clear of the small numbers the tests give to boxes and other parts; kGroup + 1 serves as a
// second group.
constexpr int32_t kGroup = 50;

// Works on a real component list, so linking, view replacement and loading run through the same
// calls as in the engine. Each test gets a fresh list.
class RadioBoxViewTest : public ::testing::Test {
 protected:
  // The expectation only records a failure, since a function that returns a value cannot use the
  // ASSERT form. A null view still reaches the caller.
  CGUIRadioButtonBoxView* Group(int32_t number = kGroup) {
    auto* view =
        dynamic_cast<CGUIRadioButtonBoxView*>(list_.GetOrCreate(number)->GetRadioButtonBoxView());
    EXPECT_NE(view, nullptr);
    return view;
  }
  // The view getters also change a component's kind, as the tests do with GetButtonView. Do not
  // call this for a number that should stay a button; look at view() there instead.
  CGUICheckBoxView* Box(int32_t number) {
    auto* view = dynamic_cast<CGUICheckBoxView*>(list_.GetOrCreate(number)->GetCheckBoxView());
    EXPECT_NE(view, nullptr);
    return view;
  }
  std::vector<bool> Checks(const std::vector<int32_t>& numbers) {
    std::vector<bool> out;
    for (int32_t n : numbers) out.push_back(Box(n)->IsChecked());
    return out;
  }

  // The list holds a pointer to the factory, so the factory is declared first and thus destroyed
  // last.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

// The steps build on one another. From the first check on, exactly one member is checked after
// every step, whatever a step tries to set.
TEST_F(RadioBoxViewTest, MembersStayExclusiveAndAUserUncheckIsUndone) {
  CGUIRadioButtonBoxView* group = Group();
  for (int32_t n : {1, 2, 3}) {
    Box(n);
    group->AddMember(n);
  }
  EXPECT_EQ(group->model().GetMembers(), (std::vector<int32_t>{1, 2, 3}));
  // Joining a group checks nothing by itself: three unchecked boxes make a group without a choice
  // until one of them is checked.
  EXPECT_FALSE(group->AnyMemberChecked());
  struct Step {
    const char* what;
    int32_t member;
    bool set;
    std::vector<bool> after;
  };
  const Step steps[] = {
      {"check 2", 2, true, {false, true, false}},
      {"check 3 unchecks 2", 3, true, {false, false, true}},
      {"uncheck 3 is undone", 3, false, {false, false, true}},
      {"uncheck of an unchecked member changes nothing", 1, false, {false, false, true}},
      {"check 1", 1, true, {true, false, false}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Box(s.member)->SetChecked(s.set);
    EXPECT_EQ(Checks({1, 2, 3}), s.after);
    EXPECT_TRUE(group->AnyMemberChecked());
  }
}

TEST_F(RadioBoxViewTest, AddMemberRefusesAndMovesAsItShould) {
  CGUIRadioButtonBoxView* group = Group();
  // Both boxes are checked before they join, so the table can show which check survives.
  Box(1)->SetChecked(true);
  Box(2)->SetChecked(true);
  list_.GetOrCreate(4)->GetButtonView();
  list_.GetOrCreate(5);  // a plain part
  struct Case {
    const char* what;
    int32_t number;
    std::vector<int32_t> members;
  };
  // The list grows from row to row. Box 1 joins an empty group and keeps its check; box 2 finds 1
  // already checked and loses its own; adding 1 again only changes the order, {1, 2} to {2, 1}.
  const Case cases[] = {
      {"itself", kGroup, {}},
      {"no component", 99, {}},
      {"zero", 0, {}},
      {"a button", 4, {}},
      {"a plain part", 5, {}},
      {"a checked box", 1, {1}},
      {"a second checked box joins unchecked", 2, {1, 2}},
      {"again: moved to the end", 1, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    group->AddMember(c.number);
    EXPECT_EQ(group->model().GetMembers(), c.members);
  }
  EXPECT_TRUE(Box(1)->IsChecked());
  EXPECT_FALSE(Box(2)->IsChecked());
  // A refusal must also leave the refused component's view alone. Fetching a check box view just
  // to test the candidate would turn the button or the plain part into a box.
  EXPECT_EQ(list_.GetOrCreate(4)->view()->GetViewKind(), partsengine::kViewButton);
  EXPECT_EQ(list_.GetOrCreate(5)->view()->GetViewKind(), partsengine::kViewParts);
  // Box 1 was added twice but is observed once. A second registration would deliver its changes to
  // the group twice.
  EXPECT_EQ(Box(1)->GetCheckObservers().size(), 1u);
}

// Covers the ways a link ends: one member removed, all removed, and the group's view destroyed
// while a member has changed its kind.
TEST_F(RadioBoxViewTest, RemovingUnlinksAndAFormerMemberThatBecameAButtonStaysOne) {
  CGUIRadioButtonBoxView* group = Group();
  for (int32_t n : {1, 2, 3}) {
    Box(n);
    group->AddMember(n);
  }
  group->RemoveMember(2);
  EXPECT_TRUE(Box(2)->GetCheckObservers().empty());
  EXPECT_EQ(group->model().GetMembers(), (std::vector<int32_t>{1, 3}));
  // Member 3 becomes a button behind the group's back.
  CGUIButtonView* button = dynamic_cast<CGUIButtonView*>(list_.GetOrCreate(3)->GetButtonView());
  ASSERT_NE(button, nullptr);
  // The text marks this particular view. Together with the pointer comparison further down it
  // shows that the button was neither replaced nor rebuilt.
  button->model().SetText("kept");
  // No RemoveMember call was made for 3, so the group's list may still name a component that is
  // now a button. Checking 1 and then removing all members must both pass over it without asking
  // for its check box view.
  Box(1)->SetChecked(true);
  EXPECT_TRUE(group->AnyMemberChecked());
  group->RemoveAllMembers();
  EXPECT_TRUE(group->model().GetMembers().empty());
  EXPECT_TRUE(Box(1)->GetCheckObservers().empty());
  EXPECT_EQ(list_.GetOrCreate(3)->view(), button) << "never turned back into a check box";
  EXPECT_EQ(button->model().text, "kept");
  // The same through the destruction of the group's view.
  CGUIRadioButtonBoxView* again = Group(kGroup + 1);
  // RemoveAllMembers released box 1 above, so the single observer found next belongs to the second
  // group.
  again->AddMember(1);
  ASSERT_EQ(Box(1)->GetCheckObservers().size(), 1u);
  // The order matters: the member loses its check box first, then the group's view goes away. The
  // group's cleanup thus meets a member with no check box to unlink, and must leave it a button.
  list_.GetOrCreate(1)->GetButtonView();
  list_.GetOrCreate(kGroup + 1)->GetButtonView();  // replaces and destroys the group view
  EXPECT_EQ(list_.GetOrCreate(1)->view()->GetViewKind(), partsengine::kViewButton);
}

// The record holds only member numbers; the observer links have to be made again once the whole
// list has been read.
TEST_F(RadioBoxViewTest, ListRecordRelinksTheMembersAfterTheLoad) {
  CGUIRadioButtonBoxView* group = Group();
  for (int32_t n : {1, 2}) {
    Box(n);
    group->AddMember(n);
  }
  std::string dump;
  group->DumpText("  ", dump, [](int32_t n) { return "box" + std::to_string(n); });
  EXPECT_EQ(dump, "  " + std::string(ENGINE_TEXT("チェックボックスリスト")) +
                      " = [\"box1\", \"box2\", ]\r\n");

  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(list_.SaveAll(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  // A second list with the same factory takes the image, so what is found in it came from the
  // record and not from the components above.
  CGUIComponentList copy{nullptr, &factory_};
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(copy.Load(11, reader));
  auto* loaded = dynamic_cast<CGUIRadioButtonBoxView*>(copy.Get(kGroup)->view());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->model().GetMembers(), (std::vector<int32_t>{1, 2}));
  // The group loads before or after its members; either way they are linked now.
  auto* one = dynamic_cast<CGUICheckBoxView*>(copy.Get(1)->view());
  auto* two = dynamic_cast<CGUICheckBoxView*>(copy.Get(2)->view());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // One observer, neither none nor two: the re-link must not add to a link made while the group
  // itself was loading.
  EXPECT_EQ(one->GetCheckObservers().size(), 1u);
  // Checking both in turn proves that the links work. Without them both boxes would stay checked.
  one->SetChecked(true);
  two->SetChecked(true);
  EXPECT_FALSE(one->IsChecked());
  EXPECT_TRUE(two->IsChecked());
}

TEST_F(RadioBoxViewTest, KeepRelationsEmptiesTheLoadedListAndACutRecordFails) {
  CGUIRadioButtonBoxView* group = Group();
  Box(1);
  group->AddMember(1);
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(group->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  // Count 1, then member 1, four bytes each. A cut at 6 bytes therefore leaves the count whole and
  // splits the member.
  ASSERT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
  struct Case {
    const char* what;
    size_t size;
    bool keep;
    bool ok;
    std::vector<int32_t> members;
  };
  // With keep set the record is still read and reported as good, but the list ends empty. That row
  // runs on the component the first row filled with {1}, so the empty result shows the old member
  // was dropped too.
  const Case cases[] = {
      {"whole", 8, false, true, {1}},
      {"whole, relations kept elsewhere", 8, true, true, {}},
      {"cut in the member", 6, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGUIRadioButtonBoxView* target = Group(kGroup + 1);
    fileimage::CFileImageAnalyser reader(bytes.data(), c.size);
    EXPECT_EQ(target->Load(reader, c.keep), c.ok);
    EXPECT_EQ(target->model().GetMembers(), c.members);
    // The model must go on reporting to its view after a load, including one that failed or
    // emptied the list.
    EXPECT_EQ(target->model().GetListener(), target);
  }
}

}  // namespace
