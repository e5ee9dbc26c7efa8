// The combo-box model: setters that notify only on a change, the record (laid down by hand),
// the definition tree and the dump.
#include "parts/gui/gui_combo_box_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_view.h"
#include "parts/gui/tests/model_record_bytes.h"
#include "tests/support/ex_writer.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CGUIComboBoxModel;

// Counts notifications, so a test can tell a setter that stayed quiet from one that reported its
// change.
struct ComboListener : partsengine::IUpdateEvent {
  void OnUpdate() override { ++count; }
  int count = 0;
};

// Converts a UTF-8 literal to the engine's text encoding, the form in which the model's keys and
// dumps are compared.
std::string ComboGbk(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

TEST(ComboBoxModel, DefaultsAndSettersNotifyOnlyOnChange) {
  CGUIComboBoxModel model;
  EXPECT_EQ(model.width, 200);
  EXPECT_EQ(model.height, 16);
  EXPECT_EQ(model.charProperty.size, 16);
  EXPECT_EQ(model.charProperty.color, (common::Color{0, 0, 0, 255}));
  ComboListener listener;
  model.updateTarget = &listener;
  // These six calls pass the values a new model already has. The count of 0 afterwards therefore
  // also pins the defaults not read above, such as margins 8 and 2 and a character spacing of 0.
  model.SetSize(200, 16);
  model.SetMargin(8, 2);
  model.SetCGName("");
  model.SetText("");
  model.SetCharSpace(0);
  model.SetCharSpriteProperty(CCharSpriteProperty(0, 16, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(listener.count, 0);
  model.SetSize(-5, 16);  // no limits
  // Only the vertical margin differs here. One changed value of the pair is enough for a
  // notification, and a negative margin is accepted as it is.
  model.SetMargin(8, -1);
  model.SetCGName("box");
  model.SetText("pick");
  model.SetCharSpace(2);
  // Red 300 lies above the range of a colour channel and is stored as 255, as checked below.
  model.SetCharSpriteProperty(CCharSpriteProperty(0, 16, 300, 0, 0, 0, 0, 0, 0, 0));
  // Six setters with one notification each; a setter that notified per value would push the count
  // higher.
  EXPECT_EQ(listener.count, 6);
  EXPECT_EQ(model.width, -5);
  EXPECT_EQ(model.charProperty.color.r, 255);
}

// The field order is size, margins, CG name, text, font and character spacing. Both font colours
// are stored blue first, so 30, 20, 10 is red 10, green 20, blue 30. The quote inside the text and
// the spacing of -1 are there to check escaping and sign.
guitest::RecordBytes HandComboRecord() {
  guitest::RecordBytes b;
  b.I32(180).I32(20).I32(6).I32(3).Text("box").Text("pi\"ck");
  b.I32(1).I32(18).I32(30).I32(20).I32(10).F32(1.0f).F32(2.0f).I32(60).I32(50).I32(40);
  b.I32(-1);
  return b;
}

TEST(ComboBoxRecord, MatchesBytesLaidDownByHandAndRoundTrips) {
  const std::vector<uint8_t> bytes = HandComboRecord().bytes;
  CGUIComboBoxModel model;
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(model.Load(reader));
  EXPECT_EQ(model.width, 180);
  EXPECT_EQ(model.marginY, 3);
  EXPECT_EQ(model.cgName, "box");
  EXPECT_EQ(model.text, "pi\"ck");
  EXPECT_EQ(model.charProperty.color, (common::Color{10, 20, 30, 255}));
  EXPECT_EQ(model.charProperty.edgeColor, (common::Color{40, 50, 60, 255}));
  EXPECT_EQ(model.charProperty.edgeWeight, 2.0f);
  EXPECT_EQ(model.charSpace, -1);
  fileimage::CFileImageMaker maker;
  ASSERT_TRUE(model.Save(maker));
  // Saving has to give back the same bytes, which also covers the fields that are not compared one
  // by one above.
  EXPECT_EQ(maker.GetBytes(), bytes);

  // Every shortened record must fail, yet the fields read before the cut keep their new values and
  // the others their defaults.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    CGUIComboBoxModel part;
    fileimage::CFileImageAnalyser shortReader(bytes.data(), cut);
    EXPECT_FALSE(part.Load(shortReader));
    EXPECT_EQ(part.width, cut >= 4 ? 180 : 200);
    // Four integers take 16 bytes and "box" with its terminator takes 4, so the name is complete
    // from 20 bytes on. At 19 the terminator is missing and the name stays empty.
    EXPECT_EQ(part.cgName, cut >= 20 ? "box" : "");
  }
}

TEST(ComboBoxText, DumpIsExactAndReadsBackThroughTheTree) {
  const std::vector<uint8_t> bytes = HandComboRecord().bytes;
  CGUIComboBoxModel model;
  fileimage::CFileImageAnalyser reader(bytes.data(), bytes.size());
  ASSERT_TRUE(model.Load(reader));
  // A backslash and a line break are put in so that the dump has to escape both; the text's quote
  // is the third character that needs it.
  model.SetCGName("a\\b\nc");
  // Starts with a character of its own to show that DumpText appends and does not clear what the
  // caller already has.
  std::string out = "X";
  EXPECT_TRUE(model.DumpText("\t", out));
  const std::string expected = "X" + ComboGbk(
                                         "\tサイズ = [180, 20]\r\n"
                                         "\tマージン = [6, 3]\r\n"
                                         "\tＣＧ名 = \"a\\\\b\\nc\"\r\n"
                                         "\tテキスト = \"pi\\\"ck\"\r\n"
                                         "\tフォントタイプ = 1\r\n"
                                         "\tフォントサイズ = 18\r\n"
                                         "\tフォント色 = [10, 20, 30]\r\n"
                                         "\tフォント太さ = 1.000000\r\n"
                                         "\tフォント縁取り = 2.000000\r\n"
                                         "\tフォント縁取り色 = [40, 50, 60]\r\n"
                                         "\t文字間隔 = -1\r\n");
  EXPECT_EQ(out, expected);

  using testsupport::Entry;
  using testsupport::ExValue;
  // The tree carries the plain strings, without the dump's escapes. Loading it and dumping again
  // must therefore give the same text as the model read from bytes.
  testsupport::ExNode root;
  root.Add(Entry(ComboGbk("サイズ"), ExValue::Array({ExValue::Int(180), ExValue::Int(20)})));
  root.Add(Entry(ComboGbk("マージン"), ExValue::Array({ExValue::Int(6), ExValue::Int(3)})));
  root.Add(Entry(ComboGbk("ＣＧ名"), ExValue::String("a\\b\nc")));
  root.Add(Entry(ComboGbk("テキスト"), ExValue::String("pi\"ck")));
  root.Add(Entry(ComboGbk("フォントタイプ"), ExValue::Int(1)));
  root.Add(Entry(ComboGbk("フォントサイズ"), ExValue::Int(18)));
  root.Add(Entry(ComboGbk("フォント色"),
                 ExValue::Array({ExValue::Int(10), ExValue::Int(20), ExValue::Int(30)})));
  root.Add(Entry(ComboGbk("フォント太さ"), ExValue::Float(1.0f)));
  root.Add(Entry(ComboGbk("フォント縁取り"), ExValue::Float(2.0f)));
  // Colours in the tree run red, green, blue, unlike in the binary record. The blue of 300 is out
  // of range on purpose to test the limit.
  root.Add(Entry(ComboGbk("フォント縁取り色"),
                 ExValue::Array({ExValue::Int(40), ExValue::Int(50), ExValue::Int(300)})));
  root.Add(Entry(ComboGbk("文字間隔"), ExValue::Int(-1)));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"Combo", ExValue::Tree(root)}});
  auto ex = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(ex, nullptr);
  CGUIComboBoxModel loaded;
  EXPECT_TRUE(loaded.LoadFromTree(ex->GetTreeReader("Combo")));
  // Released before the model is used, so the strings in the second dump must be the model's own.
  ex.reset();
  EXPECT_EQ(loaded.charProperty.edgeColor.b, 255);  // clamped
  // Puts back the value of the record after the clamp was checked, so that the dump can be
  // compared with the same expected text.
  loaded.charProperty.edgeColor.b = 60;
  std::string again = "X";
  loaded.DumpText("\t", again);
  EXPECT_EQ(again, expected);

  CGUIComboBoxModel empty;
  // A null tree counts as one with every key missing: the load succeeds, and the numbers become 0
  // in place of defaults such as width 200. Only the colour's alpha remains at 255.
  EXPECT_TRUE(empty.LoadFromTree(nullptr));
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.charProperty.size, 0);
  EXPECT_EQ(empty.charProperty.color, (common::Color{0, 0, 0, 255}));
}

}  // namespace
