// The GUI component: view kinds and sprite types, origin offsets, links, the component record,
// the list record and the debugger dump.
#include "parts/gui/gui_component.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/core/ll_parts.h"
#include "parts/core/sprite.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUIPartsView;
using partsengine::CLLPartsFactory;

// Save takes no version, so round trips hold only while its layout is the one Load reads for this
// number.
constexpr int32_t kRecordVersion = 11;

// A failed Save is reported with EXPECT, since the fatal ASSERT form cannot be used in a function
// that returns a value; the test then goes on with whatever bytes were written.
std::vector<uint8_t> RecordOf(CGUIComponent* c) {
  fileimage::CFileImageMaker maker;
  EXPECT_TRUE(c->Save(maker));
  return maker.GetBytes();
}

// Returns just Load's verdict: bytes left over after the record are not noticed here. A true keep
// makes the part hold on to its own parent number, as LoadKeepsRelationsOnlyWhenAsked shows.
bool LoadRecord(CGUIComponent* c, const std::vector<uint8_t>& bytes, bool keep) {
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  return c->Load(kRecordVersion, reader, keep);
}

// Reads through the current view, so the view must not be null; a state outside 0 to 3 is fine and
// gives 0 on a part view.
int32_t SpriteTypeOf(CGUIComponent* c, int32_t state) {
  return c->view()->GetComponentType(state);
}

// A new fixture is built for each test, so part numbers can start at 1 again. The list holds a
// pointer to the factory: factory_ must stay declared before list_, so that it is built first and
// destroyed last.
class GUIComponentTest : public ::testing::Test {
 protected:
  // The first call for a number makes the part and later calls return the same one, so tests also
  // use this as a lookup. The list owns the part; the pointer is borrowed.
  CGUIComponent* Make(int32_t number) { return list_.GetOrCreate(number); }

  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

TEST_F(GUIComponentTest, NewComponentShowsAPartViewOfCGSprites) {
  CGUIComponent* c = Make(1);
  ASSERT_NE(c->view(), nullptr);
  EXPECT_EQ(c->view()->GetViewKind(), 10);
  // Type 11 is the default sprite of the four states. The neighbours on both sides, 4 and -1, must
  // answer 0 instead of reading outside the states.
  for (int32_t state = 0; state <= 3; ++state) EXPECT_EQ(SpriteTypeOf(c, state), 11);
  EXPECT_EQ(SpriteTypeOf(c, 4), 0);
  EXPECT_EQ(SpriteTypeOf(c, -1), 0);
  EXPECT_EQ(c->view()->GetWidth(1), 0);
  EXPECT_EQ(c->view()->GetHeight(1), 0);
  EXPECT_EQ(c->GetPartsView(), c->view()) << "the typed getter keeps a view of its kind";
}

// Every type from -1 to 25 on every state from 0 to 4, each on a fresh part.
TEST_F(GUIComponentTest, SetPartsTypeGivesTheKindAndSpriteOfEachType) {
  int32_t number = 1;
  for (int32_t type = -1; type <= 25; ++type) {
    for (int32_t state = 0; state <= 4; ++state) {
      SCOPED_TRACE(testing::Message() << "type " << type << " state " << state);
      CGUIComponent* c = Make(number++);
      partsengine::CGUIView* before = c->view();
      // Types share one number range: 0 to 9 ask for a control view, 10 for the part view itself,
      // and 11 upward for a sprite in a part view. Only the first group can change the kind of
      // view.
      const bool controlKind = type >= 0 && type < 10;
      const bool builtControl = controlKind && partsengine::IsViewKindBuilt(type);
      // The state plays no part in acceptance: type 13 on state 4 returns true although there is
      // no such slot, and the checks below then expect all four slots to be untouched.
      const bool accepted = c->SetPartsType(type, state);
      // A control kind without a view is refused like a bad type.
      EXPECT_EQ(accepted, type >= 10 || builtControl);
      ASSERT_NE(c->view(), nullptr);
      // A control view reports its own kind for each of the four states, whichever state was
      // passed, so the per-slot rules for part views do not apply.
      if (builtControl) {
        EXPECT_EQ(c->view()->GetViewKind(), type);
        for (int32_t s = 0; s <= 3; ++s) EXPECT_EQ(SpriteTypeOf(c, s), type) << "slot " << s;
        continue;
      }
      EXPECT_EQ(c->view(), before) << "a part view stays a part view";
      EXPECT_EQ(c->view()->GetViewKind(), 10);
      for (int32_t s = 0; s <= 3; ++s) {
        // For type 13 on state 2, slots 0, 1 and 3 stay 11 and slot 2 becomes 13 if that sprite
        // kind is built. Types -1 and 10, and 23 to 25, leave 11 everywhere.
        int32_t expected = 11;
        if (s == state && type >= 11 && type <= 22) {
          expected = partsengine::IsSpriteKindBuilt(uint32_t(type)) ? type : 11;
        }
        EXPECT_EQ(SpriteTypeOf(c, s), expected) << "slot " << s;
      }
    }
  }
}

TEST_F(GUIComponentTest, SetPartsTypeKeepsAMatchingSpriteAndEmptiesForHighTypes) {
  CGUIComponent* c = Make(1);
  ASSERT_TRUE(c->SetPartsType(13, 2));
  CGUIPartsView* view = c->GetPartsView();
  partsengine::CSprite* text = view->GetParts()->GetSprite(2);
  // Fatal on purpose: the pointer checks that follow mean something only if state 2 really holds a
  // type 13 sprite.
  ASSERT_EQ(text->GetType(), 13u);
  EXPECT_TRUE(c->SetPartsType(13, 2));
  EXPECT_EQ(view->GetParts()->GetSprite(2), text) << "the same sprite stays";
  // Type 10 names the view kind and no sprite, so on a part that already has a part view it
  // succeeds without touching state 2.
  EXPECT_TRUE(c->SetPartsType(10, 2));
  EXPECT_EQ(view->GetParts()->GetSprite(2), text);
  // 25 lies above the last sprite type, 22. It is accepted, but the state falls back to a type 11
  // sprite with no CG name, while the view object stays.
  EXPECT_TRUE(c->SetPartsType(25, 2));
  EXPECT_EQ(SpriteTypeOf(c, 2), 11);
  EXPECT_NE(view->GetParts()->GetSprite(2), text);
  EXPECT_EQ(view->GetCGName(2), "");
  EXPECT_EQ(c->view(), view);
}

// The settings mark of a part view is its low-level part's changed flag; a control view keeps
// none and the mark leaves it alone.
TEST_F(GUIComponentTest, SettingsChangedMarksAPartViewOnly) {
  CGUIComponent* c = Make(1);
  CGUIPartsView* view = c->GetPartsView();
  // Cleared first so that the flag seen after the mark can only come from the mark.
  view->ClearChanged();
  ASSERT_FALSE(view->GetParts()->IsChanged());
  c->MarkSettingsChanged();
  EXPECT_TRUE(view->GetParts()->IsChanged());
  view->ClearChanged();
  EXPECT_FALSE(view->GetParts()->IsChanged());

  for (int32_t kind = 0; kind < 10; ++kind) {
    if (!partsengine::IsViewKindBuilt(kind)) continue;
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    // Numbers from 10 up keep each control on a part of its own, apart from part 1 above.
    CGUIComponent* control = Make(10 + kind);
    ASSERT_TRUE(control->SetPartsType(kind, 1));
    control->MarkSettingsChanged();
    EXPECT_EQ(control->view()->GetViewKind(), kind) << "the mark converts no view";
  }
}

// Modes 1 to 9 form a 3 by 3 grid: (mode - 1) % 3 picks the column and (mode - 1) / 3 the row, for
// an offset of zero, minus half or minus the full size. Mode 6 at 7x5 is column 2, row 1, giving
// -7 and -2. Other modes give zero.
TEST_F(GUIComponentTest, OriginOffsetOfEachMode) {
  struct Case {
    int32_t mode, width, height, x, y;
  };
  // Halves round toward zero, so 7 gives -3 and -7 gives 3. Negating INT32_MIN does not fit in 32
  // bits, and the expected result is INT32_MAX.
  const Case cases[] = {
      {1, 7, 5, 0, 0},   {2, 7, 5, -3, 0},
      {3, 7, 5, -7, 0},  {4, 7, 5, 0, -2},
      {5, 7, 5, -3, -2}, {6, 7, 5, -7, -2},
      {7, 7, 5, 0, -5},  {8, 7, 5, -3, -5},
      {9, 7, 5, -7, -5}, {0, 7, 5, 0, 0},
      {10, 7, 5, 0, 0},  {-1, 7, 5, 0, 0},
      {5, -7, -5, 3, 2}, {9, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.width << "x" << c.height);
    // Starting from 1 shows that modes with a zero offset write the zero instead of leaving the
    // outputs alone.
    int32_t x = 1, y = 1;
    CGUIComponent::OriginOffset(c.mode, c.width, c.height, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(GUIComponentTest, ZTotalsFollowTheParents) {
  CGUIComponent* root = Make(1);
  root->model().posZ = 100;
  CGUIComponent* mid = Make(2);
  mid->model().posZ = 20;
  mid->model().parentNumber = 1;
  root->model().children = {2};
  CGUIComponent* leaf = Make(3);
  leaf->model().posZ = -5;
  leaf->model().parentNumber = 2;
  // Part 77 is never made: a child number without a part must be skipped by the walk down.
  mid->model().children = {3, 77};
  // The part's own value plus those of its ancestors: -5 + 20 + 100 = 115.
  EXPECT_EQ(leaf->GetTotalZ(), 115);
  // The largest total in the subtree, not the deepest one: root has 100, mid 120 and leaf 115.
  EXPECT_EQ(root->GetMaxSubtreeZ(), 120);
  int32_t total = 0;
  // The answer is the total of the part asked for, not of the part asked: number 2 has 20 + 100 =
  // 120, without leaf's -5.
  EXPECT_TRUE(leaf->FindTotalZ(2, total));
  EXPECT_EQ(total, 120);
  EXPECT_FALSE(leaf->FindTotalZ(77, total));
  // A loop of parent numbers from a save ends the walk.
  root->model().parentNumber = 3;
  (void)leaf->GetTotalZ();
  root->model().posZ = INT32_MAX;
  mid->model().posZ = INT32_MAX;
  // Removes the loop made above, leaving root as mid's single ancestor. The sum of two INT32_MAX
  // values must then stop at INT32_MAX instead of wrapping to a negative depth.
  root->model().parentNumber = 0;
  EXPECT_EQ(mid->GetTotalZ(), INT32_MAX);
}

// Child lists from a save may loop and repeat: every walk down reaches each part once.
TEST_F(GUIComponentTest, LoopsInChildListsVisitEachPartOnce) {
  CGUIComponent* a = Make(1);
  CGUIComponent* b = Make(2);
  Make(3);
  // Both lists hold a duplicate, the part itself and a link back to the other part, so a walk
  // without a record of visited parts would repeat numbers or not end.
  a->model().children = {2, 2, 1, 3};
  b->model().children = {1, 1, 3, 2};
  std::vector<int32_t> numbers;
  a->CollectDescendantNumbers(numbers);
  // The starting part is left out even though it is reachable again through its own list and
  // through b.
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3}));
  numbers.clear();
  b->CollectDescendantNumbers(numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(a->GetMaxSubtreeZ(), 0);
  // The frame update walks the same looping lists; here it is enough that it returns.
  a->UpdateTree(16, false, partsengine::CPartsProjection(640, 480));
  std::vector<partsengine::CZSortData*> keys;
  a->CollectZSortData(keys);
  // Two keys match the two descendants, 2 and 3, even though 2 is listed twice.
  EXPECT_EQ(keys.size(), 2u);
}

// Part 2 exists but has a part view, and 99 does not exist. Both must act as if no link were set:
// position unchanged, alpha factor 1, and a check box link that counts as on.
TEST_F(GUIComponentTest, LinksToMissingOrOtherKindsChangeNothing) {
  CGUIComponent* c = Make(1);
  Make(2);
  c->model().posX = 40;
  c->SetScrollXLink(2);
  c->SetScrollYLink(99);
  EXPECT_EQ(c->GetEffectiveX(), 40.0f);
  EXPECT_EQ(c->GetScrollAlphaFactor(2), 1.0f);
  EXPECT_EQ(c->GetScrollAlphaFactor(99), 1.0f);
  c->SetCheckBoxLink(2);
  EXPECT_TRUE(c->IsCheckBoxLinkOn());

  // The cursor link level: 1 without a linked part, falls by elapsed / 100 while the cursor is
  // off the linked part.
  c->SetOnCursorShowLink(99);
  EXPECT_EQ(c->model().cursorLinkLevel, 0.0f);
  c->UpdateCursorLinkLevel(10, false);
  // A link to a missing part must not hide this one, so a single update brings the level to 1
  // whatever the elapsed time.
  EXPECT_EQ(c->model().cursorLinkLevel, 1.0f);
  c->SetOnCursorShowLink(2);
  // Set by hand so the fall starts from a known level: 50 / 100 is taken off, leaving 0.5.
  c->model().cursorLinkLevel = 1.0f;
  c->UpdateCursorLinkLevel(50, false);
  EXPECT_FLOAT_EQ(c->model().cursorLinkLevel, 0.5f);
  // The true flag triples the elapsed time: 10 * 3 / 100 = 0.3 comes off 0.5, leaving 0.2.
  c->UpdateCursorLinkLevel(10, true);  // skip rate 3
  EXPECT_FLOAT_EQ(c->model().cursorLinkLevel, 0.2f);
  // A full 1.0 would come off 0.2; the level stops at 0 instead of going negative.
  c->UpdateCursorLinkLevel(100, false);
  EXPECT_EQ(c->model().cursorLinkLevel, 0.0f);
}

TEST_F(GUIComponentTest, ClipperCountsStayAtZero) {
  CGUIComponent* c = Make(3);
  CGUIComponent* clipper = Make(7);
  c->SetAlphaClipper(7);
  // The manager counts the users of each clipper number. Every part that sets one has to give its
  // count back, by setting another value or by being removed.
  EXPECT_EQ(list_.GetClipperManager().entries().at(7), 1);
  c->SetAlphaClipper(0);
  // The entry remains with a count of 0 after its last user leaves; at() would throw if it had
  // been erased.
  EXPECT_EQ(list_.GetClipperManager().entries().at(7), 0);
  // Part 7 still answers as a clipper with its count at 0, while part 3, which merely used one,
  // does not.
  EXPECT_TRUE(clipper->IsClipperInTree());
  EXPECT_FALSE(c->IsClipperInTree());
  // A parent finds the clipper among its descendants.
  Make(1)->model().children = {7};
  EXPECT_TRUE(list_.Get(1)->IsClipperInTree());
  c->SetAlphaClipper(7);
  // Part 3 is removed while it still clips with 7, so the removal itself has to release the count.
  list_.RemovePartsList({3});
  EXPECT_EQ(list_.GetClipperManager().entries().at(7), 0) << "removal gives the count back";
}

// A part that clips its ancestor inherits itself as clipper with the ancestor's projection; after
// a frame, once the list lets go of every part, the clipper is freed all the same (the test's own
// reference is the last), whether it is a child, a grandchild or a control whose inner parts
// inherit it too.
TEST_F(GUIComponentTest, APartThatClipsItsAncestorIsFreedWithTheScene) {
  const struct {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> links;  // parent, child
    int32_t clipper;
    int32_t clipperKind;
  } cases[] = {
      {"child", {{1, 2}}, 2, partsengine::kViewParts},
      {"grandchild", {{1, 2}, {2, 3}}, 3, partsengine::kViewParts},
      {"child button", {{1, 2}}, 2, partsengine::kViewButton},
      {"child check box", {{1, 2}}, 2, partsengine::kViewCheckBox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [parent, child] : c.links) {
      // The link goes into both the part's tree node and the model's child list, so the two
      // describe the same scene.
      ASSERT_TRUE(Make(parent)->tree().AddChild(child));
      Make(parent)->model().children.push_back(child);
    }
    CGUIComponent* clipper = Make(c.clipper);
    ASSERT_TRUE(clipper->SetPartsType(c.clipperKind, 1));
    // This closes the circle: part 1 is clipped by its own descendant, which in turn inherits from
    // part 1 during the update below.
    Make(1)->SetAlphaClipper(c.clipper);
    Make(1)->UpdateTree(16, false, partsengine::CPartsProjection(640, 480));
    // Held here alone once the list is cleared.
    const auto held = common::RetainRef(clipper);
    list_.Clear();
    // A count above 1 would mean that the part is still held through its own inherited clipper.
    // Clearing also lets the next case reuse numbers 1 to 3.
    EXPECT_EQ(held->RefCount(), 1);
  }
}

TEST_F(GUIComponentTest, RecordRoundTripsForEachSpriteKind) {
  int32_t number = 1;
  for (uint32_t type = 11; type <= 22; ++type) {
    if (!partsengine::IsSpriteKindBuilt(type)) continue;
    SCOPED_TRACE(type);
    CGUIComponent* c = Make(number++);
    // State 2 is used because a sprite type lost or stored under another state would then show as
    // the default 11.
    ASSERT_TRUE(c->SetPartsType(int32_t(type), 2));
    c->model().posX = 12.5f;
    const std::vector<uint8_t> first = RecordOf(c);
    CGUIComponent* copy = Make(number++);
    ASSERT_TRUE(LoadRecord(copy, first, false));
    EXPECT_EQ(SpriteTypeOf(copy, 2), int32_t(type));
    EXPECT_EQ(copy->model().posX, 12.5f);
    // Saving the copy again compares the whole record, including fields that have no check of
    // their own here.
    EXPECT_EQ(RecordOf(copy), first);
  }
}

TEST_F(GUIComponentTest, RecordIsTheModelThenViewKindThenThePart) {
  // The expected model bytes come from a separate helper, not from Save, so a change of layout
  // cannot pass by altering both sides alike.
  const std::vector<uint8_t> model = guitest::HandRecord(kRecordVersion, false);
  const std::vector<uint8_t> record = RecordOf(Make(1));
  ASSERT_GT(record.size(), model.size() + 9);
  EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + long(model.size())), model);
  const uint8_t* tail = record.data() + model.size();
  // View kind 10, the part's fallback flag (1), its state count (4), then state 0's type (11).
  const uint8_t expected[] = {10, 0, 0, 0, 1, 4, 0, 0, 0, 11, 0, 0, 0};
  // Thirteen bytes are compared: a four-byte kind, a one-byte flag, a four-byte count and a
  // four-byte type, with the integers low byte first.
  EXPECT_EQ(std::memcmp(tail, expected, sizeof expected), 0);
}

TEST_F(GUIComponentTest, LoadKeepsRelationsOnlyWhenAsked) {
  CGUIComponent* source = Make(1);
  source->model().parentNumber = 9;
  source->model().children = {3, 4};
  const std::vector<uint8_t> record = RecordOf(source);

  CGUIComponent* kept = Make(5);
  kept->model().parentNumber = 2;
  kept->model().children = {8};
  ASSERT_TRUE(LoadRecord(kept, record, true));
  // With keep, the parent stays 2 and the record's 9 is dropped. The child list ends up empty:
  // neither the old 8 nor the record's 3 and 4 survive.
  EXPECT_EQ(kept->model().parentNumber, 2);
  EXPECT_EQ(kept->model().children, std::vector<int32_t>{});

  CGUIComponent* plain = Make(6);
  ASSERT_TRUE(LoadRecord(plain, record, false));
  EXPECT_EQ(plain->model().parentNumber, 9);
  EXPECT_EQ(plain->model().children, (std::vector<int32_t>{3, 4}));
}

TEST_F(GUIComponentTest, BadRecordsFailAndLeaveAFreshPartView) {
  CGUIComponent* source = Make(1);
  ASSERT_TRUE(source->SetPartsType(13, 1));
  const std::vector<uint8_t> good = RecordOf(source);
  // The model comes first in the record, so its length is the offset of the four-byte view kind
  // that the cases overwrite.
  const size_t kindAt = guitest::HandRecord(kRecordVersion, false).size();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t builtKind = -1;  // a control kind with a view reads its own record instead
  };
  std::vector<Case> cases;
  for (uint8_t kind : {11, 0, 2, 9, 0xFF}) {
    std::vector<uint8_t> bytes = good;
    bytes[kindAt] = kind;
    // Filling all four bytes makes the kind read as -1; with the low byte alone it would be 255.
    if (kind == 0xFF) bytes[kindAt + 1] = bytes[kindAt + 2] = bytes[kindAt + 3] = 0xFF;
    // A button and a scroll bar read their own records from the part's bytes; a radio box reads
    // a member count from them that runs past the end, so it fails like an unbuilt kind.
    const bool built = (kind == 0 || kind == 2) && partsengine::IsViewKindBuilt(kind);
    cases.push_back({"view kind", bytes, built ? int32_t(kind) : -1});
  }
  // Two bytes past the offset cuts the four-byte kind in half, so the model loads in full before
  // the failure.
  cases.push_back({"ends before the kind", {good.begin(), good.begin() + long(kindAt) + 2}});
  cases.push_back({"ends in the part", {good.begin(), good.end() - 3}});
  cases.push_back({"empty", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " " << c.builtKind);
    // The same part is used for every case, so each load also starts from what the previous one
    // left, such as a control view. Asking for type 14 first moves it off the default, so that a
    // failed load has something to reset.
    CGUIComponent* target = Make(2);
    ASSERT_TRUE(target->SetPartsType(14, 1));
    if (c.builtKind >= 0) {
      // The part's bytes are long enough for the control's record: it loads as that control.
      EXPECT_TRUE(LoadRecord(target, c.bytes, false));
      ASSERT_NE(target->view(), nullptr);
      EXPECT_EQ(target->view()->GetViewKind(), c.builtKind);
      continue;
    }
    EXPECT_FALSE(LoadRecord(target, c.bytes, false));
    ASSERT_NE(target->view(), nullptr);
    EXPECT_EQ(target->view()->GetViewKind(), 10);
    EXPECT_EQ(SpriteTypeOf(target, 1), 11) << "a fresh part view";
  }
}

TEST_F(GUIComponentTest, ListRecordRoundTripsAndChecksItsCount) {
  Make(3)->SetPartsType(16, 1);
  // Numbers far apart, and a value changed in each part, check that the list saves sparse numbers
  // and ties each record to the right part.
  Make(20000)->model().partsValue = 4;
  Make(20001)->model().selectable = 0;
  Make(3)->SetAlphaClipper(20000);
  fileimage::CFileImageMaker all;
  ASSERT_TRUE(list_.SaveAll(all));

  CGUIComponentList other(nullptr, &factory_);
  fileimage::CFileImageAnalyser reader(all.GetBytes().data(), all.GetBytes().size());
  ASSERT_TRUE(other.Load(kRecordVersion, reader));
  // Load must use up exactly what SaveAll wrote, so that data placed after the list would be read
  // from the right position.
  EXPECT_EQ(reader.GetRemaining(), 0u);
  fileimage::CFileImageMaker again;
  ASSERT_TRUE(other.SaveAll(again));
  EXPECT_EQ(again.GetBytes(), all.GetBytes());
  EXPECT_EQ(other.Get(3)->view()->GetComponentType(1), 16);
  // The new list has its own manager, whose count for 20000 must match the one loaded user, part
  // 3.
  EXPECT_EQ(other.GetClipperManager().entries().at(20000), 1);

  // The filtered record writes flag 0 alone for a part that is not selectable.
  fileimage::CFileImageMaker filtered;
  ASSERT_TRUE(list_.SaveFiltered(filtered));
  // What drops out for part 20001 is its whole record plus four more bytes; the other two parts
  // are written as before.
  EXPECT_EQ(filtered.GetBytes().size(), all.GetBytes().size() - (RecordOf(Make(20001)).size() + 4));

  // A count larger than the bytes left could hold fails before anything is made.
  testsupport::LeBytes hostile;
  hostile.I32(0).I32(1000000).I32(0);
  CGUIComponentList third(nullptr, &factory_);
  fileimage::CFileImageAnalyser bad(hostile.bytes.data(), hostile.bytes.size());
  EXPECT_FALSE(third.Load(kRecordVersion, bad));
  // Twelve bytes cannot hold a million parts, and the check has to come before allocation: no
  // block may exist after the failure.
  EXPECT_EQ(third.BlockCount(), 0u);
}

TEST_F(GUIComponentTest, DumpIsTheModelThenTheViewKindThenThePart) {
  CGUIComponent* c = Make(1);
  const partsengine::NumberToName names = [](int32_t n) { return "p" + std::to_string(n); };
  std::string out;
  ASSERT_TRUE(c->DumpText("\t", out, names));
  std::string expected;
  // The expected text is built from the model's and the part's own dumps, so this test checks the
  // order, the prefixes and the lines in between, not the wording of either dump.
  ASSERT_TRUE(c->model().DumpText("\t", expected, names));
  // The label is written as raw bytes, which keeps the comparison independent of the encoding of
  // this source.
  expected += "\t\xB7\x4E\xEE\x90\x84\x65\xC7\xE9\x88\xF3\r\n";
  expected += "\t*\t\xA5\xD1\xA9\x60\xA5\xC4\xA5\xBF\xA5\xA4\xA5\xD7 = 10\r\n";
  // The part is dumped one level deeper, with the prefix extended by a star and a tab, and is
  // appended to the same string.
  ASSERT_TRUE(c->GetPartsView()->GetParts()->DumpText("\t*\t", expected));
  EXPECT_EQ(out, expected);
  std::string none;
  // An empty name function makes the dump return false.
  EXPECT_FALSE(c->DumpText("", none, partsengine::NumberToName()));
}

// A part defined in a tree: the model's keys, then the kind in "種類別情報" and the part's states.
TEST_F(GUIComponentTest, LoadFromTreeReadsTheKindAndThePart) {
  using testsupport::Entry;
  using testsupport::ExValue;
  // Literals here are UTF-8, while the tree's keys must be in the engine's text encoding to be
  // found.
  auto t = [](const char* utf8) { return common::TextFromUtf8(utf8); };
  // The same key appears at two levels: in the outer group it holds the view kind, and inside the
  // state group the sprite type. The value 77 goes to the model's alpha and shows that the model's
  // keys were read.
  auto part = [&](ExValue kind, int32_t normalType) {
    testsupport::ExNode root;
    root.Add(Entry(t("アルファ"), ExValue::Int(77)));
    root.Add(testsupport::Group(
        t("種類別情報"),
        {Entry(t("パーツタイプ"), kind),
         testsupport::Group(t("通常状態"), {Entry(t("パーツタイプ"), ExValue::Int(normalType))})}));
    return ExValue::Tree(root);
  };
  const std::vector<uint8_t> image =
      testsupport::MakeExImage({{"Text", part(ExValue::Int(10), 13)},
                                {"Eleven", part(ExValue::Int(11), 13)},
                                {"Button", part(ExValue::Int(0), 13)},
                                {"Scroll", part(ExValue::Int(2), 13)}});
  // AdoptRef takes over the reference that the create function returns, so the reader is released
  // at the end of the test.
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  // Resolves every name to 0, as no case depends on a name; what matters is whether a function is
  // passed at all.
  const partsengine::NameToNumber names = [](const std::string&) { return 0; };
  struct Case {
    const char* tree;
    bool named;
    bool loads;
    int32_t controlKind = -1;  // the control view a built kind becomes
  };
  // The same tree loads with a name function and fails without one. Kind 11 fails because it is a
  // sprite type and not a view kind. The control cases load only where their view is built, and
  // otherwise must end like the other failures.
  const Case cases[] = {{"Text", true, true},
                        {"Text", false, false},
                        {"Eleven", true, false},
                        {"Button", true, partsengine::IsViewKindBuilt(0), 0},
                        {"Scroll", true, partsengine::IsViewKindBuilt(2), 2}};
  int32_t number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tree << " named " << c.named);
    CGUIComponent* target = Make(number++);
    // Moves the part off its defaults, so a failed load has to bring back a fresh part view with
    // type 11.
    ASSERT_TRUE(target->SetPartsType(14, 1));
    EXPECT_EQ(target->LoadFromTree(1, reader->GetTreeReader(c.tree),
                                   c.named ? names : partsengine::NameToNumber()),
              c.loads);
    ASSERT_NE(target->view(), nullptr);
    if (c.loads && c.controlKind >= 0) {
      // A built control kind becomes that control's view.
      EXPECT_EQ(target->view()->GetViewKind(), c.controlKind);
      EXPECT_EQ(target->model().alpha, 77);
      continue;
    }
    EXPECT_EQ(target->view()->GetViewKind(), 10);
    // The type given for the normal state lands in state 1: 13 after a load, and the default 11
    // after a failure.
    EXPECT_EQ(SpriteTypeOf(target, 1), c.loads ? 13 : 11);
    if (c.loads) {
      EXPECT_EQ(target->model().alpha, 77);
    }
  }
}

}  // namespace
