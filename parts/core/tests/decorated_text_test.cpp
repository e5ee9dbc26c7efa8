/*
 * Checks how text with inline '@' tags becomes tokens, timed segments and a run list. The main
 * table takes UTF-8 rows through G into code page 936 bytes, feeds them to Tokenize and
 * LayoutDecoratedText, and flattens the resulting segments with Describe so that a whole layout
 * compares as a list of strings. Further tests call the helpers below that path directly:
 * character stepping, tag names, attribute splitting, numbers, alignments, font and ruby
 * attributes. Byte-level edge cases are written as raw escapes and skip G. The tests share no
 * state, so their order does not matter.
 */
#include "parts/core/decorated_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace {

using namespace partsengine;

// Table strings are written in UTF-8 and handed to the engine as code page 936 bytes.
std::string G(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

// Converts a whole expected column. The expected strings need the same conversion as the input
// because the engine returns code page 936 bytes, and Describe copies those bytes unchanged.
std::vector<std::string> G(const std::vector<const char*>& utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(G(s));
  return out;
}

// One segment as "text s<size> [c<r,g,b>] [r:<ruby>@<size>] t<start>-<end> a<alignment>";
// colour only when it is not white.
std::string Describe(const TextSegmentPlan& s) {
  // A line break is spelled as a backslash and an 'n', so the tables can tell it from text and a
  // failure message stays on one line.
  std::string out = s.IsLineBreak() ? std::string("\\n") : s.text;
  out += FormatToString(" s%d", s.mainProperty.size);
  const common::Color& c = s.mainProperty.color;
  if (c.r != 255 || c.g != 255 || c.b != 255) out += FormatToString(" c%d,%d,%d", c.r, c.g, c.b);
  if (!s.ruby.empty()) out += " r:" + s.ruby + FormatToString("@%d", s.rubyProperty.size);
  out += FormatToString(" t%d-%d a%d", s.startTime, s.endTime, s.alignment);
  return out;
}

// Each row goes through the tokenizer and the layout with the same flags, so a failure shows
// whether the split or the later tag handling changed.
TEST(DecoratedText, TextsMapToTokensAndSegments) {
  struct Case {
    const char* text;
    bool tags;
    bool lineBreakSpace;
    // Time one character takes to appear. With 10, "A\nB" gives A 0-10 and B 10-20; the line break
    // stays at 0-0 and does not advance the clock.
    int32_t timePerChar;
    int32_t alignment;
    // Tokens keep their tags and '@' signs, so a row's tokens joined together give back the text,
    // plus a space before the line feed when lineBreakSpace is set.
    std::vector<const char*> tokens;
    std::vector<const char*> segments;
  };
  // Points to keep in mind: a time tag replaces the time per character until it is closed, so
  // "ABC" at 100 ends at 300 and D, back at 10, ends at 310. A pos tag adds a line break that
  // still carries the alignment in force before it: 7 on the break, then 9 on "b". An unreadable
  // position gives 7 even where the settings say 3. A font tag with no text after it makes no
  // segment.
  const Case cases[] = {
      {"@font size=30@A", false, false, 0, 7, {"@font size=30@A"}, {"@font size=30@A s16 t0-0 a7"}},
      {"A@font size=30 r=255 g=0 b=0@B@/font@C",
       true,
       false,
       0,
       7,
       {"A", "@font size=30 r=255 g=0 b=0@", "B", "@/font@", "C"},
       {"A s16 t0-0 a7", "B s30 c255,0,0 t0-0 a7", "C s16 t0-0 a7"}},
      {"A@font size=30@", true, false, 0, 7, {"A", "@font size=30@"}, {"A s16 t0-0 a7"}},
      {"abc@@", true, false, 0, 7, {"abc", "@@"}, {"abc s16 t0-0 a7", "@ s16 t0-0 a7"}},
      {"@@", false, false, 0, 7, {"@@"}, {"@ s16 t0-0 a7"}},
      {"@ruby text=\"漢 字@\" ruby=\"かんじ\" size=8@",
       true,
       false,
       10,
       7,
       {"@ruby text=\"漢 字@\" ruby=\"かんじ\" size=8@"},
       {"漢 字@ s16 r:かんじ@8 t0-40 a7"}},
      {"@ruby ruby=かな@",
       true,
       false,
       0,
       7,
       {"@ruby ruby=かな@"},
       {"@ruby ruby=かな@ s16 r:かな@10 t0-0 a7"}},
      {"@time 100@ABC@/time@D",
       true,
       false,
       10,
       7,
       {"@time 100@", "ABC", "@/time@", "D"},
       {"ABC s16 t0-300 a7", "D s16 t300-310 a7"}},
      {"a@pos 右下@b@/pos@c",
       true,
       false,
       0,
       7,
       {"a", "@pos 右下@", "b", "@/pos@", "c"},
       {"a s16 t0-0 a7", "\\n s16 t0-0 a7", "b s16 t0-0 a9", "\\n s16 t0-0 a9", "c s16 t0-0 a7"}},
      {"@pos 上@x@pos@y",
       true,
       false,
       0,
       3,
       {"@pos 上@", "x", "@pos@", "y"},
       {"\\n s16 t0-0 a3", "x s16 t0-0 a7", "\\n s16 t0-0 a7", "y s16 t0-0 a7"}},
      {"@/font@@/time@@/pos@a@font size=20@@time 5@b",
       true,
       false,
       0,
       7,
       {"@/font@", "@/time@", "@/pos@", "a", "@font size=20@", "@time 5@", "b"},
       {"\\n s16 t0-0 a7", "a s16 t0-0 a7", "b s20 t0-5 a7"}},
      {"A\nB",
       true,
       true,
       10,
       7,
       {"A", " ", "\n", "B"},
       {"A s16 t0-10 a7", "  s16 t10-20 a7", "\\n s16 t0-0 a7", "B s16 t20-30 a7"}},
      {"A\nB",
       false,
       false,
       10,
       7,
       {"A", "\n", "B"},
       {"A s16 t0-10 a7", "\\n s16 t0-0 a7", "B s16 t10-20 a7"}},
      {"A@font size=30",
       true,
       false,
       0,
       7,
       {"A", "@", "font size=30"},
       {"A s16 t0-0 a7", "@ s16 t0-0 a7", "font size=30 s16 t0-0 a7"}},
      {"a\rb\nc",
       true,
       false,
       10,
       7,
       {"a\rb", "\n", "c"},
       {"a\rb s16 t0-30 a7", "\\n s16 t0-0 a7", "c s16 t30-40 a7"}},
      {"@xyz@q", true, false, 0, 7, {"@xyz@", "q"}, {"@xyz@ s16 t0-0 a7", "q s16 t0-0 a7"}},
      // Times that pass the int range saturate (never reveal); one that does not read is 0.
      {"@time 2000000000@abc@/time@d",
       true,
       false,
       10,
       7,
       {"@time 2000000000@", "abc", "@/time@", "d"},
       {"abc s16 t0-2147483647 a7", "d s16 t2147483647-2147483647 a7"}},
      {"@time 99999999999@ab",
       true,
       false,
       10,
       7,
       {"@time 99999999999@", "ab"},
       {"ab s16 t0-0 a7"}},
      {"", true, false, 0, 7, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextLayoutSettings settings;
    settings.tagsEnabled = c.tags;
    settings.showLineBreaks = c.lineBreakSpace;
    settings.timePerChar = c.timePerChar;
    settings.alignment = c.alignment;
    const std::string text = G(c.text);
    EXPECT_EQ(Tokenize(text, c.tags, c.lineBreakSpace), G(c.tokens));
    std::vector<std::string> described;
    for (const TextSegmentPlan& s : LayoutDecoratedText(text, settings)) {
      described.push_back(Describe(s));
    }
    // The described strings are already code page 936, so the expected column is converted rather
    // than the result converted back.
    EXPECT_EQ(described, G(c.segments));
  }
}

TEST(DecoratedText, SegmentsCarryTheSettingsAndTheRubyFont) {
  TextLayoutSettings settings;
  settings.tagsEnabled = true;
  settings.dashJoin = false;
  settings.baseDecoration.charSpace = 3;
  settings.baseDecoration.lineSpace = 5;
  settings.rubyDecoration.charSpace = 2;
  settings.rubyDecoration.charProperty.type = 4;
  // The "@@" in the middle closes the ruby tag and opens the font tag. It is not read as the
  // escaped '@', because the scan is already inside a tag when it meets the first one.
  const std::vector<TextSegmentPlan> segments =
      LayoutDecoratedText("@ruby text=ab ruby=x r=0 size=9@@font type=2 edge=1.5@c", settings);
  ASSERT_EQ(segments.size(), 2u);
  const TextSegmentPlan& ruby = segments[0];
  EXPECT_EQ(ruby.text, "ab");
  EXPECT_EQ(ruby.ruby, "x");
  EXPECT_FALSE(ruby.dashJoin);
  EXPECT_EQ(ruby.charSpace, 3);
  EXPECT_EQ(ruby.rubyCharSpace, 2);
  EXPECT_TRUE(ruby.mainProperty.Equals(settings.baseDecoration.charProperty));
  // Type 4 comes from the ruby settings, while size 9 and red 0 come from the tag: the attributes
  // are laid over the settings, not over a default font.
  EXPECT_TRUE(ruby.rubyProperty.Equals(CCharSpriteProperty(4, 9, 0, 255, 255, 0, 0, 0, 0, 0)));
  // The ruby tag's attributes touch only that segment's reading; the next one is fresh.
  const TextSegmentPlan& plain = segments[1];
  EXPECT_TRUE(plain.rubyProperty.Equals(settings.rubyDecoration.charProperty));
  // The font tag sets type and edge; size 16 and white stay from the base. 1.5 has an exact float
  // form, so comparing for equality is reliable here.
  EXPECT_TRUE(
      plain.mainProperty.Equals(CCharSpriteProperty(2, 16, 255, 255, 255, 0, 1.5f, 0, 0, 0)));
  EXPECT_EQ(plain.charSpace, 3);  // attributes never change the spacing
}

TEST(DecoratedText, DoubleByteSteppingNeverPassesTheEnd) {
  // 0x81 0x40 is one character whose trail byte is '@'; a lead byte may come last.
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
    std::vector<std::string> characters;
  };
  // In "\x82\n\n" the first line feed is the trail byte of 0x82 and belongs to that character. The
  // second is a token of its own but not a character, so the count is 1; this is why line breaks
  // take no time in the layout. An '@' that opens no complete tag becomes a token by itself.
  const Case cases[] = {
      {"\x81@x@y", {"\x81@x", "@", "y"}, {"\x81@", "x", "@", "y"}},
      {"ab\x82", {"ab\x82"}, {"a", "b", "\x82"}},
      {"@\x82", {"@", "\x82"}, {"@", "\x82"}},
      {"\x82\n\n", {"\x82\n", "\n"}, {"\x82\n"}},
      {"@\"@", {"@", "\"", "@"}, {"@", "\"", "@"}},   // an open quote hides the closing '@'
      {"@a\x81@", {"@a\x81@"}, {"@", "a", "\x81@"}},  // the tag scan is byte-wise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Copied into a buffer of exactly its size, so that ASan sees any read past the end.
    const std::vector<char> exact(c.text.begin(), c.text.end());
    // The view has no terminating zero behind it, so the functions must stop by length.
    const std::string_view view(exact.data(), exact.size());
    EXPECT_EQ(Tokenize(view, true, false), c.tokens);
    EXPECT_EQ(SplitCharacters(view), c.characters);
    // The count must agree with the split, because the two walk the bytes under the same rules.
    EXPECT_EQ(CountCharacters(view), int32_t(c.characters.size()));
  }
}

TEST(DecoratedText, TagHelpers) {
  struct Name {
    const char* token;
    const char* name;
  };
  // A name is found when the token both starts and ends with '@' and the name follows the first
  // '@' directly. Tokens failing either condition give an empty name, as does the escaped "@@".
  const Name names[] = {{"@font size=20@", "font"},
                        {"@/font@", "/font"},
                        {"@@", ""},
                        {"@ font@", ""},
                        {"@", ""},
                        {"font@", ""},
                        {"@font", ""},
                        {"@time@x", ""},
                        {"@ruby\"x@", "ruby\"x"}};
  for (const Name& n : names) EXPECT_EQ(GetTagName(n.token), n.name) << n.token;

  struct Split {
    std::string text;
    const char* delimiters;
    std::vector<std::string> pieces;
  };
  // Quotes stay in the pieces and hide delimiters between them; an unclosed quote runs to the end
  // of the text. Neighbouring delimiters produce no empty pieces.
  const Split splits[] = {
      {"a \"b c\" d", " ", {"a", "\"b c\"", "d"}},
      {"x=\"1 2", " ", {"x=\"1 2"}},
      {"  a  @@b", " @", {"a", "b"}},
      {"k=\"a=b\"=c", "=", {"k", "\"a=b\"", "c"}},
      {"\x81@x", "@", {"\x81", "x"}},  // each byte alone: a trail byte may delimit
      {"", " ", {}},
  };
  for (const Split& s : splits) EXPECT_EQ(SplitTagText(s.text, s.delimiters), s.pieces) << s.text;

  struct Number {
    const char* token;
    int32_t value;
  };
  // Exactly one unquoted value is accepted. Trailing letters are dropped, so "12ab" reads as 12,
  // but a number outside the int32 range gives 0 instead of being clamped; both limits themselves
  // still read.
  const Number numbers[] = {
      {"@time 50@", 50},
      {"@time@", 0},
      {"@time 5 6@", 0},
      {"@time x@", 0},
      {"@time -7@", -7},
      {"@time 12ab@", 12},
      {"@time 2147483647@", std::numeric_limits<int32_t>::max()},
      {"@time -2147483648@", std::numeric_limits<int32_t>::min()},
      {"@time 2147483648@", 0},
      {"@time -99999999999999999999@", 0},
      {"@time \"5\"@", 0},
  };
  for (const Number& n : numbers) EXPECT_EQ(ParseTagNumber(n.token), n.value) << n.token;

  // Ordered row by row from top left to bottom right, so the expected alignment is the index plus
  // one: the last name, at index 8, is 9.
  const char* kNames[] = {"左上", "中上", "右上", "左中", "中中", "右中", "左下", "中下", "右下"};
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(ReadAlignment(G("@pos ") + G(kNames[i]) + "@"), i + 1) << i;
  }
  // 7 is the fallback and also the number of the bottom-left name, so a caller cannot tell a
  // failed read from that position.
  for (const char* other : {"@pos@", "@pos 上@", "@pos 右下 右下@", "@pos \"右下\"@"}) {
    EXPECT_EQ(ReadAlignment(G(other)), 7) << other;
  }
}

TEST(DecoratedText, FontAttributes) {
  struct Case {
    const char* token;
    CCharSpriteProperty font;
  };
  const float kBig = 1e30f;
  // Colours are cut to whole numbers and clamped to 0-255 (300 becomes 255, -5 becomes 0, 7.9
  // becomes 7), while type 257 passes unclamped. When an attribute repeats, the last one wins. A
  // float too large to represent, such as 1e99, is skipped, yet a written "-inf" is accepted.
  const Case cases[] = {
      {"@font type=257 size=20 r=300 g=-5 b=7.9@",
       CCharSpriteProperty(257, 20, 255, 0, 7, 0, 0, 0, 0, 0)},
      {"@font bold=1.5 edge=2 er=1 eg=2 eb=300@",
       CCharSpriteProperty(0, 16, 255, 255, 255, 1.5f, 2, 1, 2, 255)},
      {"@font size=20 size=24@", CCharSpriteProperty(0, 24, 255, 255, 255, 0, 0, 0, 0, 0)},
      // Unreadable, out-of-range, unknown, malformed and case-changed attributes are skipped.
      {"@font size=99999999999 bold=abc edge=1e99 Size=3 g= =4 r=1=2 b=x size=\"5\"@",
       CCharSpriteProperty()},
      {"@font bold=1e30 edge=-inf@",
       CCharSpriteProperty(0, 16, 255, 255, 255, kBig, -std::numeric_limits<float>::infinity(), 0,
                           0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    CTextDecoration d;
    // A spacing different from the default would reveal an attribute pass that resets or
    // overwrites the whole decoration.
    d.charSpace = 6;
    ApplyFontAttributes(c.token, d);
    EXPECT_TRUE(d.charProperty.Equals(c.font)) << d.charProperty.ToFontInfo();
    EXPECT_EQ(d.charSpace, 6);
  }

  // A NaN weight from a tag is kept; it just never compares equal.
  CTextDecoration nan;
  ApplyFontAttributes("@font bold=nan@", nan);
  // Equals cannot confirm this value, so the field is tested directly.
  EXPECT_TRUE(std::isnan(nan.charProperty.weight));
}

TEST(DecoratedText, RubyTagsStripOneQuoteAtEachEnd) {
  struct Case {
    const char* token;
    const char* text;
    const char* ruby;
  };
  // In the third row the quote after "text=" closes at the quote after "ruby=", so the whole
  // stretch is one value and no ruby attribute exists. The fourth row has no closing '@' and is
  // still parsed.
  const Case cases[] = {
      {"@ruby text=\"ab\" ruby=\"cd\"@", "ab", "cd"},
      {"@ruby text=\"\"ab\"\"@", "\"ab\"", "kept"},  // only one quote at each end goes
      {"@ruby text=\" ruby=\"@", " ruby=", "kept"},  // the quoted run is one value
      {"@ruby text=\"", "", "kept"},                 // a lone quote strips to nothing
      {"@ruby@", "start", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // Preset values show that an attribute missing from the tag leaves its output string alone.
    std::string text = "start", ruby = "kept";
    CTextDecoration rubyFont;
    ParseRubyTag(c.token, text, ruby, rubyFont);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(ruby, c.ruby);
  }
}

// Unlike the layout, the run list does not interpret tags: the text is stored as given, with the
// base font.
TEST(DecoratedText, RunListHoldsOneRunOfTheRawText) {
  CDecoratedRunList list;
  EXPECT_EQ(list.GetRunText(0), "");
  CTextDecoration base;
  base.charProperty.size = 30;
  const auto& runs = list.Get(base, "a@font size=9@b");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->text, "a@font size=9@b");
  EXPECT_EQ(list.GetRunText(0), "a@font size=9@b");
  // The size is 30 from the base, not the 9 written in the tag. The two floats are printed with
  // six decimals, so the string is sensitive to formatting changes.
  EXPECT_EQ(list.GetRunFontInfo(0), "0,30,255,255,255,0.000000,0.000000,0,0,0");
  EXPECT_EQ(list.GetRunText(1), "");
  EXPECT_EQ(list.GetRunFontInfo(-1), "");
  // A second Get replaces the earlier run instead of appending to it, so the list still holds one
  // entry.
  list.Get(CTextDecoration(), "x");
  EXPECT_EQ(list.Runs().size(), 1u);
  EXPECT_EQ(list.GetRunText(0), "x");
}

}  // namespace
