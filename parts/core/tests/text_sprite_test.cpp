// The text sprite: which setters lay the text out again, the layout operations, the saved record
// laid down by hand and cut at every offset, the dump with its code page 936 labels, the
// definition tree, and the kind factory's row.
#include "parts/core/text_sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_surface.h"
#include "parts/core/tests/text_fixture.h"
#include "render/sprites/sprite.h"
#include "tests/support/ex_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using partsengine::CTextSprite;
using texttest::PackFont;

// One reference, released at the end of the scope.
common::Ref<CTextSprite> MakeTextSprite() {
  return common::AdoptRef(new CTextSprite());
}

// Turns a UTF-8 literal into the code page 936 bytes used for dump labels and tree keys. The four
// characters of "テキスト" take 12 bytes in this source and 8 after the conversion.
std::string Gbk(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

class TextSpriteTest : public texttest::TextWorldTest {
 protected:
  // A sprite with the pack font and text "ab", its changed flag cleared, and a mark on its first
  // segment that only a new layout removes.
  static void Prepare(CTextSprite& s) {
    s.SetFontProperty(PackFont());
    s.SetText("ab");
    // The setters above raise the flag themselves, so it is cleared after them. The mark below
    // comes last for the same reason: a layout after it would take it away.
    s.ClearChanged();
    // Put straight on the segment and not through the sprite, so the sprite's own highlight list
    // does not know of it and cannot bring it back after a layout.
    s.Segments()[0]->AddHighlight(partsengine::CTextHighlightModel(0, 1, 1, 1, 1));
  }
  // No segments counts as laid out too, since the marked segment is gone in that case.
  static bool LaidOut(const CTextSprite& s) {
    return s.Segments().empty() || s.Segments()[0]->GetHighlights().empty();
  }
};

// The two results are independent. Ruby character space, time per character, surface area and
// highlights raise the changed flag but leave the segments standing; advancing the clock does
// neither.
TEST_F(TextSpriteTest, SettersStoreAndLayOutOnlyWhereTheyShould) {
  struct Case {
    const char* name;
    std::function<void(CTextSprite&)> apply;
    bool changed, laidOut;
  };
  // The rows expecting no change pass a value the sprite already has, or one it refuses. Colour
  // 300, 999, 256 clamps to 255, 255, 255, the colour already set, so the comparison has to follow
  // the clamping. Alignment 7 is the value a new sprite starts with. Rebuild raises the flag
  // although no setting differs.
  const Case cases[] = {
      {"font type unchanged", [](CTextSprite& s) { s.SetFontType(510); }, false, false},
      {"font size", [](CTextSprite& s) { s.SetFontSize(10); }, true, true},
      {"font colour clamped equal", [](CTextSprite& s) { s.SetFontColor(300, 999, 256); }, false,
       false},
      {"font colour", [](CTextSprite& s) { s.SetFontColor(1, 2, 3); }, true, true},
      {"font weight", [](CTextSprite& s) { s.SetFontWeight(1.0f); }, true, true},
      {"edge colour", [](CTextSprite& s) { s.SetEdgeColor(0, 0, 1); }, true, true},
      {"edge weight", [](CTextSprite& s) { s.SetEdgeWeight(2.0f); }, true, true},
      {"ruby font", [](CTextSprite& s) { s.SetRubyFontProperty(PackFont()); }, true, true},
      {"char space", [](CTextSprite& s) { s.SetCharSpace(3); }, true, true},
      {"line space", [](CTextSprite& s) { s.SetLineSpace(3); }, true, true},
      {"ruby char space", [](CTextSprite& s) { s.SetRubyCharSpace(3); }, true, false},
      {"show line breaks", [](CTextSprite& s) { s.SetShowLineBreaks(true); }, true, true},
      {"time per char", [](CTextSprite& s) { s.SetTimePerChar(40); }, true, false},
      {"alignment", [](CTextSprite& s) { s.SetAlignment(5); }, true, true},
      {"alignment unchanged", [](CTextSprite& s) { s.SetAlignment(7); }, false, false},
      {"tags", [](CTextSprite& s) { s.SetTagsEnabled(true); }, true, true},
      {"surface area", [](CTextSprite& s) { s.SetSurfaceArea(1, 2, 3, 4); }, true, false},
      {"negative surface area", [](CTextSprite& s) { s.SetSurfaceArea(0, 0, 100, -1); }, false,
       false},
      {"same text", [](CTextSprite& s) { s.SetText("ab"); }, false, false},
      {"new text", [](CTextSprite& s) { s.SetText("ba"); }, true, true},
      {"highlight", [](CTextSprite& s) { s.SetHighlight(0, 1, 1, 2, 3); }, true, false},
      {"clear highlights", [](CTextSprite& s) { s.ClearHighlights(); }, true, false},
      {"rebuild", [](CTextSprite& s) { s.Rebuild(); }, true, true},
      {"clock", [](CTextSprite& s) { s.AdvanceTime(5); }, false, false},
  };
  for (const Case& c : cases) {
    // A new sprite for each row, so that neither the flag nor a lost mark carries over from the
    // setter before.
    auto s = MakeTextSprite();
    Prepare(*s.get());
    c.apply(*s.get());
    EXPECT_EQ(s->IsChanged(), c.changed) << c.name;
    EXPECT_EQ(LaidOut(*s.get()), c.laidOut) << c.name;
  }

  auto s = MakeTextSprite();
  Prepare(*s.get());
  s->SetSurfaceArea(5, 6, 7, 8);
  // A negative height refuses the whole call: the area stays (5, 6, 7, 8) instead of taking part
  // of the new values. An area of four zeros is accepted and takes the window away again.
  s->SetSurfaceArea(0, 0, 100, -1);
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect(5, 6, 7, 8)));
  s->SetSurfaceArea(0, 0, 0, 0);
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect()));
  EXPECT_EQ(s->GetFontColor().r, 255);
  // Each channel is clamped on its own, -5 to 0 and 300 to 255, and alpha stays 255 because the
  // setter does not take one.
  s->SetFontColor(-5, 300, 7);
  EXPECT_EQ(s->GetFontColor().r, 0);
  EXPECT_EQ(s->GetFontColor().g, 255);
  EXPECT_EQ(s->GetFontColor().a, 255);
}

// Both setters only store their value; the existing segments keep the old one until a layout runs.
// After Rebuild, "ab" at 40 per character ends at 80.
TEST_F(TextSpriteTest, TimingChangesWaitForTheNextLayout) {
  auto s = MakeTextSprite();
  Prepare(*s.get());
  s->SetTimePerChar(40);
  EXPECT_EQ(s->Segments()[0]->GetEndTime(), 0);
  s->Rebuild();
  EXPECT_EQ(s->Segments()[0]->GetEndTime(), 80);
  s->SetRubyCharSpace(9);
  EXPECT_EQ(s->Segments()[0]->GetRubyCharSpace(), 0);
  s->Rebuild();
  EXPECT_EQ(s->Segments()[0]->GetRubyCharSpace(), 9);
}

TEST_F(TextSpriteTest, TextGrowsAndLosesItsFirstLine) {
  auto s = MakeTextSprite();
  s->SetFontProperty(PackFont());
  s->SetTagsEnabled(true);
  // A tag split over two additions works once the text is whole.
  s->AddText("a@time 5");
  s->AddText("0@b");
  // The stored text keeps its tags; they are taken out only when it is cut into segments. Each
  // addition has to parse the whole text again, because neither "@time 5" nor "0@b" holds the
  // complete tag. The time of 50 applies to what follows the tag, here "b".
  EXPECT_EQ(s->GetText(), "a@time 50@b");
  ASSERT_EQ(s->Segments().size(), 2u);
  EXPECT_EQ(s->Segments()[1]->GetText(), "b");
  EXPECT_EQ(s->Segments()[1]->GetTimePerChar(), 50);
  // The two additions end up in one run that holds the joined text, not in one run each.
  ASSERT_EQ(s->GetDecoratedRuns().size(), 1u);
  EXPECT_EQ(s->GetDecoratedRuns()[0]->text, "a@time 50@b");

  struct Case {
    // The line is removed together with its line feed, so "\n" becomes empty. Text without a line
    // feed is left as it is: "ab" stays "ab".
    std::string text, after;
  } const cases[] = {{"ab", "ab"}, {"\n", ""}, {"a\nb\nc", "b\nc"}, {"", ""}};
  for (const Case& c : cases) {
    auto t = MakeTextSprite();
    t->SetText(c.text);
    t->RemoveFirstLine();
    EXPECT_EQ(t->GetText(), c.after) << c.text;
  }
}

TEST_F(TextSpriteTest, DrawMeasuresAndHitTestsTheLaidOutText) {
  auto s = MakeTextSprite();
  s->SetFontProperty(PackFont());
  s->SetText("ab\nc");
  EXPECT_TRUE(s->HasSurface());
  EXPECT_EQ(s->GetSurfaceNumber(), -1);
  // The width is that of the widest line, "ab" with 4 + 6 = 10, and the height is two lines of 8.
  // Once a surface area is set, its size is reported instead, 6 by 9 below.
  EXPECT_EQ(s->GetWidth(), 10);
  EXPECT_EQ(s->GetHeight(), 16);
  s->SetSurfaceArea(0, 0, 6, 9);
  EXPECT_EQ(s->GetWidth(), 6);
  EXPECT_EQ(s->GetHeight(), 9);
  s->SetSurfaceArea(0, 0, 0, 0);
  const partsengine::CPartsProjection projection(1024, 768);
  // Nothing shows before the clock moves; the hit test draws first.
  s->Draw(projection);
  EXPECT_EQ(s->Segments()[0]->MainChars()[0]->GetSprite()->GetAlpha(), 0);
  s->AdvanceTime(1);
  // x 5 falls in "b", which covers x 4 to 9, while x 12 is past the end of the line. AdvanceTime
  // does not draw, so the alpha of 255 checked below comes from the draw inside the hit test.
  EXPECT_TRUE(s->HitTest(5, 3, projection, true));
  EXPECT_FALSE(s->HitTest(12, 3, projection, false));
  EXPECT_EQ(s->Segments()[0]->MainChars()[0]->GetSprite()->GetAlpha(), 255);
  // A window that cuts every character away leaves nothing to hit where they were drawn before.
  s->SetSurfaceArea(20, 0, 10, 8);
  EXPECT_FALSE(s->HitTest(5, 3, projection, false));
  s->SetSurfaceArea(0, 0, 0, 0);
  std::vector<pirrow::CSprite*> sprites;
  s->CollectSurfaces(sprites);
  // One sprite for each of "a", "b" and "c"; the line break adds none. The pointers are borrowed
  // from the sprite, and the flag set next is read back through them.
  EXPECT_EQ(sprites.size(), 3u);
  s->SetSpriteFlag(1);
  EXPECT_EQ(sprites[0]->GetMipmaps(), 1);
  s->ResetTime();
  EXPECT_EQ(s->GetElapsed(), 0);
  // The sprite's clock wraps where a segment's times saturate: INT_MAX + 1 is INT_MIN, and one
  // more gives INT_MIN + 1.
  s->AdvanceTime(INT_MAX);
  s->AdvanceTime(2);
  EXPECT_EQ(s->GetElapsed(), INT_MIN + 1);
}

// The record of a sprite with two highlights, tags on and dash joining off.
std::vector<uint8_t> HandRecord() {
  // The order of the calls is the file format. Each decoration is twelve fields of four bytes, 48
  // in total. It stores its colours blue first, so 3, 2, 1 is dumped as [1, 2, 3], while a
  // highlight's colour stands in the order the dump prints it.
  testsupport::LeBytes b;
  // base decoration: type, size, b, g, r, weight, edge weight, eb, eg, er, char and line space
  b.I32(510).I32(8).I32(3).I32(2).I32(1).F32(0.5f).F32(0.0f).I32(0).I32(0).I32(0).I32(2).I32(4);
  // ruby decoration
  b.I32(510).I32(8).I32(255).I32(255).I32(255).F32(0.0f).F32(0.0f).I32(0).I32(0).I32(0).I32(0).I32(
      0);
  b.Raw({1});                       // line breaks shown
  b.I32(25).I32(40).I32(5);         // elapsed, time per character, alignment
  b.I32(1).I32(2).I32(30).I32(40);  // surface area
  b.I32(2);                         // highlights
  b.I32(0).I32(2).I32(10).I32(20).I32(30);
  // -1 and 256 do not fit a colour byte. They are here to show that loading, saving and dumping
  // pass highlight colours on unclamped.
  b.I32(3).I32(1).I32(-1).I32(256).I32(7);
  // Holds a quote, a backslash and a line feed, the three characters that the dump has to escape.
  b.Text("a\"b\\\nc");
  b.Raw({1});  // tags
  b.Raw({0});  // dash join
  return b.bytes;
}

TEST_F(TextSpriteTest, RecordRoundTripAndDumpAreByteExact) {
  const std::vector<uint8_t> record = HandRecord();
  auto s = MakeTextSprite();
  // Cleared first, so that the flag checked after Load was raised by Load.
  s->ClearChanged();
  fileimage::CFileImageAnalyser reader(record.data(), uint32_t(record.size()));
  ASSERT_TRUE(s->Load(1, reader));
  EXPECT_TRUE(s->IsChanged());
  EXPECT_EQ(s->GetElapsed(), 25);
  EXPECT_EQ(s->GetTimePerChar(), 40);
  EXPECT_EQ(s->GetAlignment(), 5);
  EXPECT_TRUE(s->GetShowLineBreaks());
  EXPECT_TRUE(s->GetTagsEnabled());
  EXPECT_FALSE(s->GetDashJoin());
  // Inclusive end of the second range: 3 + 1 - 1 = 3.
  EXPECT_EQ(s->GetHighlights()[1].end, 3);
  // Laid out after loading: "a\"b\\" " (shown line break) break "c".
  EXPECT_FALSE(s->Segments().empty());

  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(s->Save(writer));
  // Equal bytes also cover what the dump leaves out: the elapsed time of 25 is saved but has no
  // line in the dump.
  EXPECT_EQ(writer.GetBytes(), record);

  std::string dump;
  EXPECT_TRUE(s->DumpText("P", dump));
  // The caller's prefix opens each line and every level of nesting adds "*\t". The order is not
  // that of the record: the text and the two switches come before the highlights, and the
  // decorations come last. Lines end in CR LF and weights have six decimals.
  const std::string expected =
      Gbk("P改行を表示する = 1\r\n"
          "P一文字辺りの表示時間 = 40\r\n"
          "Pテキスト位置 = 5\r\n"
          "Pサーフェイスエリア = [1, 2, 30, 40]\r\n"
          "Pテキスト = \"a\\\"b\\\\\\nc\"\r\n"
          "Pタグ処理有効 = 1\r\n"
          "Pダッシュ結合有効 = 0\r\n"
          "Pハイライト\r\n"
          "P*\t要素0\r\n"
          "P*\t*\t開始位置 = 0\r\n"
          "P*\t*\t文字数 = 2\r\n"
          "P*\t*\t色 = [10, 20, 30]\r\n"
          "P*\t要素1\r\n"
          "P*\t*\t開始位置 = 3\r\n"
          "P*\t*\t文字数 = 1\r\n"
          "P*\t*\t色 = [-1, 256, 7]\r\n"
          "Pテキスト装飾\r\n"
          "P*\tフォントタイプ = 510\r\n"
          "P*\tフォントサイズ = 8\r\n"
          "P*\tフォント色 = [1, 2, 3]\r\n"
          "P*\tフォント太さ = 0.500000\r\n"
          "P*\tフォント縁取り = 0.000000\r\n"
          "P*\tフォント縁取り色 = [0, 0, 0]\r\n"
          "P*\t字間隔 = 2\r\n"
          "P*\t行間隔 = 4\r\n"
          "Pルビ装飾\r\n"
          "P*\tフォントタイプ = 510\r\n"
          "P*\tフォントサイズ = 8\r\n"
          "P*\tフォント色 = [255, 255, 255]\r\n"
          "P*\tフォント太さ = 0.000000\r\n"
          "P*\tフォント縁取り = 0.000000\r\n"
          "P*\tフォント縁取り色 = [0, 0, 0]\r\n"
          "P*\t字間隔 = 0\r\n"
          "P*\t行間隔 = 0\r\n");
  EXPECT_EQ(dump, expected);
  // The text label in code page 936 bytes.
  EXPECT_NE(dump.find("P\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8 = \""), std::string::npos);

  // A reloaded sprite dumps the same.
  fileimage::CFileImageAnalyser again(writer.GetBytes().data(), uint32_t(writer.GetBytes().size()));
  auto copy = MakeTextSprite();
  ASSERT_TRUE(copy->Load(1, again));
  std::string copyDump;
  copy->DumpText("P", copyDump);
  EXPECT_EQ(copyDump, dump);
}

TEST_F(TextSpriteTest, EveryCutOfTheRecordFailsAndLeavesAUsableSprite) {
  const std::vector<uint8_t> record = HandRecord();
  const partsengine::CPartsProjection projection(1024, 768);
  // Runs from an empty record up to one that lacks just its last byte, the dash switch. Even that
  // one must fail, so no field at the end is optional.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    auto s = MakeTextSprite();
    // Gives the sprite a layout beforehand; without it, the empty segment list after the failed
    // load would prove nothing.
    s->SetText("keep");
    fileimage::CFileImageAnalyser reader(record.data(), uint32_t(cut));
    EXPECT_FALSE(s->Load(1, reader)) << cut;
    EXPECT_TRUE(s->Segments().empty()) << cut;
    // Still usable: draws, measures, lays out again.
    s->Draw(projection);
    EXPECT_EQ(s->GetWidth(), 0) << cut;
    s->Rebuild();
    s->Draw(projection);
  }

  // Counts from a hostile record: a huge count reads what is there and stops; a negative one
  // reads no ranges and goes on with the text.
  struct Case {
    int32_t count;
    bool loads;
  } const cases[] = {{INT_MAX, false}, {-1, true}, {INT_MIN, true}};
  for (const Case& c : cases) {
    testsupport::LeBytes b;
    // Only the count matters here, so the two decorations come from the sprite's own Save code
    // instead of being laid down by hand. The zeros and the 7 after them are line breaks, elapsed
    // time, time per character, alignment and surface area.
    fileimage::CFileImageMaker decorations;
    partsengine::CTextDecoration().Save(decorations);
    partsengine::CTextDecoration().Save(decorations);
    b.Raw(decorations.GetBytes()).Raw({0}).I32(0).I32(0).I32(7).I32(0).I32(0).I32(0).I32(0);
    // With INT_MAX as count, the text and two switches are read as the first range. They are
    // shorter than its 20 bytes, so the load fails right there.
    b.I32(c.count).Text("x").Raw({0}).Raw({1});
    auto s = MakeTextSprite();
    // An old range that has to be gone afterwards, whether the load succeeds or fails.
    s->AddHighlight(1, 1, 1, 1, 1);
    fileimage::CFileImageAnalyser reader(b.bytes.data(), uint32_t(b.bytes.size()));
    EXPECT_EQ(s->Load(1, reader), c.loads) << c.count;
    EXPECT_TRUE(s->GetHighlights().empty()) << c.count;
    if (c.loads) {
      EXPECT_EQ(s->GetText(), "x") << c.count;
    }
  }
}

TEST_F(TextSpriteTest, DefinitionTreeReadsSettingsAndMissingDashKeyTurnsJoiningOff) {
  using testsupport::Entry;
  using testsupport::ExValue;
  auto ints = [](std::vector<int32_t> values) {
    std::vector<ExValue> elements;
    for (int32_t v : values) elements.push_back(ExValue::Int(v));
    return ExValue::Array(std::move(elements));
  };
  testsupport::ExNode full;
  full.Add(Entry(Gbk("改行を表示する"), ExValue::Int(1)));
  full.Add(Entry(Gbk("一文字辺りの表示時間"), ExValue::Int(30)));
  full.Add(Entry(Gbk("テキスト位置"), ExValue::Int(9)));
  full.Add(Entry(Gbk("サーフェイスエリア"), ints({1, 2, 3, 4})));
  full.Add(Entry(Gbk("テキスト"), ExValue::String("ab")));
  full.Add(Entry(Gbk("タグ処理有効"), ExValue::Int(1)));
  full.Add(Entry(Gbk("ダッシュ結合有効"), ExValue::Int(1)));
  // Add returns the node stored in the tree, so the groups added through this reference become
  // part of "full".
  testsupport::ExNode& ranges = full.Add(testsupport::Group(Gbk("ハイライト")));
  ranges.Add(testsupport::Group(
      Gbk("要素0"), {Entry(Gbk("開始位置"), ExValue::Int(1)), Entry(Gbk("文字数"), ExValue::Int(2)),
                     Entry(Gbk("色"), ints({4, 5, 6}))}));
  // Has a start but no length or colour. The missing keys read as 0, so the range is kept, with
  // length 0, and not dropped.
  ranges.Add(testsupport::Group(Gbk("要素1"), {Entry(Gbk("開始位置"), ExValue::Int(7))}));
  testsupport::ExNode& base = full.Add(testsupport::Group(Gbk("テキスト装飾")));
  base.Add(Entry(Gbk("フォントタイプ"), ExValue::Int(510)));
  base.Add(Entry(Gbk("フォントサイズ"), ExValue::Int(8)));
  // Only the text is given, which shows what a load makes of each absent key.
  testsupport::ExNode bare;
  bare.Add(Entry(Gbk("テキスト"), ExValue::String("cd")));
  const std::vector<uint8_t> image =
      testsupport::MakeExImage({{"Full", ExValue::Tree(full)}, {"Bare", ExValue::Tree(bare)}});
  const auto reader =
      common::AdoptRef(exfile::CreateEXReaderFromBinary(image.data(), image.size()));
  ASSERT_NE(reader, nullptr);

  auto s = MakeTextSprite();
  ASSERT_TRUE(s->LoadFromTree(0, common::CEXTreeReader(reader->GetTreeReader("Full"))));
  EXPECT_TRUE(s->GetShowLineBreaks());
  EXPECT_EQ(s->GetTimePerChar(), 30);
  EXPECT_EQ(s->GetAlignment(), 9);
  EXPECT_TRUE(s->GetSurfaceArea().IsEqual(common::CRect(1, 2, 3, 4)));
  EXPECT_EQ(s->GetText(), "ab");
  EXPECT_TRUE(s->GetTagsEnabled());
  EXPECT_TRUE(s->GetDashJoin());
  ASSERT_EQ(s->GetHighlights().size(), 2u);
  EXPECT_EQ(s->GetHighlights()[0].end, 2);
  EXPECT_EQ(s->GetHighlights()[0].b, 6);
  EXPECT_EQ(s->GetHighlights()[1].start, 7);
  EXPECT_EQ(s->GetHighlights()[1].length, 0);
  EXPECT_EQ(s->GetFontType(), 510);
  // The ruby decoration's sub-tree is missing: every field 0.
  EXPECT_EQ(s->GetRubyFontProperty().size, 0);
  EXPECT_EQ(s->Segments().size(), 1u);

  auto fresh = MakeTextSprite();
  // Joining is on in a new sprite, so the false after the load comes from the missing key.
  // Alignment goes the same way, from its starting 7 to 0: a load replaces such settings instead
  // of keeping them.
  EXPECT_TRUE(fresh->GetDashJoin());
  ASSERT_TRUE(fresh->LoadFromTree(0, common::CEXTreeReader(reader->GetTreeReader("Bare"))));
  EXPECT_FALSE(fresh->GetDashJoin());
  EXPECT_EQ(fresh->GetText(), "cd");
  EXPECT_EQ(fresh->GetAlignment(), 0);
  EXPECT_TRUE(fresh->GetHighlights().empty());
}

TEST_F(TextSpriteTest, KindFactoryMakesTextSprites) {
  // The factory hands over one reference, which AdoptRef takes without adding another.
  const auto made = common::AdoptRef(
      partsengine::CreateSpriteOfType(partsengine::kSpriteText, partsengine::SpriteMakeContext()));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(), 13u);
  EXPECT_TRUE(partsengine::IsSpriteKindBuilt(13));
  // A new sprite counts as changed before any setter has run, and without text it reports no
  // surface.
  EXPECT_TRUE(made->IsChanged());
  EXPECT_FALSE(made->HasSurface());
}

}  // namespace
