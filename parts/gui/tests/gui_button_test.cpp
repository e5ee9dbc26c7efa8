// The button model: the record against bytes laid down from its field table (both versions), the
// cut record keeping what was read, the setters' single notices, the definition keys, the exact
// dump, and the text measure and placement with a fixed-width fake measurer.
#include "parts/gui/gui_button.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/fileimage.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/gui/gui_plain_cg.h"
#include "parts/gui/gui_view.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::ButtonTextSize;
using partsengine::CCharSpriteProperty;
using partsengine::CGUIButtonModel;

// Turns a UTF-8 source literal into the engine's text encoding, so that the Japanese suffixes and
// keys below compare equal to what the model holds.
std::string Utf(const char* s) {
  return common::TextFromUtf8(s);
}

// Counts the notices a model sends its listener. The tests compare the total after a run of
// setters, so a missing notice and a doubled one both show.
class CountUpdates final : public partsengine::IUpdateEvent {
 public:
  void OnUpdate() override { ++count; }
  int count = 0;
};

// Builds the expected record bytes by hand, apart from the model's own writer. Each call returns
// the builder, so a record reads as one chain in field order.
struct ButtonBytes : testsupport::LeBytesOf<ButtonBytes> {};

// The record of a button with every field set apart from its default.
std::vector<uint8_t> HandButtonRecord(int32_t version) {
  // The order and widths here are the format under test, and the cut test counts on its offsets: 4
  // + 4 + 1 + 3 * 4 puts the end of the button colour at 21, and ten four-byte font fields end at
  // 61.
  ButtonBytes b;
  b.I32(120).I32(-4).U8(0).I32(300).I32(-20).I32(7);  // size, enabled, colour kept unclamped
  b.I32(256).I32(24).I32(3).I32(2).I32(1).F32(1.5f).F32(0.25f).I32(9).I32(8).I32(7);  // font bgr
  b.Text("btn");
  // Version 1 has no flat name at all, not an empty one, so the text follows the CG name directly.
  // A reader that ignored the version would take the text for the flat name.
  if (version >= 2) b.Text("flat");
  b.Text("OK\ngo");
  b.I32(9).I32(2).I32(-3);
  return b.bytes;
}

// Checks what Load made of HandButtonRecord for either version. Values out of range, such as the
// height of -4 and the red of 300, must come back as written; only the flat name depends on the
// version.
void ExpectHandFields(const CGUIButtonModel& m, int32_t version) {
  EXPECT_EQ(m.width, 120);
  EXPECT_EQ(m.height, -4);
  EXPECT_FALSE(m.enabled);
  EXPECT_EQ(m.colorR, 300);
  EXPECT_EQ(m.colorG, -20);
  EXPECT_EQ(m.colorB, 7);
  // The record holds both font colours blue first, as 3, 2, 1 and 9, 8, 7, while this constructor
  // takes red first. All six numbers differ, so a swapped channel cannot pass unseen.
  EXPECT_TRUE(m.font.Equals(CCharSpriteProperty(256, 24, 1, 2, 3, 1.5f, 0.25f, 7, 8, 9)));
  EXPECT_EQ(m.cgName, "btn");
  // The state names are not in the record: Load has to derive them from the CG name by adding the
  // suffix of each state.
  EXPECT_EQ(m.cgNames[partsengine::kButtonKeyDown], "btn" + Utf("／ダウン"));
  EXPECT_EQ(m.flatName, version >= 2 ? "flat" : "");
  EXPECT_EQ(m.text, "OK\ngo");
  EXPECT_EQ(m.textPosition, 9);
  EXPECT_EQ(m.charSpace, 2);
  EXPECT_EQ(m.lineSpace, -3);
}

TEST(GUIButtonModelTest, RecordMatchesHandBytesAndRoundTrips) {
  for (int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> bytes = HandButtonRecord(version);
    CGUIButtonModel m;
    fileimage::CFileImageAnalyser reader(bytes);
    ASSERT_TRUE(m.Load(version, reader));
    EXPECT_TRUE(reader.IsEnd());
    ExpectHandFields(m, version);
    // Save takes no version and writes the flat name, so only the version 2 bytes can come back
    // unchanged.
    if (version == 2) {
      fileimage::CFileImageMaker out;
      m.Save(out);
      EXPECT_EQ(out.GetBytes(), bytes);
    }
  }
  // A fresh model's record: the defaults, black font.
  CGUIButtonModel fresh;
  fileimage::CFileImageMaker out;
  fresh.Save(out);
  ButtonBytes want;
  // Size 200 x 30, enabled, and a button grey of 200 in each channel. The font line below has 16
  // as its only non-zero field, the size, and the last line starts with text position 5, the
  // centre.
  want.I32(200).I32(30).U8(1).I32(200).I32(200).I32(200);
  want.I32(0).I32(16).I32(0).I32(0).I32(0).F32(0).F32(0).I32(0).I32(0).I32(0);
  want.Text("").Text("").Text("").I32(5).I32(0).I32(0);
  EXPECT_EQ(out.GetBytes(), want.bytes);
}

TEST(GUIButtonModelTest, CutRecordFailsKeepingWhatWasRead) {
  const std::vector<uint8_t> bytes = HandButtonRecord(2);
  // Tries every length short of the full record, from no bytes at all to one byte missing. Each
  // must fail, and a field that was cut off must keep the default of a new model.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    CGUIButtonModel m;
    fileimage::CFileImageAnalyser reader(part);
    EXPECT_FALSE(m.Load(2, reader));
    // The width is the first four bytes, so it counts as read from a cut of 4 on; before that the
    // default of 200 stays.
    EXPECT_EQ(m.width, cut >= 4 ? 120 : 200);
    EXPECT_EQ(m.colorB, cut >= 21 ? 7 : 200);
    // The font is all or nothing: its 40 bytes end at offset 61.
    EXPECT_EQ(m.font.size, cut >= 61 ? 24 : 16);
    // The name takes four bytes after the font, three letters and the terminator, so it ends at
    // 65. With the letters present but no terminator, at a cut of 64, the name must stay empty.
    EXPECT_EQ(m.cgName, cut >= 65 ? "btn" : "");
  }
}

TEST(GUIButtonModelTest, SettersTellTheListenerOnlyOnChange) {
  CGUIButtonModel m;
  CountUpdates updates;
  m.SetListener(&updates);
  m.SetCGName("");
  m.SetFlatName("");
  m.SetText("");
  m.SetCharSpriteProperty(m.font);
  // All four calls above passed the value already held, so none may reach the listener.
  EXPECT_EQ(updates.count, 0);
  m.SetCGName("a");
  m.SetCGName("a");
  EXPECT_EQ(updates.count, 1);
  EXPECT_EQ(m.cgNames[0], "a" + Utf("／通常"));
  EXPECT_EQ(m.cgNames[1], "a" + Utf("／オン"));
  EXPECT_EQ(m.cgNames[3], "a" + Utf("／無効"));
  m.SetFlatName("f");
  EXPECT_EQ(m.flatNames[2], "f" + Utf("／ダウン"));
  m.SetText("x");
  m.SetCharSpriteProperty(CCharSpriteProperty(0, 20, 0, 0, 0, 0, 0, 0, 0, 0));
  // One notice each for the CG name, the flat name, the text and the font; the repeated CG name
  // added none.
  EXPECT_EQ(updates.count, 4);
  // A fresh model's derived names are the bare suffixes.
  CGUIButtonModel fresh;
  EXPECT_EQ(fresh.flatNames[0], Utf("／通常"));
}

TEST(GUIButtonModelTest, DumpIsExact) {
  const std::vector<uint8_t> bytes = HandButtonRecord(2);
  CGUIButtonModel m;
  fileimage::CFileImageAnalyser reader(bytes);
  ASSERT_TRUE(m.Load(2, reader));
  // Replaces the text with one holding quotes, a backslash and a line feed, the characters that
  // the dump must escape to stay on one line.
  m.SetText("say \"hi\"\\\n");
  std::string out = "kept|";
  m.DumpText("\t", out);
  // The text already in the string must survive, since DumpText appends. Each line carries the
  // given indent and ends in CR LF, and the two font weights print with six decimals.
  EXPECT_EQ(out, Utf("kept|\tサイズ = [120, -4]\r\n"
                     "\t有効 = 0\r\n"
                     "\tボタンの色 = [300, -20, 7]\r\n"
                     "\tフォントタイプ = 256\r\n"
                     "\tフォントサイズ = 24\r\n"
                     "\tフォント色 = [1, 2, 3]\r\n"
                     "\tフォント太さ = 1.500000\r\n"
                     "\tフォント縁取り = 0.250000\r\n"
                     "\tフォント縁取り色 = [7, 8, 9]\r\n"
                     "\tＣＧ名 = \"btn\"\r\n"
                     "\tフラット名 = \"flat\"\r\n"
                     "\tテキスト = \"say \\\"hi\\\"\\\\\\n\"\r\n"
                     "\tテキスト位置 = 9\r\n"
                     "\t文字間隔 = 2\r\n"
                     "\t行間隔 = -3\r\n"));
}

// Loads a definition tree with most keys present, then no tree at all. Keys that are absent, here
// the font type, weights and edge colour, read as zero.
TEST(GUIButtonModelTest, TreeReadsEveryKeyAndMissingKeysGiveZero) {
  using testsupport::Entry;
  using testsupport::ExValue;
  auto ints = [](std::vector<int32_t> values) {
    std::vector<ExValue> elements;
    for (int32_t v : values) elements.push_back(ExValue::Int(v));
    return ExValue::Array(std::move(elements));
  };
  testsupport::ExNode full;
  full.Add(Entry(Utf("サイズ"), ints({64, 18})));
  full.Add(Entry(Utf("有効"), ExValue::Int(2)));  // only 1 enables
  full.Add(Entry(Utf("ボタンの色"), ints({300, 1, -5})));
  full.Add(Entry(Utf("フォントサイズ"), ExValue::Int(22)));
  full.Add(Entry(Utf("フォント色"), ints({300, 5, -1})));
  full.Add(Entry(Utf("ＣＧ名"), ExValue::String("cg")));
  full.Add(Entry(Utf("フラット名"), ExValue::String("fl")));
  full.Add(Entry(Utf("テキスト"), ExValue::String("t")));
  full.Add(Entry(Utf("テキスト位置"), ExValue::Int(3)));
  full.Add(Entry(Utf("文字間隔"), ExValue::Int(4)));
  full.Add(Entry(Utf("行間隔"), ExValue::Int(-2)));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"B", ExValue::Tree(full)}});
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);

  CGUIButtonModel m;
  CountUpdates updates;
  m.SetListener(&updates);
  EXPECT_TRUE(m.LoadFromTree(0, reader->GetTreeReader("B")));
  EXPECT_EQ(m.width, 64);
  EXPECT_EQ(m.height, 18);
  EXPECT_FALSE(m.enabled);
  EXPECT_EQ(m.colorR, 300);
  EXPECT_EQ(m.colorB, -5);
  // Unlike the button colour, which keeps 300 and -5, the font colour is clamped to 0 to 255: 300,
  // 5, -1 becomes 255, 5, 0.
  EXPECT_TRUE(m.font.Equals(CCharSpriteProperty(0, 22, 255, 5, 0, 0, 0, 0, 0, 0)));
  EXPECT_EQ(m.cgNames[0], "cg" + Utf("／通常"));
  EXPECT_EQ(m.flatName, "fl");
  EXPECT_EQ(m.text, "t");
  EXPECT_EQ(m.textPosition, 3);
  EXPECT_EQ(m.charSpace, 4);
  EXPECT_EQ(m.lineSpace, -2);
  // Text and font changed as well but sent no notice, so a listener cannot rely on this count to
  // learn of every loaded field.
  EXPECT_EQ(updates.count, 2);  // the two names went through their setters

  CGUIButtonModel empty;
  // A null tree still counts as loaded. Every field checked drops to zero instead of keeping its
  // default, so the width is 0 rather than 200 and the position 0 rather than 5.
  EXPECT_TRUE(empty.LoadFromTree(0, nullptr));
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.textPosition, 0);
  EXPECT_FALSE(empty.enabled);
}

// Every character 10 pixels wide; the font's cell is 16 high.
int32_t TenWide(const CCharSpriteProperty&, const std::string&) {
  return 10;
}

TEST(ButtonTextPlacementTest, MeasureWalksLinesAndDoubleByteCharacters) {
  const CCharSpriteProperty font;  // size 16, no weights: cell height 16
  struct Case {
    const char* name;
    std::string text;
    int32_t cs, ls;
    int32_t w, h;
  };
  // The heights follow lines * 16 + (lines - 2) * spacing: one line with spacing 4 gives 16 - 4 =
  // 12, three give 48 + 4 = 52. Widths add the character spacing between characters only, so "abc"
  // with 2 is 30 + 2 * 2 = 34.
  const Case cases[] = {
      {"one line", "abc", 0, 0, 30, 16},
      {"spacing after all but the last", "abc", 2, 0, 34, 16},
      {"one line loses one line spacing", "abc", 0, 4, 30, 12},
      {"widest line", "a\nbcd\nef", 0, 4, 30, 3 * 16 + 4},
      {"two-byte characters count once", "\x82\xa0\x82\xa2z", 1, 0, 32, 16},
      {"a lead byte at the end stands alone", "a\x82", 0, 0, 20, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ButtonTextSize size = partsengine::MeasureButtonText(font, c.text, c.cs, c.ls, TenWide);
    EXPECT_EQ(size.width, c.w);
    EXPECT_EQ(size.height, c.h);
  }
}

TEST(ButtonTextPlacementTest, PositionsOverTheThreeByThreeGrid) {
  // A 200 x 30 look with a 40 x 16 text: fx = 154, fy = 8.
  const ButtonTextSize text{40, 16};
  struct Case {
    int32_t position, x, y;
  };
  // Positions 1 to 9 run row by row from the top left, with a margin of 3 on each side: the free
  // space is 200 - 40 - 6 = 154 across, and the columns start at 3, 154 / 2 + 3 = 80 and 154 + 3 =
  // 157. Numbers outside that range give (0, 0).
  const Case cases[] = {{0, 0, 0},   {1, 3, 3},  {2, 80, 3},  {3, 157, 3},  {4, 3, 7},  {5, 80, 7},
                        {6, 157, 7}, {7, 3, 11}, {8, 80, 11}, {9, 157, 11}, {10, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // Starting values that no case expects, so that positions 10 and -1 prove that the offsets are
    // written as zero and not left alone.
    int32_t x = -99, y = -99;
    partsengine::ButtonTextOffset(200, 30, text, c.position, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  // An empty text of a new button: (100, 15).
  int32_t x = 0, y = 0;
  partsengine::ButtonTextOffset(200, 30, {}, 5, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 15);
  // Negative free space divides toward zero: fx = -7 gives -3 + 3 = 0.
  partsengine::ButtonTextOffset(10, 10, {11, 4}, 5, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 3);
}

}  // namespace

// --- the face's looks, read from the construction steps of the face's states

namespace {

using partsengine::CConstructionProcess;
using partsengine::CConstructionSprite;
using partsengine::CGUIPlainCG;
using partsengine::CLLParts;

// A face that only gathers construction steps: it has no surface maker, since these tests compare
// the step lists and never look at pixels.
struct FacePart {
  FacePart() : part(common::AdoptRef(new CLLParts(4, nullptr, nullptr, nullptr))) {}
  FacePart(const FacePart&) = delete;
  FacePart& operator=(const FacePart&) = delete;
  const partsengine::CConstructionProcessList& Steps(uint32_t state) {
    return part->GetSpriteAs<CConstructionSprite>(state)->GetProcessList();
  }
  common::Ref<CLLParts> part;
};

// Surface, the look's steps, then the text step at (x, y).
std::vector<CConstructionProcess> ExpectedLook(const CGUIButtonModel& m,
                                               partsengine::IAddConstructionPartsProcess& look,
                                               int32_t state, int32_t x, int32_t y) {
  // Builds the wanted steps on a part of its own, so the face under test is untouched. The steps
  // are returned as copies because the scratch part and its sprite end with this function.
  FacePart scratch;
  CConstructionSprite* s = scratch.part->GetSpriteAs<CConstructionSprite>(uint32_t(state));
  s->AddCreatePixelSurface(m.width, m.height);
  look.AddProcess(*scratch.part, m.width, m.height, state);
  s->AddTextDraw(x, y, m.text, m.font, m.charSpace, m.lineSpace);
  return {s->GetProcessList().begin(), s->GetProcessList().end()};
}

// The count is checked first because the loop indexes the built list by the wanted one. A wrong
// count leaves only this helper, and the calling test goes on with its next state.
void ExpectSteps(const partsengine::CConstructionProcessList& got,
                 const std::vector<CConstructionProcess>& want) {
  ASSERT_EQ(got.GetCount(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got.Get(i).Equals(want[i])) << "step " << i << ": " << got.Get(i).ToString();
}

// Records each call and appends one fill, so that its steps are told apart from the frame's.
class FakeLook final : public partsengine::IAddConstructionPartsProcess {
 public:
  void AddProcess(CLLParts& parts, int32_t w, int32_t h, int32_t state) override {
    calls.push_back({w, h, state});
    parts.GetSpriteAs<CConstructionSprite>(uint32_t(state))->AddFill(w, h, 1, 2, 3);
  }
  bool HasProcess() override { return true; }
  std::vector<std::vector<int32_t>> calls;
};

// Compares each state with a look composed by hand. For "ab" the centre is 174 / 2 + 3 = 90 and 8
// / 2 + 3 = 7, and the key-down state moves it by one pixel each way.
TEST(ButtonFaceLooksTest, DefaultLooksPerStateWithTheText) {
  struct Case {
    const char* name;
    bool enabled;
    std::string text;
    int32_t x1, y1;  // text in states 1 and 2
    int32_t x3, y3;  // text in state 3
  };
  // "ab" at 10 per character and a cell of 16: fx = 174, fy = 8.
  const Case cases[] = {
      {"new button", true, "", 100, 15, 101, 16},
      {"text centred", true, "ab", 90, 7, 91, 8},
      {"disabled: no key-down shift", false, "ab", 90, 7, 90, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGUIButtonModel m;
    m.enabled = c.enabled;
    m.text = c.text;
    FacePart face;
    partsengine::BuildButtonFaceLooks(m, *face.part, TenWide);
    for (int32_t state = 1; state <= 3; ++state) {
      SCOPED_TRACE(state);
      static constexpr CGUIPlainCG::Builder kFrames[3] = {
          &CGUIPlainCG::FrameNormal, &CGUIPlainCG::FrameCursorOn, &CGUIPlainCG::FrameKeyDown};
      // The frame table starts at 0 while states start at 1. A disabled button uses the one
      // disabled frame in all three states, and the 200s have to match the model's default colour.
      CGUIPlainCG look(c.enabled ? kFrames[state - 1] : &CGUIPlainCG::FrameDisabled, 200, 200, 200);
      ExpectSteps(face.Steps(uint32_t(state)),
                  ExpectedLook(m, look, state, state == 3 ? c.x3 : c.x1, state == 3 ? c.y3 : c.y1));
    }
    // A disabled 200 x 30 state: surface, 14 frame steps, text.
    if (!c.enabled) {
      EXPECT_EQ(face.Steps(2).GetCount(), 16u);
    }
  }
}

TEST(ButtonFaceLooksTest, ModelProcessesReplaceTheFrameAndBadSizesBuildNothing) {
  CGUIButtonModel m;
  FakeLook normal, disabled;
  // The model is given plain pointers to fakes on the stack, so it may only borrow them. The
  // cursor-on and key-down slots stay unset and fall back to the built-in frames.
  m.defaultLooks[partsengine::kButtonNormal] = &normal;
  m.defaultLooks[partsengine::kButtonDisabled] = &disabled;
  FacePart face;
  partsengine::BuildButtonFaceLooks(m, *face.part, TenWide);
  ASSERT_EQ(normal.calls.size(), 1u);
  EXPECT_EQ(normal.calls[0], (std::vector<int32_t>{200, 30, 1}));
  EXPECT_EQ(face.Steps(1).GetCount(), 3u);  // surface, the fake's fill, text
  EXPECT_EQ(face.Steps(2).GetCount(), 9u);  // the built-in highlighted frame
  m.enabled = false;
  partsengine::BuildButtonFaceLooks(m, *face.part, TenWide);
  // When disabled, the one process is run for each of the states 1, 2 and 3, so the last call
  // carries state 3.
  ASSERT_EQ(disabled.calls.size(), 3u);
  EXPECT_EQ(disabled.calls[2], (std::vector<int32_t>{200, 30, 3}));
  // Repeated rebuilds replace the steps rather than piling them up.
  partsengine::BuildButtonFaceLooks(m, *face.part, TenWide);
  EXPECT_EQ(face.Steps(3).GetCount(), 3u);

  // No size: nothing is built and the states keep their steps.
  for (auto size : {std::pair{0, 30}, std::pair{200, -1}}) {
    m.width = size.first;
    m.height = size.second;
    partsengine::BuildButtonFaceLooks(m, *face.part, TenWide);
    // Still the six calls of the two disabled rebuilds above, three each: a width of 0 or a height
    // of -1 must stop the build before a look is asked for steps or the old ones are cleared.
    EXPECT_EQ(disabled.calls.size(), 6u);
    EXPECT_EQ(face.Steps(1).GetCount(), 3u);
  }
  // A face 6 high gets the gradient without the bevel.
  CGUIButtonModel low;
  low.height = 6;
  FacePart lowFace;
  partsengine::BuildButtonFaceLooks(low, *lowFace.part, TenWide);
  // The three steps are the surface, the gradient and the text.
  EXPECT_EQ(lowFace.Steps(1).GetCount(), 3u);
}

}  // namespace
