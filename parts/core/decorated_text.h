// Decorated text: how a text sprite's raw text is cut into tokens and parsed, with its inline tags,
// into the segments it lays out, and the (decoration, text) runs the script API reads back.
//
// Tags stand between two '@' signs and are recognised only while the sprite's tag switch is on:
// "@font ...@" and "@/font@" change the font, "@ruby text=... ruby=...@" sets a reading above a
// word, "@time n@" and "@/time@" the reveal time per character, "@pos name@" and "@/pos@" the
// alignment (each with a line break), and "@@" is a literal '@'. Malformed tags degrade to text
// or to neutral values; nothing here fails.
//
// Texts are double-byte byte strings: a byte from 0x81 to 0xFE starts a two-byte character. The
// tokenizer's outer scan and the character splitting step over such pairs; the tag scanner, the
// attribute splitter and the tag-name reader work byte by byte. No scan passes the end of the
// text, even when a lead byte comes last. Numbers in tags are range-checked: a value that does not
// fit counts as a failed read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parts/core/text_decoration.h"

namespace partsengine {

class CDecoratedText {
 public:
  CDecoratedText() = default;
  CDecoratedText(const CTextDecoration& decoration, const std::string& text)
      : decoration(decoration), text(text) {}
  CDecoratedText(const CDecoratedText&) = default;
  CDecoratedText& operator=(const CDecoratedText&) = default;
  virtual ~CDecoratedText() = default;

  CTextDecoration decoration;
  std::string text;
};

// The text's characters (one or two bytes each); line-feed bytes are dropped. A lead byte at the
// very end is a character of its own.
std::vector<std::string> SplitCharacters(std::string_view text);
int32_t CountCharacters(std::string_view text);

// Removes the next token from the front of `remaining` and returns it: "\n" alone, a whole tag
// "@...@" (tags on), or the run of text before the next line feed or '@'.
std::string CutToken(std::string_view& remaining, bool tagsEnabled);
// All tokens; with showLineBreaks each "\n" token is preceded by a " " token.
std::vector<std::string> Tokenize(std::string_view text, bool tagsEnabled, bool showLineBreaks);

// The name of a tag token ("font" for "@font size=20@"), empty for anything that is no tag.
std::string GetTagName(const std::string& token);
// Pieces between the delimiter bytes; double-quoted runs (quotes kept) never split; no empty
// pieces.
std::vector<std::string> SplitTagText(const std::string& text, std::string_view delimiters);
// "@time 50@" gives 50; any other shape, or a number that does not read, gives 0.
int32_t ParseTagNumber(const std::string& token);
// "@pos 右下@" gives 9 (the nine names in code page 936 bytes); anything else 7.
int32_t ReadAlignment(const std::string& token);
// Applies type, size, r, g, b, bold, edge, er, eg, eb from "name=value" pieces; unreadable values
// are skipped.
void ApplyFontAttributes(const std::string& token, CTextDecoration& decoration);
// text= and ruby= (each losing one leading and one trailing quote), then the font attributes
// applied to the ruby decoration.
void ParseRubyTag(const std::string& token, std::string& text, std::string& ruby,
                  CTextDecoration& rubyDecoration);

// What the parser reads of a text sprite.
struct TextLayoutSettings {
  TextLayoutSettings() { rubyDecoration.charProperty.size = 10; }

  CTextDecoration baseDecoration;
  CTextDecoration rubyDecoration;
  int32_t timePerChar = 0;  // ms
  int32_t alignment = 7;    // 1..9
  bool tagsEnabled = false;
  bool dashJoin = true;
  bool showLineBreaks = false;
};

// One segment the parser emits: what a text line sprite is filled with. A segment whose text is
// exactly "\n" is a line break: no ruby, and the times of a fresh segment (0).
struct TextSegmentPlan {
  bool IsLineBreak() const { return text == "\n"; }

  std::string text;
  std::string ruby;
  CCharSpriteProperty mainProperty;
  int32_t charSpace = 0;
  CCharSpriteProperty rubyProperty;
  int32_t rubyCharSpace = 0;
  bool dashJoin = true;
  int32_t timePerChar = 0;
  // startTime + characters x timePerChar, computed wide and held to the int range, so that a huge
  // time per character never reveals rather than wrapping to a negative time.
  int32_t startTime = 0;
  int32_t endTime = 0;
  int32_t alignment = 7;
};

// Parses the tokens with the three tag stacks (font, time, alignment) and the time cursor, and
// appends the segments to `segments`. Unclosed tags end with the text.
void ParseTokens(const std::vector<std::string>& tokens, const TextLayoutSettings& settings,
                 std::vector<TextSegmentPlan>& segments);
// Tokenize and ParseTokens with the settings' switches.
std::vector<TextSegmentPlan> LayoutDecoratedText(std::string_view text,
                                                 const TextLayoutSettings& settings);

// The decorated runs a text sprite hands to the script API and the debugger: always exactly one,
// the base decoration with the raw text (tags included). The list stays valid until the next Get
// or the owner's end.
class CDecoratedRunList {
 public:
  CDecoratedRunList() = default;
  CDecoratedRunList(const CDecoratedRunList&) = delete;
  CDecoratedRunList& operator=(const CDecoratedRunList&) = delete;

  const std::vector<const CDecoratedText*>& Get(const CTextDecoration& baseDecoration,
                                                const std::string& text);
  const std::vector<const CDecoratedText*>& Runs() const { return runs_; }
  // The text, respectively the font information, of run `index`; empty outside the list.
  std::string GetRunText(int32_t index) const;
  std::string GetRunFontInfo(int32_t index) const;

 private:
  CDecoratedText decoratedText_;
  std::vector<const CDecoratedText*> runs_;
};

}  // namespace partsengine
