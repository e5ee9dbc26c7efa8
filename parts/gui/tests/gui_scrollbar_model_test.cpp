// The scroll-bar model: the clamps and the notify rule of the position and rate setters, the
// derived names, the record (laid down by hand), the definition tree and the dump.
#include "parts/gui/gui_scrollbar_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_view.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"

namespace {

using partsengine::CGUIScrollbarModel;

// Counts the calls, so a test can tell one notice from two, which the model's final state alone
// would not show.
struct CountingListener : partsengine::IUpdateEvent {
  void OnUpdate() override { ++count; }
  int count = 0;
};

// Expected names are written as UTF-8 literals but the model holds engine text, so both sides of a
// comparison must go through this conversion.
std::string ScrollGbk(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

// Each row starts from a given state, runs one setter and checks position, rate and notice count.
// Position and rate count as one change: value 33 of a maximum 99 alters both and notifies once.
// SetRange truncates to the position but keeps the rate it was given: 0.51 of 90 is 45.9, so
// position 45 with rate 0.51. A rate that is not a number ends up as 1.
TEST(ScrollbarModel, PositionAndRateKeepTheirClampsAndNotifyOnlyOnChange) {
  enum Op { kValue, kRate, kTotal, kDisplay };
  struct Row {
    const char* name;
    int32_t total, display, startPosition;
    float startRate;
    Op op;
    // A double holds every int32_t exactly, INT_MAX included, as well as the fractional rates, so
    // one column serves all four setters.
    double argument;
    int32_t position;
    float rate;
    int notices;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {"value inside", 100, 1, 0, 0, kValue, 33, 33, 33.0f / 99.0f, 1},
      {"value below 0", 100, 1, 0, 0, kValue, -5, 0, 0, 0},
      {"value above the maximum", 100, 1, 0, 0, kValue, 1000, 99, 1, 1},
      {"rate 0.5", 100, 10, 0, 0, kRate, 0.5, 45, 0.5f, 1},
      {"same position and rate again", 100, 10, 45, 0.5f, kValue, 45, 45, 0.5f, 0},
      {"rate kept as given", 100, 10, 0, 0, kRate, 0.51, 45, 0.51f, 1},
      {"rate below 0", 100, 10, 5, 0.1f, kRate, -3, 0, 0, 1},
      {"rate above 1", 100, 10, 0, 0, kRate, 7, 90, 1, 1},
      {"rate not a number", 100, 10, 0, 0, kRate, nan, 90, 1, 1},
      {"no range gives rate 1", 10, 10, 0, 0, kValue, 5, 0, 1, 1},
      {"display above total", 10, 50, 0, 0, kRate, 0.25, 0, 0.25f, 1},
      {"display grows and re-clamps", 100, 1, 90, 90.0f / 99.0f, kDisplay, 60, 40, 1, 2},
      {"total shrinks and re-clamps", 100, 1, 90, 90.0f / 99.0f, kTotal, 50, 49, 1, 2},
      {"total unchanged still notifies", 100, 1, 0, 0, kTotal, 100, 0, 0, 1},
      {"widest range saturates", INT_MAX, INT_MIN, 0, 0, kRate, 1.0, INT_MAX, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CGUIScrollbarModel model;
    // The start state is written straight into the fields: the setters would clamp it, recompute
    // the rate and send notices of their own.
    model.total = r.total;
    model.display = r.display;
    model.position = r.startPosition;
    model.rate = r.startRate;
    CountingListener listener;
    model.listener = &listener;
    switch (r.op) {
      case kValue:
        model.SetValue(int32_t(r.argument));
        break;
      case kRate:
        model.SetRange(float(r.argument));
        break;
      case kTotal:
        // SetTotal notifies even for an unchanged total, and once more if the re-clamp moves the
        // position or rate. Shrinking 100 to 50 with display 1 lowers the maximum to 49, so
        // position 90 becomes 49 with rate 1: two notices.
        model.SetTotal(int32_t(r.argument));
        break;
      case kDisplay:
        // The same two-step rule: display 60 of 100 leaves a maximum of 40, so position 90 drops
        // to 40 and the listener hears twice.
        model.SetDisplay(int32_t(r.argument));
        break;
    }
    EXPECT_EQ(model.position, r.position);
    EXPECT_FLOAT_EQ(model.rate, r.rate);
    EXPECT_EQ(listener.count, r.notices);
    EXPECT_GE(model.position, 0);
    // Also shows that the maximum is never negative here: with display 50 of total 10 it has to be
    // 0 for both bounds to hold.
    EXPECT_LE(model.position, model.GetMaxPosition());
  }
}

TEST(ScrollbarModel, GeometryNotifiesPerChangedValueAndTheStepNever) {
  CGUIScrollbarModel model;
  CountingListener listener;
  model.listener = &listener;
  // These are the values a new model already has, so none of the three calls counts as a change.
  model.SetSize(256, 24);
  model.SetPrevButtonSize(24);
  model.SetNextButtonSize(24);
  EXPECT_EQ(listener.count, 0);
  // Length and width are compared separately, so one call that changes both sends two notices.
  model.SetSize(300, 30);
  EXPECT_EQ(listener.count, 2);
  model.SetPrevButtonSize(0);
  model.SetNextButtonSize(8);
  EXPECT_EQ(listener.count, 4);
  // The step is stored without a notice, so a listener that needs it has to read it when it is
  // used.
  model.SetButtonStep(5);
  EXPECT_EQ(listener.count, 4);
  EXPECT_EQ(model.buttonStep, 5);
}

TEST(ScrollbarModel, NamesDeriveTheFourPieceNames) {
  CGUIScrollbarModel model;
  CountingListener listener;
  model.listener = &listener;
  // The button names go in before the CG and flat names, because the derived names are put
  // together when those two are set.
  model.SetPrevButtonName(ScrollGbk("上ボタン"));
  model.SetNextButtonName(ScrollGbk("下ボタン"));
  EXPECT_EQ(listener.count, 2);
  // One notice covers the base name and the four names derived from it.
  model.SetCGName("sb");
  model.SetFlatName("fl");
  EXPECT_EQ(listener.count, 4);
  EXPECT_EQ(model.prevButtonCGName, "sb" + ScrollGbk("／上ボタン"));
  EXPECT_EQ(model.nextButtonCGName, "sb" + ScrollGbk("／下ボタン"));
  EXPECT_EQ(model.barCGName, "sb" + ScrollGbk("／バー"));
  EXPECT_EQ(model.trackCGName, "sb" + ScrollGbk("／背景"));
  EXPECT_EQ(model.prevButtonFlatName, "fl" + ScrollGbk("／上ボタン"));
  EXPECT_EQ(model.trackFlatName, "fl" + ScrollGbk("／背景"));
  // A new button name leaves the derived names alone; the same name notifies nobody.
  model.SetPrevButtonName(ScrollGbk("左ボタン"));
  EXPECT_EQ(model.prevButtonCGName, "sb" + ScrollGbk("／上ボタン"));
  model.SetCGName("sb");
  EXPECT_EQ(listener.count, 5);
  // An empty base name is not a special case: the derived name is then just the separator and the
  // piece name.
  model.SetCGName("");
  EXPECT_EQ(model.barCGName, ScrollGbk("／バー"));
}

// Nine four-byte numbers come first: length, width, previous and next button size, total, display,
// position, rate and step. The CG name follows at byte 36, and version 2 appends the flat name.
// The position of -7 is out of range on purpose.
std::vector<uint8_t> HandScrollbarRecord(int32_t version) {
  guitest::RecordBytes b;
  b.I32(300).I32(20).I32(16).I32(0).I32(500).I32(50).I32(-7).F32(0.25f).I32(3).Text("bar");
  if (version >= 2) b.Text("flat");
  return b.bytes;
}

TEST(ScrollbarRecord, MatchesBytesLaidDownByHandAndRoundTrips) {
  CGUIScrollbarModel model;
  const std::vector<uint8_t> v2 = HandScrollbarRecord(2);
  fileimage::CFileImageAnalyser reader(v2.data(), v2.size());
  ASSERT_TRUE(model.Load(2, reader));
  EXPECT_EQ(model.length, 300);
  EXPECT_EQ(model.nextButtonSize, 0);
  EXPECT_EQ(model.position, -7);  // taken as it is
  EXPECT_EQ(model.rate, 0.25f);
  EXPECT_EQ(model.buttonStep, 3);
  EXPECT_EQ(model.cgName, "bar");
  // The record holds only the base names, so Load has to rebuild the derived ones itself.
  EXPECT_EQ(model.barCGName, "bar" + ScrollGbk("／バー"));
  EXPECT_EQ(model.flatName, "flat");
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(model.Save(maker));
  // Save writes the version 2 layout, and the out-of-range position survives the trip unchanged.
  EXPECT_EQ(maker.GetBytes(), v2);

  // Version 1 has no flat name: the flat name keeps its value.
  CGUIScrollbarModel old;
  // Set beforehand so that a Load which cleared the flat name would be noticed.
  old.SetFlatName("kept");
  const std::vector<uint8_t> v1 = HandScrollbarRecord(1);
  fileimage::CFileImageAnalyser oldReader(v1.data(), v1.size());
  ASSERT_TRUE(old.Load(1, oldReader));
  EXPECT_EQ(old.flatName, "kept");
  EXPECT_EQ(old.cgName, "bar");
}

TEST(ScrollbarRecord, ShortRecordsFailKeepingWhatWasRead) {
  const std::vector<uint8_t> full = HandScrollbarRecord(2);
  // Tries every proper prefix. The one of 40 bytes is a complete version 1 record, yet it fails
  // too when read as version 2.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    CGUIScrollbarModel model;
    fileimage::CFileImageAnalyser reader(full.data(), cut);
    EXPECT_FALSE(model.Load(2, reader));
    // Fields are stored as they are read and not rolled back: from 4 bytes on the length is the
    // record's 300, below that the default 256. The step ends at byte 36, the name at byte 40.
    EXPECT_EQ(model.length, cut >= 4 ? 300 : 256);
    EXPECT_EQ(model.buttonStep, cut >= 36 ? 3 : 1);
    EXPECT_EQ(model.cgName, cut >= 40 ? "bar" : "");
  }
}

TEST(ScrollbarText, DumpIsExactAndReadsBackThroughTheTree) {
  CGUIScrollbarModel model;
  // The quote and backslash here, and the line feed in the flat name, make the dump use each of
  // its escapes.
  model.SetCGName("a\"b");
  model.SetFlatName("c\\d\ne");
  // With the default maximum of 99 this gives rate 9 / 99, printed with six decimals as 0.090909.
  model.SetValue(9);
  // The leading X proves that DumpText appends to the string instead of replacing it.
  std::string out = "X";
  EXPECT_TRUE(model.DumpText("  ", out));
  const std::string expected = "X" + ScrollGbk(
                                         "  長さ = 256\r\n"
                                         "  幅 = 24\r\n"
                                         "  前サイズ = 24\r\n"
                                         "  次サイズ = 24\r\n"
                                         "  全体スクロール量 = 100\r\n"
                                         "  表示量 = 1\r\n"
                                         "  スクロール位置 = 9\r\n"
                                         "  スクロールレート = 0.090909\r\n"
                                         "  ボタンクリック移動量 = 1\r\n"
                                         "  ＣＧ名 = \"a\\\"b\"\r\n"
                                         "  フラット名 = \"c\\\\d\\ne\"\r\n");
  EXPECT_EQ(out, expected);

  using testsupport::Entry;
  using testsupport::ExValue;
  // The keys are the labels of the dump, so the two must stay in step for a dumped definition to
  // load again.
  testsupport::ExNode root;
  root.Add(Entry(ScrollGbk("長さ"), ExValue::Int(256)));
  root.Add(Entry(ScrollGbk("幅"), ExValue::Int(24)));
  root.Add(Entry(ScrollGbk("前サイズ"), ExValue::Int(24)));
  root.Add(Entry(ScrollGbk("次サイズ"), ExValue::Int(24)));
  root.Add(Entry(ScrollGbk("全体スクロール量"), ExValue::Int(100)));
  root.Add(Entry(ScrollGbk("表示量"), ExValue::Int(1)));
  root.Add(Entry(ScrollGbk("スクロール位置"), ExValue::Int(9)));
  root.Add(Entry(ScrollGbk("スクロールレート"), ExValue::Float(model.rate)));
  root.Add(Entry(ScrollGbk("ボタンクリック移動量"), ExValue::Int(1)));
  root.Add(Entry(ScrollGbk("ＣＧ名"), ExValue::String("a\"b")));
  root.Add(Entry(ScrollGbk("フラット名"), ExValue::String("c\\d\ne")));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"Bar", ExValue::Tree(root)}});
  auto reader = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  CGUIScrollbarModel loaded;
  EXPECT_TRUE(loaded.LoadFromTree(reader->GetTreeReader("Bar")));
  // Released before the second dump, so the loaded model must own its strings rather than point
  // into the reader.
  reader.reset();
  std::string again = "X";
  loaded.DumpText("  ", again);
  EXPECT_EQ(again, expected);

  // A node without keys: every number 0 (no clamping), names empty.
  CGUIScrollbarModel empty;
  // A name set beforehand shows that missing keys overwrite old values rather than leave them.
  empty.SetCGName("x");
  EXPECT_TRUE(empty.LoadFromTree(nullptr));
  EXPECT_EQ(empty.length, 0);
  EXPECT_EQ(empty.total, 0);
  EXPECT_EQ(empty.buttonStep, 0);
  EXPECT_EQ(empty.rate, 0.0f);
  EXPECT_EQ(empty.cgName, "");
}

}  // namespace

namespace {

using partsengine::CGUIScrollbarModel;

// The bar takes display / total of the track, cut to a whole number and at least 16, or 0 when the
// display reaches the total. With 208 of track, 50 of 100 gives 104, while 1 of 100 gives 2 and is
// raised to 16.
TEST(ScrollbarGeometry, BarLengthKeepsItsMinimumAndStaysFinite) {
  struct Row {
    const char* name;
    int32_t length, prev, next, total, display, bar;
  };
  const Row rows[] = {
      {"new scroll bar", 256, 24, 24, 100, 1, 16},
      {"half shown", 256, 24, 24, 100, 50, 104},
      {"no buttons", 1000, 0, 0, 3, 2, 666},
      {"nothing to scroll", 256, 24, 24, 10, 10, 0},
      {"display above total", 256, 24, 24, 10, 50, 0},
      {"total 0 from a record", 256, 24, 24, 0, -10, 16},
      {"negative total", 256, 24, 24, -5, -100, 16},
      {"widest range", INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MIN, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CGUIScrollbarModel model;
    // Fields are set directly because a record can bring in a zero or negative total, which must
    // still give a usable length.
    model.length = r.length;
    model.prevButtonSize = r.prev;
    model.nextButtonSize = r.next;
    model.total = r.total;
    model.display = r.display;
    EXPECT_EQ(model.ComputeDefaultBarLength(), r.bar);
  }
}

TEST(ScrollbarGeometry, PressAndDragGiveRatesAndSkipAFullTrack) {
  CGUIScrollbarModel model;  // length 256, buttons 24: a track of 208
  EXPECT_EQ(model.GetTrackLength(), 208);
  model.rate = 0.5f;
  // The offset counts from the start of the track, not of the scroll bar: (208 - 16) x 0.5 = 96.
  EXPECT_EQ(model.ComputeBarOffset(16), 96);
  EXPECT_EQ(model.ComputeBarOffset(300), 0);  // a bar longer than the track stays at 0
  model.rate = 0.0f;
  EXPECT_EQ(model.ComputeBarOffset(16), 0);

  // The bar's centre comes to the press: (150 - 24 - 8) / (256 - 24 - 24 - 16).
  float rate = -1;
  ASSERT_TRUE(model.RateForTrackPress(150, 24.0f, 16, rate));
  EXPECT_FLOAT_EQ(rate, 118.0f / 192.0f);
  model.SetRange(rate);
  EXPECT_EQ(model.position, 60);  // trunc(99 * 118 / 192)
  // A drag of 48 pixels from a press at rate 0.25 adds a quarter of the free travel.
  ASSERT_TRUE(model.RateForDrag(100, 52, 0.25f, 16, rate));
  EXPECT_FLOAT_EQ(rate, 0.5f);
  // By the same sum this drag would give about -5.2; after SetRange the position rests at 0.
  ASSERT_TRUE(model.RateForDrag(-1000, 52, 0.25f, 16, rate));
  model.SetRange(rate);
  EXPECT_EQ(model.position, 0);

  // A bar that fills the track leaves nothing to divide by: no rate, nothing changes.
  for (int32_t bar : {208, 209, INT_MAX}) {
    SCOPED_TRACE(bar);
    // On failure the output must keep its value. A bar of 208 leaves exactly 0 of free travel, and
    // the longer ones leave less than 0.
    float untouched = 0.75f;
    EXPECT_FALSE(model.RateForTrackPress(150, 24.0f, bar, untouched));
    EXPECT_FALSE(model.RateForDrag(100, 52, 0.25f, bar, untouched));
    EXPECT_EQ(untouched, 0.75f);
  }
}

}  // namespace
