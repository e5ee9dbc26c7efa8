// The list-box model: item operations with their index rules, the selection clamp, the record
// (laid down by hand, with hostile counts), the definition tree and the dump.
#include "parts/gui/gui_list_box_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_view.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"

namespace {

using partsengine::CGUIListBoxModel;

// Puts a bare list model through its operations, its byte record and its definition tree, and
// compares the outcome with values written out in the tests. The listener counts the notices the
// model sends to its updateTarget, so a test can tell a change from a call that did nothing.
// Records and trees come from helpers with a few parameters, so that a broken variant (a wrong
// count, cut bytes, a line height of 0) differs from a good one in a known place.
struct ListListener : partsengine::IUpdateEvent {
  void OnUpdate() override { ++count; }
  int count = 0;
};

// Keys and expected text are converted from UTF-8 to the engine's encoding, in which the model
// reads and writes them.
std::string ListGbk(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

// Fills items directly and not through InsertItem, so the setup does not depend on an operation
// under test.
CGUIListBoxModel ModelWithItems(std::initializer_list<const char*> texts) {
  CGUIListBoxModel model;
  for (const char* t : texts) model.items.emplace_back(t);
  return model;
}

TEST(ListBoxModel, ItemOperationsFollowTheirIndexRules) {
  enum Op { kSelect, kInsert, kSet, kRemove, kClear };
  struct Row {
    const char* name;
    int32_t selectedBefore;
    Op op;
    int32_t index;
    std::vector<std::string> items;
    int32_t selected;
    int notices;
  };
  // A removal selects the index before the removed one, whatever was selected: removing 3 gives 2,
  // removing 0 gives -1. Selecting is silent, and clearing leaves 2 selected in an empty list, so
  // a selected index may lie past the items.
  const Row rows[] = {
      {"select past the end", -1, kSelect, 10, {"a", "b", "c", "d"}, 3, 0},
      {"select below -1", 2, kSelect, -5, {"a", "b", "c", "d"}, -1, 0},
      {"insert past the end appends", -1, kInsert, 99, {"a", "b", "c", "d", "x"}, -1, 1},
      {"insert before 0 goes first", -1, kInsert, -3, {"x", "a", "b", "c", "d"}, -1, 1},
      {"set inside", -1, kSet, 1, {"a", "x", "c", "d"}, -1, 1},
      {"set outside changes nothing", -1, kSet, 4, {"a", "b", "c", "d"}, -1, 0},
      {"remove 3 with 1 selected selects 2", 1, kRemove, 3, {"a", "b", "c"}, 2, 1},
      {"remove 0 selects -1", 2, kRemove, 0, {"b", "c", "d"}, -1, 1},
      {"remove outside changes nothing", 1, kRemove, -1, {"a", "b", "c", "d"}, 1, 0},
      {"clear keeps the selection", 2, kClear, 0, {}, 2, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CGUIListBoxModel model = ModelWithItems({"a", "b", "c", "d"});
    model.selectedIndex = r.selectedBefore;
    ListListener listener;
    model.updateTarget = &listener;
    switch (r.op) {
      case kSelect:
        model.SetSelectedIndex(r.index);
        break;
      case kInsert:
        model.InsertItem(r.index, "x");
        break;
      case kSet:
        model.SetItem(r.index, "x");
        break;
      case kRemove:
        model.RemoveItem(r.index);
        break;
      case kClear:
        model.ClearItems();
        break;
    }
    EXPECT_EQ(model.items, r.items);
    EXPECT_EQ(model.selectedIndex, r.selected);
    EXPECT_EQ(listener.count, r.notices);
  }
  CGUIListBoxModel model = ModelWithItems({"a"});
  EXPECT_EQ(model.GetItem(0), "a");
  EXPECT_EQ(model.GetItem(1), "");
  EXPECT_EQ(model.GetItem(-1), "");
  ListListener listener;
  model.updateTarget = &listener;
  model.SetItem(0, "a");  // the same text still notifies
  EXPECT_EQ(listener.count, 1);
}

TEST(ListBoxModel, ScriptStoresKeepTheirLimits) {
  CGUIListBoxModel model;
  ListListener listener;
  model.updateTarget = &listener;
  // A negative width refuses the whole call: the height 50 beside it brings no notice.
  model.SetSize(-1, 50);
  model.SetSize(200, 150);
  EXPECT_EQ(listener.count, 0);
  model.SetSize(300, 40);
  EXPECT_EQ(model.width, 300);
  EXPECT_EQ(model.height, 40);
  model.SetLineHeight(0);
  EXPECT_EQ(model.lineHeight, 1);
  model.SetLineHeight(-7);
  model.SetMargin(8, 2);
  model.SetCharSpace(0);
  // One notice came from the size and one from the line height. The -7 is raised to 1, which is
  // already held, and the margin and spacing calls repeat starting values: the comparison is made
  // after the limit.
  EXPECT_EQ(listener.count, 2);
  model.SetMargin(-3, 2);
  EXPECT_EQ(model.marginX, -3);
  EXPECT_EQ(listener.count, 3);
}

// The order is width, line height, height, margins, CG name, scroll position, then the character
// block with its colours blue first, and last the item count. Callers append the items, the
// selected index and the character spacing, which lets them leave some out or contradict the
// count.
guitest::RecordBytes HandListRecord(int32_t lineHeight, int32_t count) {
  guitest::RecordBytes b;
  b.I32(120).I32(lineHeight).I32(90).I32(4).I32(3).Text("bg").I32(7);
  b.I32(256).I32(20).I32(1).I32(2).I32(300).F32(1.5f).F32(0.5f).I32(4).I32(5).I32(6);
  b.I32(count);
  return b;
}

TEST(ListBoxRecord, MatchesBytesLaidDownByHandAndAppendsItems) {
  std::vector<uint8_t> bytes = HandListRecord(12, 2).Text("one").Text("t\"wo").I32(9).I32(-2).bytes;
  CGUIListBoxModel model = ModelWithItems({"a", "b", "c"});
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(model.Load(reader));
  EXPECT_EQ(model.width, 120);
  EXPECT_EQ(model.lineHeight, 12);
  EXPECT_EQ(model.height, 90);
  EXPECT_EQ(model.cgName, "bg");
  EXPECT_EQ(model.scrollPosition, 7);
  EXPECT_EQ(model.charProperty.type, 256);
  // Blue, green, red in the record; red clamped.
  EXPECT_EQ(model.charProperty.color, (common::Color{255, 2, 1, 255}));
  EXPECT_EQ(model.charProperty.edgeColor, (common::Color{6, 5, 4, 255}));
  EXPECT_EQ(model.items, (std::vector<std::string>{"a", "b", "c", "one", "t\"wo"}));
  EXPECT_EQ(model.selectedIndex, 9);  // taken as stored
  EXPECT_EQ(model.charSpace, -2);

  // A new model is needed for the way back, since the first now holds five items and would save
  // them all.
  CGUIListBoxModel fresh;
  fileimage::CFileImageAnalyser again(bytes.data(), bytes.size());
  ASSERT_TRUE(fresh.Load(again));
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(fresh.Save(maker));
  std::vector<uint8_t> expected = bytes;
  // The red component comes back clamped: five numbers, "bg", the scroll position, then type,
  // size, blue and green come before it.
  const size_t red = 5 * 4 + 3 + 4 + 4 * 4;
  // Red was 300, stored as bytes 44 and 1, and comes back as 255, bytes 255 and 0; the two upper
  // bytes are 0 either way.
  expected[red] = 255;
  expected[red + 1] = 0;
  EXPECT_EQ(maker.GetBytes(), expected);
}

TEST(ListBoxRecord, HostileRecordsFailInBounds) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t items;
  };
  // INT_MAX and -1 are refused before an item is read, or the x would be in the list. A count of 3
  // against the four bytes of a and b gets past that check, so two items are kept when the third
  // cannot be read.
  const Row rows[] = {
      {"count far beyond the bytes", HandListRecord(12, INT_MAX).Text("x").bytes, 0},
      {"negative count", HandListRecord(12, -1).Text("x").bytes, 0},
      {"count one past the items", HandListRecord(12, 3).Text("a").Text("b").bytes, 2},
      {"no selection after the items", HandListRecord(12, 1).Text("a").bytes, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CGUIListBoxModel model;
    fileimage::CFileImageAnalyser reader(r.bytes.data(), r.bytes.size());
    EXPECT_FALSE(model.Load(reader));
    EXPECT_EQ(model.items.size(), r.items);
    EXPECT_EQ(model.width, 120);  // fields before the failure are kept
  }
  // Every cut of a good record fails.
  const std::vector<uint8_t> full = HandListRecord(12, 1).Text("a").I32(0).I32(0).bytes;
  // Stops one short of the full size, so the longest cut lacks one byte of the character spacing.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    CGUIListBoxModel model;
    fileimage::CFileImageAnalyser reader(full.data(), cut);
    EXPECT_FALSE(model.Load(reader)) << cut;
  }
  // A line height below 1 from a record is raised to 1: the layout divides by it.
  const std::vector<uint8_t> flat = HandListRecord(0, 0).I32(0).I32(0).bytes;
  CGUIListBoxModel model;
  fileimage::CFileImageAnalyser reader(flat.data(), flat.size());
  ASSERT_TRUE(model.Load(reader));
  EXPECT_EQ(model.lineHeight, 1);
  CGUIListBoxModel cut;
  // Nine bytes are the width, the line height and one byte of the height. The raise to 1 therefore
  // has to happen before the next field is read, since a failed load keeps what it has.
  fileimage::CFileImageAnalyser cutReader(flat.data(), 9);  // fails just after the line height
  EXPECT_FALSE(cut.Load(cutReader));
  EXPECT_EQ(cut.lineHeight, 1);
}

// cgUnderDumpKey picks the key that carries the CG name: the one the dump writes, or the other one
// the loader also accepts.
std::vector<uint8_t> ListTreeImage(bool cgUnderDumpKey, int32_t lineHeight) {
  using testsupport::Entry;
  using testsupport::ExValue;
  testsupport::ExNode root;
  root.Add(Entry(ListGbk("サイズ"), ExValue::Array({ExValue::Int(120), ExValue::Int(90)})));
  root.Add(Entry(ListGbk("行の高さ"), ExValue::Int(lineHeight)));
  root.Add(Entry(ListGbk("マージン"), ExValue::Array({ExValue::Int(4), ExValue::Int(3)})));
  root.Add(Entry(ListGbk(cgUnderDumpKey ? "ＣＧ名" : "テキスト"), ExValue::String("b\\g")));
  root.Add(Entry(ListGbk("スクロール位置"), ExValue::Int(7)));
  root.Add(Entry(ListGbk("フォントタイプ"), ExValue::Int(2)));
  root.Add(Entry(ListGbk("フォントサイズ"), ExValue::Int(20)));
  root.Add(Entry(ListGbk("フォント色"),
                 ExValue::Array({ExValue::Int(10), ExValue::Int(20), ExValue::Int(30)})));
  root.Add(Entry(ListGbk("フォント太さ"), ExValue::Float(1.5f)));
  root.Add(Entry(ListGbk("フォント縁取り"), ExValue::Float(0.5f)));
  root.Add(Entry(ListGbk("フォント縁取り色"),
                 ExValue::Array({ExValue::Int(40), ExValue::Int(50), ExValue::Int(60)})));
  root.Add(Entry(ListGbk("選択インデックス"), ExValue::Int(1)));
  root.Add(Entry(ListGbk("文字間隔"), ExValue::Int(-2)));
  root.Add(Entry(ListGbk("リスト内容"),
                 ExValue::Array({ExValue::String("one"), ExValue::String("t\"wo")})));
  return testsupport::MakeExImage({{"List", ExValue::Tree(root)}});
}

TEST(ListBoxText, DumpIsExactAndReadsBackThroughTheTree) {
  // A backslash or quote in a text is escaped with a backslash, and each list item is followed by
  // a comma and a space, the last one too. The X shows that the dump appends.
  const std::string expected = "X" + ListGbk(
                                         "  サイズ = [120, 90]\r\n"
                                         "  行の高さ = 12\r\n"
                                         "  マージン = [4, 3]\r\n"
                                         "  ＣＧ名 = \"b\\\\g\"\r\n"
                                         "  スクロール位置 = 7\r\n"
                                         "  フォントタイプ = 2\r\n"
                                         "  フォントサイズ = 20\r\n"
                                         "  フォント色 = [10, 20, 30]\r\n"
                                         "  フォント太さ = 1.500000\r\n"
                                         "  フォント縁取り = 0.500000\r\n"
                                         "  フォント縁取り色 = [40, 50, 60]\r\n"
                                         "  選択インデックス = 1\r\n"
                                         "  文字間隔 = -2\r\n"
                                         "  リスト内容 = [\"one\", \"t\\\"wo\", ]\r\n");
  for (bool dumpKey : {true, false}) {
    SCOPED_TRACE(dumpKey ? "ＣＧ名" : "テキスト");
    const std::vector<uint8_t> image = ListTreeImage(dumpKey, 12);
    auto reader = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
    ASSERT_NE(reader, nullptr);
    CGUIListBoxModel model;
    EXPECT_TRUE(model.LoadFromTree(reader->GetTreeReader("List")));
    // The model is dumped after the reader is released, so it must hold its own copies of the
    // texts.
    reader.reset();
    std::string out = "X";
    EXPECT_TRUE(model.DumpText("  ", out));
    EXPECT_EQ(out, expected);
  }
  // A line height of 0 in a definition becomes 1; a node without keys gives neutral values.
  const std::vector<uint8_t> image = ListTreeImage(true, 0);
  auto reader = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  CGUIListBoxModel model;
  model.LoadFromTree(reader->GetTreeReader("List"));
  reader.reset();
  EXPECT_EQ(model.lineHeight, 1);
  CGUIListBoxModel empty;
  // Even without a node the line height is held at 1, while the width drops to 0.
  EXPECT_TRUE(empty.LoadFromTree(nullptr));
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.lineHeight, 1);
  EXPECT_TRUE(empty.items.empty());
  std::string out;
  empty.DumpText("", out);
  // An empty list leaves its line out of the dump altogether.
  EXPECT_EQ(out.find(ListGbk("リスト内容")), std::string::npos);
}

}  // namespace
