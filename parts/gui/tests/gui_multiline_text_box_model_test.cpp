// The multi-line text box model: the record against bytes laid down from its table (with and
// without padding), cut records, the setters' notify rule and the character limit, the
// definition keys with the padding's version gate, and the exact dump.
#include "parts/gui/gui_multiline_text_box_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/gui/gui_view.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::CCharSpriteProperty;
using partsengine::CGUIMultiTextBoxModel;

// Pins the stored forms of a multi-line text box model by building each input independently of the
// model and comparing field by field. HandMultiBoxRecord supplies the binary record that the load,
// cut and dump tests feed through a file image reader, while the tree test builds a definition
// image and reads it back through the EX reader. Saved output is compared byte for byte, so a
// change in field order or width shows up at once. A counting listener separates setters that
// notify from loads that write fields directly. Keys and derived names pass through a UTF-8
// conversion because the model holds engine text.
std::string MultiUtf(const char* s) {
  return common::TextFromUtf8(s);
}

// Counts notifications, so a test can tell a setter that stayed silent from one that fired once or
// several times.
struct MultiCountUpdates final : partsengine::IUpdateEvent {
  void OnUpdate() override { ++count; }
  int count = 0;
};

struct MultiBoxBytes : testsupport::LeBytesOf<MultiBoxBytes> {};

// A record with every field apart from its default; padding only from version 9.
std::vector<uint8_t> HandMultiBoxRecord(int32_t version) {
  // Field order here is the format itself. The cut test relies on these offsets, so a field
  // inserted or resized before the limit moves its thresholds.
  MultiBoxBytes b;
  b.I32(300).I32(120);                                               // size
  b.I32(1).I32(20).I32(30).I32(20).I32(10).F32(1.5f).F32(0.5f);      // font, blue first
  b.I32(3).I32(2).I32(1);                                            // edge colour bgr
  b.bytes.push_back(1);                                              // read-only
  // One ASCII letter, a line feed and one two-byte character: three characters in four bytes,
  // which keeps byte length and character count apart.
  b.Text("a\n\xD6\xD0");                                             // text
  b.I32(50);                                                         // limit
  // 300 and -5 lie outside 0 to 255 on purpose, so a load that clamped or narrowed the colour to a
  // byte would fail.
  b.I32(300).I32(-5).I32(0);                                         // background, red first
  b.I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8).I32(9);  // three more colours
  b.I32(12).I32(34);                                                 // scroll positions
  b.Text("box");                                                     // CG name
  b.I32(2).I32(-3);                                                  // spacings
  if (version >= 9) b.I32(4).I32(5).I32(6).I32(7);                   // padding
  return b.bytes;
}

TEST(MultiTextBoxModel, RecordMatchesHandBytesAndRoundTrips) {
  // 8 lies just below the padding gate, 9 on it, and 11 above it, where the layout must be the
  // same as for 9.
  for (int32_t version : {8, 9, 11}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> bytes = HandMultiBoxRecord(version);
    CGUIMultiTextBoxModel m;
    // Clears the padding first, so the 3s expected for version 8 must come from Load itself and
    // cannot be left over from construction.
    m.SetMargins(0, 0, 0, 0);
    fileimage::CFileImageAnalyser reader(bytes);
    ASSERT_TRUE(m.Load(version, reader));
    // Reaching the end exactly shows that version 8 looks for no padding and that later versions
    // consume all of it.
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(m.width, 300);
    EXPECT_EQ(m.height, 120);
    // The constructor takes red first while the record holds blue first: stored 30, 20, 10 becomes
    // 10, 20, 30, and the edge's 3, 2, 1 becomes 1, 2, 3.
    EXPECT_TRUE(m.font.Equals(CCharSpriteProperty(1, 20, 10, 20, 30, 1.5f, 0.5f, 1, 2, 3)));
    // The record has no alpha, so a loaded font colour has to come out opaque.
    EXPECT_EQ(m.font.color.a, 255);
    EXPECT_TRUE(m.readOnly);
    EXPECT_EQ(m.text, "a\n\xD6\xD0");
    EXPECT_EQ(m.charLimit, 50);
    EXPECT_EQ(m.backgroundColor, (partsengine::MultiTextBoxColor{300, -5, 0}));
    EXPECT_EQ(m.readOnlyBackgroundColor, (partsengine::MultiTextBoxColor{1, 2, 3}));
    EXPECT_EQ(m.frameColor, (partsengine::MultiTextBoxColor{4, 5, 6}));
    EXPECT_EQ(m.selectionColor, (partsengine::MultiTextBoxColor{7, 8, 9}));
    EXPECT_EQ(m.scrollPosition[0], 12);
    EXPECT_EQ(m.scrollPosition[1], 34);
    EXPECT_EQ(m.cgName, "box");
    // Only "box" is in the record. The background and both scroll bar names are derived from it,
    // so Load must rebuild them.
    EXPECT_EQ(m.backgroundCGName, "box" + MultiUtf("／背景"));
    EXPECT_EQ(m.verticalBarCGName, "box" + MultiUtf("／縦スクロール"));
    EXPECT_EQ(m.horizontalBarCGName, "box" + MultiUtf("／横スクロール"));
    EXPECT_EQ(m.charSpace, 2);
    EXPECT_EQ(m.lineSpace, -3);
    const bool padded = version >= 9;
    EXPECT_EQ(m.paddingTop, padded ? 4 : 3);
    EXPECT_EQ(m.paddingBottom, padded ? 5 : 3);
    EXPECT_EQ(m.paddingLeft, padded ? 6 : 3);
    EXPECT_EQ(m.paddingRight, padded ? 7 : 3);
    // A record saved now always carries the padding.
    fileimage::CFileImageMaker out;
    m.Save(out);
    std::vector<uint8_t> want = HandMultiBoxRecord(11);
    if (!padded) {
      // Drops the last 16 bytes, the four 32-bit paddings, and puts four 3s in their place: a
      // version 8 record gains the default padding when saved again.
      want.resize(want.size() - 16);
      MultiBoxBytes pad;
      pad.I32(3).I32(3).I32(3).I32(3);
      want.insert(want.end(), pad.bytes.begin(), pad.bytes.end());
    }
    EXPECT_EQ(out.GetBytes(), want);
  }
}

TEST(MultiTextBoxModel, FreshRecordHoldsTheDefaults) {
  CGUIMultiTextBoxModel fresh;
  fileimage::CFileImageMaker out;
  fresh.Save(out);
  MultiBoxBytes want;
  want.I32(256).I32(256);
  // Font type 0, size 16, then black, zero weights and a black edge. Size is the one font default
  // that isn't zero.
  want.I32(0).I32(16).I32(0).I32(0).I32(0).F32(0).F32(0).I32(0).I32(0).I32(0);
  want.bytes.push_back(0);
  want.Text("").I32(2000);
  // Background white and read-only background 150 grey; the next line holds the frame at 100 and
  // the selection at 200.
  want.I32(255).I32(255).I32(255).I32(150).I32(150).I32(150);
  want.I32(100).I32(100).I32(100).I32(200).I32(200).I32(200);
  want.I32(0).I32(0).Text("").I32(0).I32(0).I32(3).I32(3).I32(3).I32(3);
  EXPECT_EQ(out.GetBytes(), want.bytes);
}

TEST(MultiTextBoxModel, CutRecordFailsKeepingWhatWasRead) {
  const std::vector<uint8_t> bytes = HandMultiBoxRecord(9);
  // Tries each length short of the full record, including zero, so a cut in the middle of a field
  // is covered as well as one between fields.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    CGUIMultiTextBoxModel m;
    fileimage::CFileImageAnalyser reader(part);
    EXPECT_FALSE(m.Load(9, reader));
    // Width is the first four bytes, so it is kept from a cut of 4 on, even though the height
    // after it is missing.
    EXPECT_EQ(m.width, cut >= 4 ? 300 : 256);
    // 48 is 8 bytes of size, 28 of font and 12 of edge colour. With 16 to 47 bytes the font size
    // is present in the data but must not reach the model.
    EXPECT_EQ(m.font.size, cut >= 48 ? 20 : 16);  // the font is all or nothing
    EXPECT_EQ(m.readOnly, cut >= 49);
    // The flag ends at 49, the text takes 5 bytes (its four and one more) and the limit 4, which
    // gives 58.
    EXPECT_EQ(m.charLimit, cut >= 58 ? 50 : 2000);
  }
}

TEST(MultiTextBoxModel, SettersNotifyOnlyOnChangeAndTheLimitCutsTheText) {
  CGUIMultiTextBoxModel m;
  MultiCountUpdates updates;
  m.SetListener(&updates);
  // Each call up to the count check passes the value a fresh model already holds, so these
  // arguments must follow the defaults if those change.
  m.SetSize(256, 256);
  m.SetText("");
  m.SetReadOnly(false);
  m.SetCharLimit(2000);
  m.SetBackgroundColor(255, 255, 255);
  m.SetMargins(3, 3, 3, 3);
  m.SetScrollPosition(0, 0);
  m.SetCGName("");
  m.SetCharSpace(0);
  m.SetLineSpace(0);
  m.SetCharSpriteProperty(m.font);
  EXPECT_EQ(updates.count, 0);

  m.SetText("abcdefg");
  EXPECT_EQ(updates.count, 1);
  m.SetCharLimit(5);
  EXPECT_EQ(m.text, "abcde");
  EXPECT_EQ(m.charLimit, 5);
  // Lowering the limit changed both the limit and the text, yet counts as one update.
  EXPECT_EQ(updates.count, 2);
  m.SetText("\xD6\xD0\xCE\xC4\xD6\xD0");
  // The limit counts characters, not bytes: three two-byte characters cut to 2 leave four bytes,
  // and no character is split.
  m.SetCharLimit(2);
  EXPECT_EQ(m.text, "\xD6\xD0\xCE\xC4");
  // Zero is a real limit that empties the text; it doesn't mean unlimited.
  m.SetCharLimit(0);
  EXPECT_EQ(m.text, "");
  EXPECT_EQ(updates.count, 5);
  m.SetFrameColor(-1, 300, 2);  // stored unclamped
  EXPECT_EQ(m.frameColor, (partsengine::MultiTextBoxColor{-1, 300, 2}));
  m.SetReadOnly(true);
  m.SetMargins(1, 2, 3, 4);
  // Five so far, then one each for the frame colour, the read-only flag and the margins; four
  // margins changed together notify once.
  EXPECT_EQ(updates.count, 8);
}

TEST(MultiTextBoxModel, TreeReadsEveryKeyAndPaddingFromVersionNine) {
  using testsupport::Entry;
  using testsupport::ExValue;
  auto ints = [](std::vector<int32_t> values) {
    std::vector<ExValue> elements;
    for (int32_t v : values) elements.push_back(ExValue::Int(v));
    return ExValue::Array(std::move(elements));
  };
  testsupport::ExNode node;
  node.Add(Entry(MultiUtf("サイズ"), ints({64, 18})));
  // The same out-of-range values go to the font colour and the background colour, because the two
  // are treated differently.
  node.Add(Entry(MultiUtf("フォント色"), ints({300, -5, 0})));
  node.Add(Entry(MultiUtf("読み取り専用"), ExValue::Int(2)));  // only 1 sets it
  node.Add(Entry(MultiUtf("テキスト"), ExValue::String("abcdef")));
  node.Add(Entry(MultiUtf("最大文字数"), ExValue::Int(3)));  // the text is not cut
  node.Add(Entry(MultiUtf("背景色"), ints({300, -5, 0})));
  node.Add(Entry(MultiUtf("選択色"), ints({1, 2, 3})));
  node.Add(Entry(MultiUtf("スクロール位置"), ints({7, 8})));
  node.Add(Entry(MultiUtf("ＣＧ名"), ExValue::String("cg")));
  node.Add(Entry(MultiUtf("行間隔"), ExValue::Int(-2)));
  // Present for both versions, so under version 8 the key has to be ignored, not merely absent.
  node.Add(Entry(MultiUtf("パディング"), ints({9, 10, 11, 12})));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"M", ExValue::Tree(node)}});
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);

  for (int32_t version : {8, 9}) {
    SCOPED_TRACE(version);
    CGUIMultiTextBoxModel m;
    MultiCountUpdates updates;
    m.SetListener(&updates);
    EXPECT_TRUE(m.LoadFromTree(version, reader->GetTreeReader("M")));
    EXPECT_EQ(m.width, 64);
    EXPECT_EQ(m.height, 18);
    // The font colour is clamped, 300 to 255 and -5 to 0, unlike the background colour below. Font
    // keys that are missing read as 0, so the size is 0 and not the default 16.
    EXPECT_TRUE(m.font.Equals(CCharSpriteProperty(0, 0, 255, 0, 0, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(m.readOnly);
    EXPECT_EQ(m.text, "abcdef");
    EXPECT_EQ(m.charLimit, 3);
    EXPECT_EQ(m.backgroundColor, (partsengine::MultiTextBoxColor{300, -5, 0}));
    EXPECT_EQ(m.frameColor, (partsengine::MultiTextBoxColor{0, 0, 0}));  // missing: zeros
    EXPECT_EQ(m.selectionColor, (partsengine::MultiTextBoxColor{1, 2, 3}));
    EXPECT_EQ(m.scrollPosition[0], 7);
    EXPECT_EQ(m.scrollPosition[1], 8);
    EXPECT_EQ(m.backgroundCGName, "cg" + MultiUtf("／背景"));
    EXPECT_EQ(m.lineSpace, -2);
    EXPECT_EQ(m.paddingTop, version >= 9 ? 9 : 3);
    EXPECT_EQ(m.paddingRight, version >= 9 ? 12 : 3);
    EXPECT_EQ(updates.count, 1);  // only the CG name goes through its setter
  }
}

TEST(MultiTextBoxModel, DumpIsExact) {
  const std::vector<uint8_t> bytes = HandMultiBoxRecord(9);
  CGUIMultiTextBoxModel m;
  fileimage::CFileImageAnalyser reader(bytes);
  ASSERT_TRUE(m.Load(9, reader));
  // Holds a quote, a backslash and a line feed, the three characters whose escaping the expected
  // dump shows.
  m.SetText("say \"hi\"\\\n");
  // Text already in the string must survive, since DumpText appends. The tab passed with it is
  // expected at the start of every dumped line.
  std::string out = "kept|";
  m.DumpText("\t", out);
  EXPECT_EQ(out, MultiUtf("kept|\tサイズ = [300, 120]\r\n"
                          "\tフォントタイプ = 1\r\n"
                          "\tフォントサイズ = 20\r\n"
                          "\tフォント色 = [10, 20, 30]\r\n"
                          "\tフォント太さ = 1.500000\r\n"
                          "\tフォント縁取り = 0.500000\r\n"
                          "\tフォント縁取り色 = [1, 2, 3]\r\n"
                          "\t読み取り専用 = 1\r\n"
                          "\tテキスト = \"say \\\"hi\\\"\\\\\\n\"\r\n"
                          "\t最大文字数 = 50\r\n"
                          "\t背景色 = [300, -5, 0]\r\n"
                          "\t読み取り専用背景色 = [1, 2, 3]\r\n"
                          "\t枠色 = [4, 5, 6]\r\n"
                          "\t選択色 = [7, 8, 9]\r\n"
                          "\tスクロール位置 = [12, 34]\r\n"
                          "\tＣＧ名 = \"box\"\r\n"
                          "\t文字間隔 = 2\r\n"
                          "\t行間隔 = -3\r\n"
                          "\tパディング = [4, 5, 6, 7]\r\n"));
}

}  // namespace
