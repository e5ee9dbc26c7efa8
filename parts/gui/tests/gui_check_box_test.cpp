// The check box model: its record against hand-laid bytes (both versions), the dump and the
// definition keys where they differ from the button's, the six state names, and the box and
// label looks read from the construction steps.
#include "parts/gui/gui_check_box.h"

#include <gtest/gtest.h>

#include <string>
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

using partsengine::CCharSpriteProperty;
using partsengine::CConstructionProcess;
using partsengine::CConstructionSprite;
using partsengine::CGUICheckBoxModel;
using partsengine::CGUIPlainCG;
using partsengine::CLLParts;

// Turns a UTF-8 literal into the engine's own text encoding. Keys, suffixes and dumps are compared
// in that form, so Japanese literals in these tests have to pass through here.
std::string CheckUtf(const char* s) {
  return common::TextFromUtf8(s);
}

struct CheckBytes : testsupport::LeBytesOf<CheckBytes> {};

// Lays the record down field by field in the order Load reads it: size, checked byte, box colour,
// font, names, text, position, button mode and the two spacings. The font's colours are stored
// blue first, so 30, 20, 10 reads back as red 10, green 20, blue 30, and the edge's 3, 2, 1 as 1,
// 2, 3.
std::vector<uint8_t> HandCheckRecord(int32_t version) {
  CheckBytes b;
  b.I32(24).I32(20).U8(1).I32(10).I32(20).I32(30);
  b.I32(1).I32(18).I32(30).I32(20).I32(10).F32(0.5f).F32(0).I32(3).I32(2).I32(1);
  b.Text("cb");
  // The flat name exists only from version 2 on. For version 1 the label follows the CG name
  // directly, so reading with the wrong version would shift every later field.
  if (version >= 2) b.Text("fb");
  b.Text("label").I32(6).U8(2).I32(1).I32(2);  // a button-mode byte of 2 reads as off
  return b.bytes;
}

TEST(GUICheckBoxModelTest, RecordMatchesHandBytesAndRoundTrips) {
  for (int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> bytes = HandCheckRecord(version);
    CGUICheckBoxModel m;
    fileimage::CFileImageAnalyser reader(bytes);
    ASSERT_TRUE(m.Load(version, reader));
    // Matching values alone would not reveal a trailing field left unread; reaching the end shows
    // that the reader used the whole record for this version.
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(m.width, 24);
    EXPECT_EQ(m.height, 20);
    EXPECT_TRUE(m.checked);
    EXPECT_EQ(m.colorG, 20);
    EXPECT_TRUE(m.font.Equals(CCharSpriteProperty(1, 18, 10, 20, 30, 0.5f, 0, 1, 2, 3)));
    // The record holds only the base name "cb". Load derives the six look names from it, and index
    // 4 is the second of the checked ones.
    EXPECT_EQ(m.cgNames[4], "cb" + CheckUtf("／チェック／オン"));
    EXPECT_EQ(m.flatName, version >= 2 ? "fb" : "");
    EXPECT_EQ(m.text, "label");
    EXPECT_EQ(m.textPosition, 6);
    EXPECT_FALSE(m.buttonMode);
    EXPECT_EQ(m.charSpace, 1);
    EXPECT_EQ(m.lineSpace, 2);
    // Cut anywhere: false.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
      CGUICheckBoxModel c;
      fileimage::CFileImageAnalyser r(part);
      EXPECT_FALSE(c.Load(version, r)) << cut;
    }
  }
  // The second half checks the defaults through Save: a fresh model is written with only the
  // button mode changed, so its byte must come out as 1.
  CGUICheckBoxModel fresh;
  fresh.buttonMode = true;
  fileimage::CFileImageMaker out;
  fresh.Save(out);
  CheckBytes want;
  want.I32(16).I32(16).U8(0).I32(200).I32(200).I32(200);
  want.I32(0).I32(16).I32(255).I32(255).I32(255).F32(0).F32(0).I32(0).I32(0).I32(0);
  // Three empty texts stand for CG name, flat name and label. Save takes no version and writes the
  // flat name, so its output has the version 2 layout.
  want.Text("").Text("").Text("").I32(4).U8(1).I32(0).I32(0);
  EXPECT_EQ(out.GetBytes(), want.bytes);
}

TEST(GUICheckBoxModelTest, DumpAndTreeKeys) {
  using testsupport::Entry;
  using testsupport::ExValue;
  // Only five keys are given. The keys left out must read as 0 or empty and not keep the
  // constructor's defaults, which is why the dump below shows size [0, 0] and not 16 by 16.
  testsupport::ExNode node;
  node.Add(Entry(CheckUtf("チェック状態"), ExValue::Int(1)));
  node.Add(Entry(CheckUtf("ボタンモード"), ExValue::Int(1)));
  node.Add(Entry(CheckUtf("テキスト"), ExValue::String("on")));
  node.Add(Entry(CheckUtf("テキスト位置"), ExValue::Int(2)));
  node.Add(Entry(CheckUtf("ＣＧ名"), ExValue::String("c")));
  const std::vector<uint8_t> image = testsupport::MakeExImage({{"C", ExValue::Tree(node)}});
  auto reader = common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);
  CGUICheckBoxModel m;
  EXPECT_TRUE(m.LoadFromTree(0, reader->GetTreeReader("C")));
  // The reader is released before the model is looked at, so the model must hold its own copies of
  // the strings.
  reader.reset();
  EXPECT_TRUE(m.checked);
  EXPECT_TRUE(m.buttonMode);
  // The text "on" is not empty, so it is the button mode alone that hides the label here.
  EXPECT_FALSE(m.IsLabelShown());
  std::string out;
  m.DumpText("  ", out);
  // Compared as one string, which pins the order of the keys, the indent taken from the prefix,
  // the CRLF endings and the six decimals of the floats.
  EXPECT_EQ(out, CheckUtf("  サイズ = [0, 0]\r\n"
                          "  チェック状態 = 1\r\n"
                          "  ボタンの色 = [0, 0, 0]\r\n"
                          "  フォントタイプ = 0\r\n"
                          "  フォントサイズ = 0\r\n"
                          "  フォント色 = [0, 0, 0]\r\n"
                          "  フォント太さ = 0.000000\r\n"
                          "  フォント縁取り = 0.000000\r\n"
                          "  フォント縁取り色 = [0, 0, 0]\r\n"
                          "  ＣＧ名 = \"c\"\r\n"
                          "  フラット名 = \"\"\r\n"
                          "  テキスト = \"on\"\r\n"
                          "  テキスト位置 = 2\r\n"
                          "  ボタンモード = 1\r\n"
                          "  文字間隔 = 0\r\n"
                          "  行間隔 = 0\r\n"));
  // The six names of a base, unchecked first.
  const char* const suffixes[] = {"／通常",           "／オン",           "／ダウン",
                                  "／チェック／通常", "／チェック／オン", "／チェック／ダウン"};
  for (int32_t i = 0; i < partsengine::kCheckBoxLookCount; ++i)
    EXPECT_EQ(m.cgNames[i], "c" + CheckUtf(suffixes[i])) << i;
}

// Holds one reference-counted parts object for a test to build steps into. It serves both for the
// result and for the expected steps, and copying is disabled so that two wrappers never share the
// same parts.
struct CheckPart {
  CheckPart() : part(common::AdoptRef(new CLLParts(6, nullptr, nullptr, nullptr))) {}
  CheckPart(const CheckPart&) = delete;
  CheckPart& operator=(const CheckPart&) = delete;
  // Uses the sprite without a null check, so it is meant for states that yield a construction
  // sprite.
  const partsengine::CConstructionProcessList& Steps(uint32_t state) {
    return part->GetSpriteAs<CConstructionSprite>(state)->GetProcessList();
  }
  common::Ref<CLLParts> part;
};

// Stands in for font measuring. It is asked per character, so "ab" comes to 20 and "abc" to 30 on
// any machine, whatever fonts are installed.
int32_t CheckTenWide(const CCharSpriteProperty&, const std::string&) {
  return 10;
}

// For each state the expected steps are laid into scratch parts with the same drawing calls and
// then compared one by one with what the builder made, so a failure names the state and the step.
TEST(CheckBoxLooksTest, BoxLooksFollowCheckedAndButtonMode) {
  using B = CGUIPlainCG::Builder;
  struct Case {
    const char* name;
    bool checked, buttonMode;
    // Indexed by state - 1. In button mode a checked box shows the pressed frame even at rest, so
    // states 1 and 3 share a builder.
    B builders[3];
    int32_t tx, ty;  // text offset in states 1 and 2 (state 3 adds 1)
  };
  // Box 40 x 30, position 4: no text outside button mode (fy = 24, y = 15); in button mode "ab"
  // measures 20 x 16 (fy = 8, y = 7).
  const Case cases[] = {
      {"unchecked",
       false,
       false,
       {&CGUIPlainCG::FrameNormal, &CGUIPlainCG::FrameCursorOn, &CGUIPlainCG::FrameKeyDown},
       3,
       15},
      {"checked",
       true,
       false,
       {&CGUIPlainCG::CheckNormal, &CGUIPlainCG::CheckCursorOn, &CGUIPlainCG::CheckKeyDown},
       3,
       15},
      {"checked in button mode",
       true,
       true,
       {&CGUIPlainCG::FrameKeyDown, &CGUIPlainCG::FrameKeyDownCursorOn, &CGUIPlainCG::FrameKeyDown},
       3,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGUICheckBoxModel m;
    m.width = 40;
    m.height = 30;
    m.text = "ab";
    m.checked = c.checked;
    m.buttonMode = c.buttonMode;
    CheckPart box;
    partsengine::BuildCheckBoxLooks(m, *box.part, CheckTenWide);
    // Outside button mode the text belongs to the label. The box still gets a text step, but an
    // empty one, and leaving that step out would change the count.
    const std::string text = c.buttonMode ? "ab" : "";
    for (int32_t state = 1; state <= 3; ++state) {
      SCOPED_TRACE(state);
      CheckPart scratch;
      CConstructionSprite* s = scratch.part->GetSpriteAs<CConstructionSprite>(uint32_t(state));
      s->AddCreatePixelSurface(40, 30);
      // Surface, frame, text: the order matters because the lists are compared by index and the
      // text has to be drawn over the frame.
      CGUIPlainCG(c.builders[state - 1], 200, 200, 200).AddProcess(*scratch.part, 40, 30, state);
      // The pressed state moves the text one pixel right and down. For the unchecked case 3, 15
      // becomes 4, 16.
      const int32_t shift = state == 3 ? 1 : 0;
      s->AddTextDraw(c.tx + shift, c.ty + shift, text, m.font, 0, 0);
      const auto& got = box.Steps(uint32_t(state));
      // Stops on a different count, because the loop below indexes both lists with the same
      // number.
      ASSERT_EQ(got.GetCount(), s->GetProcessList().GetCount());
      for (size_t i = 0; i < got.GetCount(); ++i)
        EXPECT_TRUE(got.Get(i).Equals(s->GetProcessList().Get(i))) << i;
    }
  }
}

TEST(CheckBoxLooksTest, LabelStepsOnlyWhenShown) {
  CGUICheckBoxModel m;
  m.text = "abc";
  CheckPart label;
  partsengine::BuildCheckBoxLabel(m, *label.part, CheckTenWide);
  const auto& steps = label.Steps(1);
  ASSERT_EQ(steps.GetCount(), 3u);
  EXPECT_EQ(steps.Get(0).command, partsengine::kConstructCreateSurface);
  // Three characters of 10 give 30, and the height of 16 is the default font size.
  EXPECT_EQ(steps.Get(0).destRect.width, 30);
  EXPECT_EQ(steps.Get(0).destRect.height, 16);
  EXPECT_EQ(steps.Get(1).command, partsengine::kConstructFillAlphaOnly);
  EXPECT_EQ(steps.Get(2).command, partsengine::kConstructTextDrawCopy);
  EXPECT_EQ(steps.Get(2).text, "abc");
  // The label has one look for all situations, so only state 1 receives steps.
  EXPECT_TRUE(label.Steps(2).IsEmpty());

  // Hidden (button mode, or no text) or measuring nothing: the last image stays.
  m.buttonMode = true;
  // The text is changed as well, so a rebuild that wrongly took place would show "other" in the
  // step instead of "abc".
  m.text = "other";
  partsengine::BuildCheckBoxLabel(m, *label.part, CheckTenWide);
  EXPECT_EQ(label.Steps(1).Get(2).text, "abc");
  m.buttonMode = false;
  // The label may be shown again and has text, but the measurer returns 0. A surface of no width
  // is not built, so the old steps stay.
  partsengine::BuildCheckBoxLabel(m, *label.part,
                                  [](const CCharSpriteProperty&, const std::string&) { return 0; });
  EXPECT_EQ(label.Steps(1).Get(2).text, "abc");
}

}  // namespace
