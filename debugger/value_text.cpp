// Balloon texts of a value.
#include "debugger/value_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "debugger/type_text.h"
#include "foundation/engine_text.h"

namespace xvanalysis {

namespace {

// For formats with one number. The longest text made here, "Pointer(-2147483648) -> ", has 24
// characters and fits the buffer.
std::string Printf(const char* format, int32_t a) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

std::string FloatText(float value) {
  // "%f" of a large float can be long; size the buffer from the first attempt.
  char buffer[64];
  // snprintf returns the length the full text needs even when it had to cut it, so one result both
  // tells whether the text fitted and sizes the second attempt.
  int n = std::snprintf(buffer, sizeof buffer, "%f", double(value));
  if (n >= 0 && size_t(n) < sizeof buffer) return std::string(buffer, size_t(n));
  std::string text(size_t(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", double(value));
  text.resize(size_t(n));
  return text;
}

// A count of zero or less gives an empty string. Without the test a negative count would turn into
// a huge size_t.
std::string Spaces(int64_t count) {
  return count > 0 ? std::string(size_t(count), ' ') : std::string();
}

}  // namespace

// Returns references, so the two words made here are static and outlive the call.
const std::string& ScopeWord(int32_t scopeKind) {
  static const std::string none;
  static const std::string constWord = "const";
  switch (scopeKind) {
    case 0:
      return ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙ");
    case 1:
      return ENGINE_TEXT_932("ﾛｰｶﾙ");
    case 2:
      return constWord;
    case 3:
      return ENGINE_TEXT_932("ﾒﾝﾊﾞ");
    default:
      return none;
  }
}

std::string ValueTypeText(const CTokenResult& value) {
  CTypeRecord record;
  record.typeCode = value.typeCode;
  // A detail of 0 is a one-dimensional array, so the rank is 1. Types that are not arrays get rank
  // 0, whatever their detail holds.
  record.rank = IsArrayTypeCode(value.typeCode) ? value.typeDetail + 1 : 0;
  record.structName = value.typeName;
  return record.GetText();
}

// The separating space is added even when the scope word is empty, so a value of another scope
// kind starts with a space.
std::string FormatValueText(const CTokenResult& value) {
  std::string text = ScopeWord(value.scopeKind);
  text += ' ';
  text += ValueTypeText(value);
  text += ' ';
  text += value.name;
  text += " = ";
  text += ValueText(value, 1, 0);
  return text;
}

// Builds an optional "Pointer(...)" prefix from the type code, then appends the value. StructText
// and ArrayText call back here for their children with `depth` one higher, and that is how nested
// values are laid out. The valid flag is tested first, because the value fields mean nothing
// without it.
std::string ValueText(const CTokenResult& value, int32_t maxDepth, int32_t depth) {
  if (!value.valid) return "?";
  const int32_t type = value.typeCode;
  std::string text;
  if (type == 18 || type == 19 || type == 51) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Pointer(%d, %d) -> ", value.page, value.slot);
    text = buffer;
  } else if ((type >= 20 && type <= 25) || type == 52 || type == 67) {
    text = Printf("Pointer(%d) -> ", value.page);
  }
  // Codes that print alike share a branch: 2, 10 and 18 all print intValue, and for 18 the prefix
  // already shows where the reference points.
  switch (type) {
    case 2:
    case 10:
    case 18:
      return text + Printf("%d", value.intValue);
    case 3:
    case 11:
    case 19:
      return text + FloatText(value.floatValue);
    case 4:
    case 12:
    case 20:
      return text + "\"" + value.stringValue + "\"";
    case 5:
    case 13:
    case 21:
      return text + (depth <= maxDepth ? StructText(value, maxDepth, depth) : "{...}");
    case 47:
    case 48:
    case 51:
      return text + (value.intValue != 0 ? "true" : "false");
    case 63:
    case 67:
      // A count of 0 prints "[0]", a negative one "[]".
      return text + (value.intValue >= 0 ? Printf("[%d]", value.intValue) : "[]");
    default:
      if (IsArrayTypeCode(type)) {
        return text + (depth <= maxDepth ? ArrayText(value, maxDepth, depth) : "{...}");
      }
      return text + "?";
  }
}

// Works in two passes: the first finds the widest "type name" pair, the second writes the rows and
// pads each to that width, so the colons line up. With pairs of 5 and 8 bytes, the shorter one
// gets 3 spaces.
std::string StructText(const CTokenResult& value, int32_t maxDepth, int32_t depth) {
  if (value.children.empty()) return "{ }";
  std::vector<std::string> types;
  types.reserve(value.children.size());
  size_t width = 0;
  for (const CTokenResult& child : value.children) {
    types.push_back(ValueTypeText(child));
    width = std::max(width, types.back().size() + 1 + child.name.size());
  }
  std::string text = "{\n";
  for (size_t i = 0; i < value.children.size(); ++i) {
    const CTokenResult& child = value.children[i];
    text += Spaces(int64_t(depth) * 4);
    text += types[i];
    text += ' ';
    text += child.name;
    text += Spaces(int64_t(width) - int64_t(types[i].size() + 1 + child.name.size()));
    text += " : ";
    text += ValueText(child, maxDepth, depth + 1);
    text += '\n';
  }
  // The closing brace stands one step left of the members: at depth 1 they are indented by 4 and
  // the brace by 0, in line with the row of the parent struct. At depth 0 both start in the first
  // column.
  if (depth > 0) text += Spaces(int64_t(depth) * 4 - 4);
  text += '}';
  return text;
}

// Renders all elements first, since the column width depends on the longest text. Entries are
// indented one step further than the members of a struct at the same depth.
std::string ArrayText(const CTokenResult& value, int32_t maxDepth, int32_t depth) {
  if (value.children.empty()) return "{ }";
  std::vector<std::string> entries;
  entries.reserve(value.children.size());
  size_t width = 0;
  for (const CTokenResult& child : value.children) {
    entries.push_back(ValueText(child, maxDepth, depth + 1));
    width = std::max(width, entries.back().size());
  }
  const std::string indent = Spaces(int64_t(depth) * 4 + 4);
  std::string text = "{\n";
  // Each entry takes width + 2 bytes (text, comma, padding), and after every tenth come a line
  // break and the indent. For 25 entries that is two breaks; the 16 is room for the braces and the
  // ends.
  text.reserve(entries.size() * (width + 2) + entries.size() / 10 * (indent.size() + 1) + 16);
  text += indent;
  for (size_t i = 0; i < entries.size(); ++i) {
    text += entries[i];
    text += ',';
    // The extra 1 keeps a space after the comma of the widest entry too.
    text.append(width - entries[i].size() + 1, ' ');
    if (i % 10 == 9) {
      text += '\n';
      text += indent;
    }
  }
  text += '\n';
  text += Spaces(int64_t(depth) * 4);
  text += '}';
  return text;
}

}  // namespace xvanalysis
