// The layout box: stacked and free placement with their content sizes, the effective alignment,
// its record (laid down by hand), definition tree and dump.
#include "parts/gui/gui_layout_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/core/projection.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"

namespace {

using partsengine::CGUIComponent;
using partsengine::CGUIComponentList;
using partsengine::CGUILayoutBoxModel;
using partsengine::CGUILayoutBoxView;
using partsengine::CLLPartsFactory;
using partsengine::CPartsProjection;

// Builds small trees of components, lets a layout box arrange them and checks positions, origin
// modes, offsets and content sizes against figures worked out by hand. Children are sized through
// their own padding, and Update on the parent box writes the placement into the child models, so
// positions are checked after Run. The record, dump and setter tests mostly work on a bare model.
// They compare with bytes and text spelled out in the test, so a change of format shows even if
// saving and loading still agree.
constexpr int32_t kBox = 100;

struct Size {
  int32_t w, h;
};
struct Point {
  float x, y;
};

class LayoutBoxTest : public ::testing::Test {
 protected:
  CGUILayoutBoxView* BoxOf(int32_t number) {
    auto* view = dynamic_cast<CGUILayoutBoxView*>(list_.GetOrCreate(number)->GetLayoutBoxView());
    EXPECT_NE(view, nullptr);
    return view;
  }
  // A child of a known size: an empty vertical layout box is as large as its padding.
  CGUIComponent* AddChild(int32_t number, Size size, int32_t box = kBox) {
    // SetPadding takes top, bottom, left, right. A size of {10, 20} becomes top 20 and left 10, so
    // the empty box measures 10 by 20.
    BoxOf(number)->model().SetPadding(size.h, 0, size.w, 0);
    CGUIComponent* child = list_.GetOrCreate(number);
    // The link is made on both sides: the box walks its children list, and the child names its
    // parent. The order of AddChild calls is the stacking order.
    list_.GetOrCreate(box)->model().children.push_back(number);
    child->model().parentNumber = box;
    return child;
  }
  void Run(CGUILayoutBoxView* box) {
    CPartsProjection projection;
    box->Update(0, false, projection);
  }

  // Declared before list_, which is given its address: members are destroyed in reverse order, so
  // the factory outlives the list.
  CLLPartsFactory factory_{nullptr, nullptr};
  CGUIComponentList list_{nullptr, &factory_};
};

// One box setup and the result expected from the three children. A position is that of the child's
// origin, content includes the box padding, and originMode is the alignment in effect, or -1 where
// the children are left alone.
struct StackCase {
  const char* name;
  int32_t type, alignment;
  bool wrap;
  float wrapSize;
  int32_t padding[4];
  int32_t firstMargins[4];  // top, bottom, left, right of the first child
  int32_t hidden;           // index of a hidden child, or -1
  std::vector<Point> positions;
  Size content;
  int32_t originMode;
};

TEST_F(LayoutBoxTest, StackedLayoutsPlaceTheChildrenAndReportTheirExtent) {
  const std::vector<Size> sizes = {{10, 20}, {15, 30}, {12, 40}};
  // With padding 1, 2, 3, 4 and first margins 2, 3, 4, 1 the first child sits at x 3 + 4 = 7 and y
  // 1 + 2 = 3, the second at y 3 + 20 + 3 = 26; the content is 3 + 15 + 4 = 22 wide. Wrapping
  // columns at 45 gives each child its own, since 20 + 30 and 30 + 40 both pass the limit.
  const StackCase cases[] = {
      {"vertical", 1, 1, false, 200, {}, {}, -1, {{0, 0}, {0, 20}, {0, 50}}, {15, 90}, 1},
      {"vertical centre falls back to 1",
       1,
       5,
       false,
       200,
       {},
       {},
       -1,
       {{0, 0}, {0, 20}, {0, 50}},
       {15, 90},
       1},
      {"vertical wrapped", 1, 1, true, 45, {}, {}, -1, {{0, 0}, {10, 0}, {25, 0}}, {37, 40}, 1},
      {"vertical from the bottom right",
       1,
       9,
       false,
       200,
       {0, 5, 0, 5},
       {},
       -1,
       {{15, 90}, {15, 70}, {15, 40}},
       {20, 95},
       9},
      {"vertical top centre",
       1,
       2,
       false,
       200,
       {3, 0, 4, 0},
       {},
       -1,
       {{9, 3}, {9, 23}, {9, 53}},
       {19, 93},
       2},
      {"vertical with margins and padding",
       1,
       1,
       false,
       200,
       {1, 2, 3, 4},
       {2, 3, 4, 1},
       -1,
       {{7, 3}, {3, 26}, {3, 56}},
       {22, 98},
       1},
      {"vertical hidden child takes no space",
       1,
       1,
       false,
       200,
       {},
       {},
       1,
       {{0, 0}, {0, 20}, {0, 20}},
       {12, 60},
       1},
      {"horizontal", 2, 1, false, 200, {}, {}, -1, {{0, 0}, {10, 0}, {25, 0}}, {37, 40}, 1},
      {"horizontal from the right",
       2,
       3,
       false,
       200,
       {},
       {},
       -1,
       {{37, 0}, {27, 0}, {12, 0}},
       {37, 40},
       3},
      {"horizontal wrapped", 2, 1, true, 20, {}, {}, -1, {{0, 0}, {0, 20}, {0, 50}}, {15, 90}, 1},
      {"horizontal bottom left",
       2,
       7,
       false,
       200,
       {0, 6, 0, 0},
       {},
       -1,
       {{0, 40}, {10, 40}, {25, 40}},
       {37, 46},
       7},
      {"unknown type places nothing",
       7,
       1,
       false,
       200,
       {},
       {},
       -1,
       {{-1, -1}, {-1, -1}, {-1, -1}},
       {0, 0},
       -1},
  };
  int32_t boxNumber = 0;
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxNumber += 1000;
    CGUILayoutBoxView* box = BoxOf(boxNumber);
    std::vector<CGUIComponent*> children;
    for (size_t i = 0; i < sizes.size(); ++i) {
      CGUIComponent* child = AddChild(boxNumber + int32_t(i) + 1, sizes[i], boxNumber);
      // Marker values: a layout that runs must overwrite them, and the unknown type must leave
      // them as they are.
      child->SetPosition(-1, -1);
      child->model().originMode = -1;
      // The hidden child still receives the running position, but nothing advances past it: the
      // third child lands on the same y 20.
      if (int32_t(i) == c.hidden) child->model().show = 0;
      children.push_back(child);
    }
    for (int k = 0; k < 4; ++k) children[0]->model().margin[k] = c.firstMargins[k];
    // A missing number and a number below 1 in the child list are skipped.
    std::vector<int32_t>& numbers = list_.GetOrCreate(boxNumber)->model().children;
    numbers.insert(numbers.begin() + 1, {77, 0});
    box->model().SetLayoutType(c.type);
    box->model().SetAlignment(c.alignment);
    box->model().SetWrap(c.wrap, c.wrapSize);
    box->model().SetPadding(c.padding[0], c.padding[1], c.padding[2], c.padding[3]);
    Run(box);
    for (size_t i = 0; i < children.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(children[i]->model().posX, c.positions[i].x);
      EXPECT_EQ(children[i]->model().posY, c.positions[i].y);
      EXPECT_EQ(children[i]->model().originMode, c.originMode);
      EXPECT_EQ(children[i]->layoutOffsetX(), 0.0f);
    }
    EXPECT_EQ(box->GetWidth(1), c.content.w);
    EXPECT_EQ(box->GetHeight(3), c.content.h);
    // Number 77 was looked up without being created, which a lookup through GetOrCreate would have
    // done.
    EXPECT_FALSE(list_.Exists(77));
  }
}

// A wrap size given as a rate of the screen: the height for columns, the width for rows.
TEST_F(LayoutBoxTest, WrapSizeAsRateUsesTheScreenAxisOfTheLayout) {
  // The projection screen size is global, so the old one is kept here and put back at the end;
  // otherwise later tests would see 30 by 90.
  int32_t oldWidth = 0, oldHeight = 0;
  partsengine::GetProjectionScreenSize(oldWidth, oldHeight);
  partsengine::SetProjectionScreenSize(30, 90);
  CGUILayoutBoxView* box = BoxOf(kBox);
  CGUIComponent* a = AddChild(1, {10, 20});
  CGUIComponent* b = AddChild(2, {15, 30});
  box->model().SetWrap(true, 0.5f);
  box->model().SetWrapSizeAsRate(true);
  Run(box);  // limit 45: 20 + 30 passes it
  EXPECT_EQ(b->model().posX, 10.0f);
  EXPECT_EQ(b->model().posY, 0.0f);
  EXPECT_EQ(box->GetHeight(1), 30);
  // This half shows which axis is used: half of the height would be 45, which holds 10 + 15, and
  // the row would not break.
  box->model().SetLayoutType(CGUILayoutBoxModel::kHorizontal);
  Run(box);  // limit 15: 10 + 15 passes it
  EXPECT_EQ(a->model().posX, 0.0f);
  EXPECT_EQ(b->model().posX, 0.0f);
  EXPECT_EQ(b->model().posY, 20.0f);
  EXPECT_EQ(box->GetWidth(1), 15);
  partsengine::SetProjectionScreenSize(oldWidth, oldHeight);
}

// Alignments count through a 3 by 3 grid, from 1 at the top left to 9 at the bottom right. In
// these rows a column accepts 2 but turns 4 and 6 into 1, a row of children accepts 4 but turns 5
// and 8 into 1, and with wrapping the corners 3 and 9 stay while 2, 6 and 8 fall back. Type 0
// takes the stored value as it is.
TEST_F(LayoutBoxTest, EffectiveAlignmentOfEachLayout) {
  struct Row {
    int32_t type;
    bool wrap;
    int32_t stored, effective;
  };
  const Row rows[] = {{1, false, 4, 1}, {1, false, 6, 1}, {1, false, 2, 2}, {1, true, 2, 1},
                      {1, true, 8, 1},  {1, true, 9, 9},  {2, false, 8, 1}, {2, false, 4, 4},
                      {2, true, 6, 1},  {2, true, 3, 3},  {0, true, 5, 5},  {2, false, 5, 1}};
  CGUILayoutBoxView* box = BoxOf(kBox);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.type << " " << r.wrap << " " << r.stored);
    box->model().SetLayoutType(r.type);
    box->model().SetWrap(r.wrap, 200);
    box->model().SetAlignment(r.stored);
    EXPECT_EQ(box->GetEffectiveAlignment(), r.effective);
    // The fallback is worked out on reading and not written back, so the stored alignment can
    // count again once the layout type changes.
    EXPECT_EQ(box->model().alignment, r.stored);
  }
}

// The content reaches to the far right and bottom edges of the shown children, here 100 by 60, and
// the box's centre origin takes half of each off: offsets -50 and -30.
TEST_F(LayoutBoxTest, FreeLayoutShiftsEveryChildByTheBoxOrigin) {
  CGUILayoutBoxView* box = BoxOf(kBox);
  box->model().SetLayoutType(CGUILayoutBoxModel::kFree);
  list_.GetOrCreate(kBox)->model().originMode = 5;
  CGUIComponent* a = AddChild(1, {40, 20});
  a->SetPosition(60, 10);  // right edge 100
  CGUIComponent* b = AddChild(2, {20, 20});
  b->SetPosition(30, 50);
  b->model().originMode = 5;  // bottom edge 50 - 10 + 20 = 60
  CGUIComponent* hidden = AddChild(3, {500, 500});
  hidden->model().show = 0;
  Run(box);
  EXPECT_EQ(box->GetWidth(1), 100);
  EXPECT_EQ(box->GetHeight(1), 60);
  for (CGUIComponent* c : {a, b, hidden}) {
    EXPECT_EQ(c->layoutOffsetX(), -50.0f);
    EXPECT_EQ(c->layoutOffsetY(), -30.0f);
  }
  EXPECT_EQ(a->model().posX, 60.0f);  // positions stay
  EXPECT_EQ(b->model().originMode, 5);

  // With no counting child the size is 0, not the lowest integer.
  a->model().show = 0;
  b->model().show = 0;
  // Read without an update in between, so the size is worked out from the current show flags and
  // not from the last layout.
  EXPECT_EQ(box->GetWidth(1), 0);
  EXPECT_EQ(box->GetHeight(1), 0);
  Run(box);
  EXPECT_EQ(a->layoutOffsetX(), 0.0f);
  // A later stacking layout leaves the offsets the free layout gave.
  a->model().show = 1;
  // The last update left an offset of 0, so a free update with a shown again is needed to have -50
  // back before the layout type changes.
  Run(box);
  box->model().SetLayoutType(CGUILayoutBoxModel::kVertical);
  Run(box);
  EXPECT_EQ(a->layoutOffsetX(), -50.0f);
  // a is the only shown child, so the content is 40 by 20 and half of each is taken off the
  // position.
  EXPECT_EQ(a->model().posX, -20.0f);  // centred by the box's origin mode 5
  EXPECT_EQ(a->model().posY, -10.0f);
}

// A hidden projection stops the placement but not the one-time first update: two hidden updates
// give one event.
TEST_F(LayoutBoxTest, HiddenBoxPlacesNothingButStillSendsItsFirstUpdate) {
  struct Counter : partsengine::CEventObserverBase {
    void OnFirstUpdate(IEventSender*) override { ++firstUpdates; }
    void OnClick(IEventSender*, int32_t, int32_t, int32_t) override { ++clicks; }
    int firstUpdates = 0, clicks = 0;
  } counter;
  CGUILayoutBoxView* box = BoxOf(kBox);
  box->AddObserver(&counter);
  CGUIComponent* child = AddChild(1, {10, 10});
  child->SetPosition(5, 5);
  CPartsProjection hidden;
  hidden.show = false;
  box->Update(0, false, hidden);
  box->Update(0, false, hidden);
  EXPECT_EQ(child->model().posX, 5.0f);
  EXPECT_EQ(counter.firstUpdates, 1);
  box->OnClick(nullptr, 1, 2, 1);  // muted: only events 0 and 27 go out
  EXPECT_EQ(counter.clicks, 0);
  Run(box);
  EXPECT_EQ(child->model().posX, 0.0f);
  // The box lives in the fixture and outlasts this local observer, so it has to let go of the
  // pointer first.
  box->RemoveObserver(&counter);
}

// A child linked to the message window takes space only while the frame's projection shows the
// window; the content size follows the box's own projection.
TEST_F(LayoutBoxTest, MessageWindowLinkedChildCountsWithTheWindow) {
  CGUILayoutBoxView* box = BoxOf(kBox);
  CGUIComponent* linked = AddChild(1, {10, 20});
  linked->model().messageWindowShowLink = 1;
  CGUIComponent* next = AddChild(2, {10, 30});
  CPartsProjection noWindow;
  noWindow.messageWindowShown = false;
  // The linked child is passed over as a hidden one would be, so the next starts at 0; with the
  // window shown it starts at 20 and the content is 20 + 30 high.
  box->Update(0, false, noWindow);
  EXPECT_EQ(next->model().posY, 0.0f);
  Run(box);
  EXPECT_EQ(next->model().posY, 20.0f);
  EXPECT_EQ(box->GetHeight(1), 50);
}

// The record holds the type (4 bytes), wrap flag (1), wrap size (4), from version 4 a rate flag
// (1), then alignment (4) and four paddings (4 each): 30 bytes for version 4, 29 for version 3.
std::vector<uint8_t> HandLayoutRecord(int32_t version) {
  guitest::RecordBytes b;
  b.I32(2).U8(1);
  if (version >= 4)
    b.F32(150.5f).U8(1);
  else
    b.I32(150);
  b.I32(9).I32(1).I32(2).I32(3).I32(-4);
  return b.bytes;
}

TEST(LayoutBoxRecord, MatchesBytesLaidDownByHandAndRoundTrips) {
  CGUILayoutBoxModel model;
  const std::vector<uint8_t> v4 = HandLayoutRecord(4);
  fileimage::CFileImageAnalyser reader(v4.data(), v4.size());
  ASSERT_TRUE(model.Load(4, reader));
  EXPECT_EQ(model.layoutType, 2);
  EXPECT_TRUE(model.wrapAllowed);
  EXPECT_EQ(model.wrapSize, 150.5f);
  EXPECT_TRUE(model.wrapSizeAsRate);
  EXPECT_EQ(model.alignment, 9);
  EXPECT_EQ(model.padding[3], -4);
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(model.Save(maker));
  EXPECT_EQ(maker.GetBytes(), v4);

  // Version 3: an integer wrap size and no rate byte; the rate flag keeps its value.
  CGUILayoutBoxModel old;
  const std::vector<uint8_t> v3 = HandLayoutRecord(3);
  fileimage::CFileImageAnalyser oldReader(v3.data(), v3.size());
  ASSERT_TRUE(old.Load(3, oldReader));
  EXPECT_EQ(old.wrapSize, 150.0f);
  EXPECT_FALSE(old.wrapSizeAsRate);
  EXPECT_EQ(old.padding[2], 3);

  // A flag byte other than 1 reads as false.
  std::vector<uint8_t> two = v4;
  // Byte 4 is the wrap flag, straight after the type. The model still holds true from the first
  // load, so false can only come from this byte.
  two[4] = 2;
  fileimage::CFileImageAnalyser twoReader(two.data(), two.size());
  ASSERT_TRUE(model.Load(4, twoReader));
  EXPECT_FALSE(model.wrapAllowed);
}

// Fields are stored as they are read. The type is complete from 4 bytes on and the alignment, at
// offset 10, from 14; before that the model shows its starting value 1.
TEST(LayoutBoxRecord, ShortRecordsFailKeepingWhatWasRead) {
  const std::vector<uint8_t> full = HandLayoutRecord(4);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    CGUILayoutBoxModel model;
    fileimage::CFileImageAnalyser reader(full.data(), cut);
    EXPECT_FALSE(model.Load(4, reader));
    EXPECT_EQ(model.layoutType, cut >= 4 ? 2 : 1);
    EXPECT_EQ(model.alignment, cut >= 14 ? 9 : 1);
  }
}

// The view is the model's update target. Were it lost on a failed load, later setters would change
// the model without the view hearing of it.
TEST_F(LayoutBoxTest, FailedViewLoadStillReattachesTheTarget) {
  CGUILayoutBoxView* box = BoxOf(kBox);
  const std::vector<uint8_t> full = HandLayoutRecord(4);
  fileimage::CFileImageAnalyser shortReader(full.data(), 5);
  EXPECT_FALSE(box->Load(4, shortReader));
  EXPECT_EQ(box->model().updateTarget, box);
  EXPECT_EQ(box->model().layoutType, 2);
  fileimage::CFileImageAnalyser reader(full.data(), full.size());
  EXPECT_TRUE(box->Load(4, reader));
  EXPECT_EQ(box->model().updateTarget, box);
}

TEST_F(LayoutBoxTest, ComponentRecordRoundTripsAsALayoutBox) {
  CGUILayoutBoxView* box = BoxOf(kBox);
  box->model().SetPadding(1, 2, 3, 4);
  box->model().SetWrap(true, 64.25f);
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(list_.GetOrCreate(kBox)->Save(maker));
  const std::vector<uint8_t> bytes = maker.GetBytes();
  // Created plain, not through BoxOf, so the layout box view found below was made by the load.
  CGUIComponent* other = list_.GetOrCreate(kBox + 1);
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(other->Load(11, reader, false));
  ASSERT_EQ(other->view()->GetViewKind(), partsengine::kViewLayoutBox);
  auto* copy = dynamic_cast<CGUILayoutBoxView*>(other->view());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->model().padding[3], 4);
  EXPECT_EQ(copy->model().wrapSize, 64.25f);
  EXPECT_TRUE(copy->model().wrapAllowed);
}

std::string LayoutGbk(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

TEST(LayoutBoxText, DumpIsExactAndReadsBackThroughTheTree) {
  CGUILayoutBoxModel model;
  model.SetLayoutType(2);
  model.SetWrap(true, 12.5f);
  model.SetAlignment(7);
  model.SetPadding(1, -2, 3, 4);
  std::string out = "X";
  EXPECT_TRUE(model.DumpText("\t", out));
  const std::string expected = "X" + LayoutGbk(
                                         "\tレイアウトタイプ = 2\r\n"
                                         "\t折り返し許可 = 1\r\n"
                                         "\t折り返しサイズ = 12.500000\r\n"
                                         "\t折り返しサイズをレートとして認識する = 0\r\n"
                                         "\t配置 = 7\r\n"
                                         "\tパディング = [1, -2, 3, 4]\r\n");
  EXPECT_EQ(out, expected);

  // The dumped values as a definition tree give the same dump.
  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode root;
  root.Add(Entry(LayoutGbk("レイアウトタイプ"), ExValue::Int(2)));
  root.Add(Entry(LayoutGbk("折り返し許可"), ExValue::Int(1)));
  root.Add(Entry(LayoutGbk("折り返しサイズ"), ExValue::Float(12.5f)));
  root.Add(Entry(LayoutGbk("折り返しサイズをレートとして認識する"), ExValue::Int(0)));
  root.Add(Entry(LayoutGbk("配置"), ExValue::Int(7)));
  root.Add(Entry(LayoutGbk("パディング"), ExValue::Array({ExValue::Int(1), ExValue::Int(-2),
                                                          ExValue::Int(3), ExValue::Int(4)})));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"Box", ExValue::Tree(root)}});
  auto reader = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  CGUILayoutBoxModel loaded;
  EXPECT_TRUE(loaded.LoadFromTree(reader->GetTreeReader("Box")));
  reader.reset();
  std::string again = "X";
  loaded.DumpText("\t", again);
  EXPECT_EQ(again, expected);

  // Missing keys give the neutral values; the loader cannot fail.
  CGUILayoutBoxModel empty;
  // A null node does not leave the values of a new model in place: type, alignment and wrap size
  // become 0, where a new model starts with 1, 1 and 200.
  EXPECT_TRUE(empty.LoadFromTree(nullptr));
  EXPECT_EQ(empty.layoutType, 0);
  EXPECT_EQ(empty.wrapSize, 0.0f);
  EXPECT_EQ(empty.alignment, 0);
}

// The first five calls repeat the values a new model starts with and stay silent. The next five
// change something and give one notice each; the wrap size counts even with wrapping off, and one
// changed side is enough for the padding.
TEST(LayoutBoxModel, SettersNotifyOnlyOnChange) {
  struct Target : partsengine::IUpdateEvent {
    void OnUpdate() override { ++count; }
    int count = 0;
  } target;
  CGUILayoutBoxModel model;
  model.updateTarget = &target;
  model.SetLayoutType(1);
  model.SetAlignment(1);
  model.SetWrap(false, 200);
  model.SetWrapSizeAsRate(false);
  model.SetPadding(0, 0, 0, 0);
  EXPECT_EQ(target.count, 0);
  model.SetWrap(false, 201);
  model.SetPadding(0, 0, 0, 1);
  model.SetWrapSizeAsRate(true);
  model.SetLayoutType(0);
  model.SetAlignment(3);
  EXPECT_EQ(target.count, 5);
}

}  // namespace
