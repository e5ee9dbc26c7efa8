// Decorated text: cutting a text sprite's raw text into tokens, reading the inline tags into
// segments, and the runs the script reads back.
#include "parts/core/decorated_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "foundation/engine_text.h"
#include "parts/core/parts_helpers.h"

namespace partsengine {

namespace {

// The cast matters where char is signed: bytes of 0x80 and above would be negative there and never
// reach the 0x81 bound.
bool IsDoubleByteLead(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// The six white-space bytes of the C locale, spelled out so that the result depends on no locale
// and a negative char is harmless.
bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal integer as "%d" reads it (leading white space, a sign, at least one digit, anything
// after the digits ignored); a value beyond the int range fails instead of being undefined.
bool ReadTagInt(const std::string& text, int32_t& out) {
  // `out` is written only at the very end, so a failed read leaves the caller's value as it was.
  size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t first = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the digit run is.
    // The extra 1 lets 2147483648 through for "-2147483648"; without a minus sign the range check
    // below refuses it.
    if (value > int64_t(INT32_MAX) + 1) return false;
  }
  if (i == first) return false;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// A float as "%f" reads it; a magnitude beyond the float range fails.
bool ReadTagFloat(const std::string& text, float& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtof sets errno on a range error but never clears it, so an old ERANGE would otherwise be
  // taken for this call's.
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin) return false;
  // ERANGE is also reported for values too small for a float; those are kept, and only an overflow
  // to infinity fails.
  if (errno == ERANGE && std::isinf(value)) return false;
  out = value;
  return true;
}

const std::string& AttributeDelimiters() {
  static const std::string delimiters(" @");
  return delimiters;
}

// The name=value pairs of a tag: pieces between spaces and '@', each split once more at '='.
template <class Visit>
void ForEachTagAttribute(const std::string& token, const Visit& visit) {
  for (const std::string& piece : SplitTagText(token, AttributeDelimiters())) {
    const std::vector<std::string> pair = SplitTagText(piece, "=");
    // The tag name has no '=' and gives one piece, so it is skipped here: "@font size=20@" visits
    // only ("size", "20"). "size=" and "a=b=c" give one and three pieces and are skipped as well.
    if (pair.size() == 2) visit(pair[0], pair[1]);
  }
}

void StripOneQuoteEachEnd(std::string& text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  // Tested for empty again because a text of a single quote is already used up by the line above.
  if (!text.empty() && text.back() == '"') text.pop_back();
}

}  // namespace

std::vector<std::string> SplitCharacters(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = IsDoubleByteLead(text[i]) && i + 1 < text.size() ? 2 : 1;
    // A line feed is dropped only where a character starts; one that follows a lead byte is taken
    // as the second byte of that pair.
    if (text[i] != '\n') out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// Steps exactly as SplitCharacters does, without building the strings. The two must stay in step,
// since ParseTokens takes reveal times from this count.
int32_t CountCharacters(std::string_view text) {
  int64_t count = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = IsDoubleByteLead(text[i]) && i + 1 < text.size() ? 2 : 1;
    if (text[i] != '\n') ++count;
    i += length;
  }
  return ClampToInt32(count);
}

// Any non-empty input loses at least one byte per call, which is what ends the loop in Tokenize.
// "ab@font@" gives "ab" first and "@font@" on the next call.
std::string CutToken(std::string_view& remaining, bool tagsEnabled) {
  auto take = [&](size_t length) {
    std::string token(remaining.substr(0, length));
    remaining.remove_prefix(length);
    return token;
  };
  const size_t n = remaining.size();
  size_t i = 0;
  while (i < n) {
    const char c = remaining[i];
    // Text before the line feed goes out first; the line feed then stands at the front and becomes
    // the next token by itself.
    if (c == '\n') return take(i == 0 ? 1 : i);
    if (c == '@' && tagsEnabled) {
      if (i != 0) return take(i);
      bool quoted = false;
      for (size_t j = 1; j < n; ++j) {
        if (remaining[j] == '"') {
          // An '@' between double quotes does not close the tag, so a quoted attribute value may
          // contain one.
          quoted = !quoted;
        } else if (remaining[j] == '@' && !quoted) {
          return take(j + 1);
        }
      }
      return take(1);  // no closing '@': a lone '@', and the rest is ordinary text
    }
    // Skipping the whole pair keeps a second byte equal to '@' (0x40) from being taken for the
    // start of a tag. A lead byte at the end moves i to n + 1, which the loop condition and
    // take(n) both tolerate.
    i += IsDoubleByteLead(c) ? 2 : 1;
  }
  return take(n);
}

std::vector<std::string> Tokenize(std::string_view text, bool tagsEnabled, bool showLineBreaks) {
  std::vector<std::string> tokens;
  while (!text.empty()) {
    std::string token = CutToken(text, tagsEnabled);
    // The added space becomes a segment of one character in ParseTokens, so it also moves the time
    // cursor by one timePerChar.
    if (showLineBreaks && token == "\n") tokens.emplace_back(" ");
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string GetTagName(const std::string& token) {
  // "@" and "@@" pass this test but yield an empty name, so ParseTokens handles them as text.
  if (token.empty() || token.front() != '@' || token.back() != '@') return std::string();
  size_t end = 1;
  while (end < token.size() && token[end] != '@' && token[end] != ' ') ++end;
  return token.substr(1, end - 1);
}

std::vector<std::string> SplitTagText(const std::string& text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t close = text.find('"', i + 1);
      const size_t end = close == std::string::npos ? text.size() : close + 1;
      // The quotes stay in the piece so that the second split, at '=', still sees the run as
      // quoted. An unclosed quote takes everything up to the end.
      piece.append(text, i, end - i);
      i = end - 1;
    } else if (delimiters.find(c) != std::string_view::npos) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

int32_t ParseTagNumber(const std::string& token) {
  const std::vector<std::string> pieces = SplitTagText(token, AttributeDelimiters());
  int32_t value = 0;
  // The tag name and the number must be the only pieces: "@time@" and "@time 50 60@" both give 0.
  if (pieces.size() != 2 || !ReadTagInt(pieces[1], value)) return 0;
  return value;
}

int32_t ReadAlignment(const std::string& token) {
  // The order is the encoding: the result is the position in this table plus 1, so "左上" gives 1
  // and "右下" gives 9.
  static const char* const kNames[9] = {"左上", "中上", "右上", "左中", "中中",
                                        "右中", "左下", "中下", "右下"};
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    // Converted once, on the first call, because the names are compared byte for byte with the
    // tag's own text.
    for (const char* name : kNames) out.push_back(common::TextFromUtf8(name));
    return out;
  }();
  const std::vector<std::string> pieces = SplitTagText(token, AttributeDelimiters());
  if (pieces.size() != 2) return 7;
  const auto found = std::find(names.begin(), names.end(), pieces[1]);
  return found == names.end() ? 7 : static_cast<int32_t>(found - names.begin()) + 1;
}

// Only the attributes named in the tag change; the rest keep their values, so a nested font tag
// builds on the one around it.
void ApplyFontAttributes(const std::string& token, CTextDecoration& decoration) {
  CCharSpriteProperty& p = decoration.charProperty;
  ForEachTagAttribute(token, [&](const std::string& name, const std::string& value) {
    int32_t i = 0;
    float f = 0;
    const bool isInt = ReadTagInt(value, i);
    const bool isFloat = ReadTagFloat(value, f);
    auto colour = [&](int32_t& component, int32_t& alpha) {
      component = ClampColorComponent(i);
      // Setting any one component also makes the colour fully opaque.
      alpha = 255;
    };
    if (name == "bold" || name == "edge") {
      if (isFloat) (name == "bold" ? p.weight : p.edgeWeight) = f;
      return;
    }
    // The remaining attributes are integers; "size=12.5" reads as 12, since ReadTagInt stops at
    // the first non-digit.
    if (!isInt) return;
    if (name == "type")
      p.type = i;
    else if (name == "size")
      p.size = i;
    else if (name == "r")
      colour(p.color.r, p.color.a);
    else if (name == "g")
      colour(p.color.g, p.color.a);
    else if (name == "b")
      colour(p.color.b, p.color.a);
    else if (name == "er")
      colour(p.edgeColor.r, p.edgeColor.a);
    else if (name == "eg")
      colour(p.edgeColor.g, p.edgeColor.a);
    else if (name == "eb")
      colour(p.edgeColor.b, p.edgeColor.a);
  });
}

// An absent attribute leaves its argument as passed. ParseTokens passes the whole token as `text`,
// so a ruby tag without text= shows up as its own source.
void ParseRubyTag(const std::string& token, std::string& text, std::string& ruby,
                  CTextDecoration& rubyDecoration) {
  ForEachTagAttribute(token, [&](const std::string& name, const std::string& value) {
    if (name == "text")
      text = value;
    else if (name == "ruby")
      ruby = value;
  });
  StripOneQuoteEachEnd(text);
  StripOneQuoteEachEnd(ruby);
  ApplyFontAttributes(token, rubyDecoration);
}

void ParseTokens(const std::vector<std::string>& tokens, const TextLayoutSettings& settings,
                 std::vector<TextSegmentPlan>& segments) {
  CTextDecoration decoration = settings.baseDecoration;
  std::vector<CTextDecoration> decorationStack;
  int32_t timePerChar = settings.timePerChar;
  std::vector<int32_t> timeStack;
  int32_t alignment = settings.alignment;
  std::vector<int32_t> alignmentStack;
  int32_t cursor = 0;

  for (const std::string& token : tokens) {
    // With tags off the name is empty, so no branch below matches. A tag with an unknown name
    // likewise falls through and is emitted as text.
    const std::string name = settings.tagsEnabled ? GetTagName(token) : std::string();
    std::string text = token;
    std::string ruby;
    // Copied afresh for each token, so font attributes in one ruby tag do not reach the next.
    CTextDecoration rubyDecoration = settings.rubyDecoration;
    int32_t nextAlignment = alignment;

    if (name == "font") {
      decorationStack.push_back(decoration);
      ApplyFontAttributes(token, decoration);
      continue;
    }
    if (name == "/font") {
      // A closing tag with nothing open leaves the font alone.
      if (!decorationStack.empty()) {
        decoration = decorationStack.back();
        decorationStack.pop_back();
      }
      continue;
    }
    if (name == "time") {
      timeStack.push_back(timePerChar);
      timePerChar = ParseTagNumber(token);
      continue;
    }
    if (name == "/time") {
      if (!timeStack.empty()) {
        timePerChar = timeStack.back();
        timeStack.pop_back();
      }
      continue;
    }
    if (name == "pos") {
      text = "\n";
      alignmentStack.push_back(alignment);
      nextAlignment = ReadAlignment(token);
    } else if (name == "/pos") {
      // The line break is emitted even when no pos tag is open; only the alignment then stays
      // unchanged.
      text = "\n";
      if (!alignmentStack.empty()) {
        nextAlignment = alignmentStack.back();
        alignmentStack.pop_back();
      }
    } else if (name == "ruby") {
      ParseRubyTag(token, text, ruby, rubyDecoration);
    }

    TextSegmentPlan segment;
    segment.mainProperty = decoration.charProperty;
    segment.charSpace = decoration.charSpace;
    segment.rubyProperty = rubyDecoration.charProperty;
    segment.rubyCharSpace = rubyDecoration.charSpace;
    if (text == "@@") text = "@";
    if (text == "\n") {
      // A line break keeps a fresh segment's times and does not move the cursor.
      segment.text = "\n";
    } else {
      segment.text = std::move(text);
      segment.ruby = std::move(ruby);
      segment.dashJoin = settings.dashJoin;
      segment.timePerChar = timePerChar;
      segment.startTime = cursor;
      // The 64-bit product of two ints plus the cursor cannot overflow. At 50 ms per character,
      // "ab" runs from 0 to 100 and the next segment starts at 100.
      segment.endTime =
          ClampToInt32(int64_t(cursor) + int64_t(CountCharacters(segment.text)) * timePerChar);
      cursor = segment.endTime;
    }
    // The segment takes the alignment from before the tag, so the break made by a pos tag still
    // belongs to the line it ends. From alignment 7, "a@pos 右下@b" gives 7 for "a", 7 for the break
    // and 9 for "b".
    segment.alignment = alignment;
    segments.push_back(std::move(segment));
    alignment = nextAlignment;
  }
}

std::vector<TextSegmentPlan> LayoutDecoratedText(std::string_view text,
                                                 const TextLayoutSettings& settings) {
  std::vector<TextSegmentPlan> segments;
  ParseTokens(Tokenize(text, settings.tagsEnabled, settings.showLineBreaks), settings, segments);
  return segments;
}

const std::vector<const CDecoratedText*>& CDecoratedRunList::Get(
    const CTextDecoration& baseDecoration, const std::string& text) {
  runs_.clear();
  // The new run is built in full before the assignment, so the arguments may refer to the run held
  // now.
  decoratedText_ = CDecoratedText(baseDecoration, text);
  // The pointer leads into this object itself, so the run changes in place at the next Get;
  // copying the list would leave the copy pointing at the source's member.
  runs_.push_back(&decoratedText_);
  return runs_;
}

std::string CDecoratedRunList::GetRunText(int32_t index) const {
  // The sign is tested before the cast, which would turn a negative index into a huge one. Before
  // the first Get the list is empty and every index gives an empty string.
  if (index < 0 || size_t(index) >= runs_.size()) return std::string();
  return runs_[size_t(index)]->text;
}

std::string CDecoratedRunList::GetRunFontInfo(int32_t index) const {
  if (index < 0 || size_t(index) >= runs_.size()) return std::string();
  // This is the font of the base decoration; font tags inside the text have no effect on it.
  return runs_[size_t(index)]->decoration.charProperty.ToFontInfo();
}

}  // namespace partsengine
