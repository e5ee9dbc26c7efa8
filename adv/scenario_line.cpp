// Scenario lines: building them from the flat tokens, and reading a line's call and arguments.
//
// Where the plain rules would misbehave: numbers are read with checked parsers, so a literal
// outside 32 bits fails its read (as a text that is no number does) instead of being undefined;
// a float turned into an int saturates at the int range (NaN gives 0), and a sign applied to the
// smallest int saturates too.
#include "adv/scenario_line.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "adv/scenario_function.h"
#include "debugger/debug_file_records.h"
#include "foundation/common.h"
#include "foundation/host_interfaces.h"
#include "vm/brelvm_library.h"
#include "vm/script_types.h"

namespace advengine {

namespace {

// Takes a 64-bit value so that callers can multiply an int by its sign without overflow first:
// -2147483648 negated is 2147483648, which comes back as 2147483647.
int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

// Toward zero, clamped to the int range; NaN gives 0.
int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // The bound is 2^31, which a float holds exactly, while 2147483647 has no float of its own. Both
  // range tests must come before the cast, because casting a float outside the int range is
  // undefined.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

// The integer literal with its sign; false when it is no number or leaves the int range.
bool ReadInt(const std::string& digits, int sign, int32_t& out) {
  // The magnitude is read into 64 bits and the range is tested only after the sign is applied. So
  // 2147483648 with sign -1 is accepted as the smallest int, while with sign 1 it fails. A literal
  // too long even for 64 bits is caught by the error code.
  int64_t magnitude = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude);
  if (ec != std::errc() || ptr == digits.data()) return false;
  const int64_t value = sign * magnitude;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
    return false;
  }
  out = int32_t(value);
  return true;
}

// A decimal literal; false when it is no number or leaves the float range.
bool ReadFloat(const std::string& digits, float& out) {
  // Parsed into a local first, so `out` keeps its value when the read fails. Unlike strtof,
  // from_chars does not depend on the locale's decimal point.
  float value = 0.0f;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || ptr == digits.data()) return false;
  out = value;
  return true;
}

// Turns a script type code into a value kind. A type without a kind here becomes kValueNone, which
// the GetCallArg getters treat like an argument left out, so they go on to the declared default.
int32_t KindOfType(int32_t type) {
  switch (type) {
    case brelvm::kTypeInt:
      return kValueInt;
    case brelvm::kTypeFloat:
      return kValueFloat;
    case brelvm::kTypeString:
      return kValueString;
    case brelvm::kTypeBool:
      return kValueBool;
    default:
      return kValueNone;
  }
}

// Without a debug file there is no constant to find, and the name functions below go on to the
// script globals.
IDebugFileConstVariable* FindConstant(IDebugFile* debug_file, const std::string& name) {
  return debug_file != nullptr ? debug_file->FindConstVariable(name.c_str()) : nullptr;
}

// --- From a name: a script constant first, then a script global -----------------------------

bool NameAsInt(const std::string& name, int sign, IDebugFile* debug_file, int32_t& out) {
  // A constant hides a global of the same name completely: when its type does not convert, the
  // read fails here and the globals are not tried.
  if (IDebugFileConstVariable* constant = FindConstant(debug_file, name)) {
    switch (constant->GetTypeCode()) {
      case brelvm::kTypeInt:
        // Widened before the multiplication, so that negating the smallest int saturates instead
        // of overflowing.
        out = Saturate(int64_t(constant->GetIntValue()) * sign);
        return true;
      case brelvm::kTypeFloat:
        out = TruncateToInt(constant->GetFloatValue() * float(sign));
        return true;
      case brelvm::kTypeBool:
        // A true bool takes the sign as its value: -flag gives -1 when flag is true and 0 when it
        // is false.
        out = constant->GetIntValue() != 0 ? sign : 0;
        return true;
      default:
        return false;
    }
  }
  // The getters take typed outputs, so each global type is tried in turn until one accepts the
  // name. The local outputs keep `out` unchanged when none does.
  int32_t i = 0;
  float f = 0.0f;
  bool b = false;
  if (brelvm::GetGlobalInt(name.c_str(), i)) {
    out = Saturate(int64_t(i) * sign);
  } else if (brelvm::GetGlobalFloat(name.c_str(), f)) {
    out = TruncateToInt(float(sign) * f);
  } else if (brelvm::GetGlobalBool(name.c_str(), b)) {
    out = b ? sign : 0;
  } else {
    return false;
  }
  return true;
}

// Converts from int and float only; a bool constant fails here, although NameAsInt accepts one.
// Large ints are rounded to the nearest float: 16777217 becomes 16777216.
bool NameAsFloat(const std::string& name, int sign, IDebugFile* debug_file, float& out) {
  if (IDebugFileConstVariable* constant = FindConstant(debug_file, name)) {
    switch (constant->GetTypeCode()) {
      case brelvm::kTypeInt:
        out = float(constant->GetIntValue()) * float(sign);
        return true;
      case brelvm::kTypeFloat:
        out = constant->GetFloatValue() * float(sign);
        return true;
      default:
        return false;
    }
  }
  int32_t i = 0;
  float f = 0.0f;
  // The requested type is asked for first, then the one that needs a conversion; NameAsInt and
  // NameAsBool keep the same order for their own types.
  if (brelvm::GetGlobalFloat(name.c_str(), f)) {
    out = f * float(sign);
  } else if (brelvm::GetGlobalInt(name.c_str(), i)) {
    out = float(i) * float(sign);
  } else {
    return false;
  }
  return true;
}

// Takes no sign, because negating a number does not change whether it is zero, and the bool
// conversions ignore a minus on purpose.
bool NameAsBool(const std::string& name, IDebugFile* debug_file, bool& out) {
  if (IDebugFileConstVariable* constant = FindConstant(debug_file, name)) {
    switch (constant->GetTypeCode()) {
      case brelvm::kTypeInt:
        out = constant->GetIntValue() != 0;
        return true;
      case brelvm::kTypeFloat:
        out = constant->GetFloatValue() != 0.0f;
        return true;
      case brelvm::kTypeBool:
        out = constant->GetBoolValue();
        return true;
      default:
        return false;
    }
  }
  int32_t i = 0;
  float f = 0.0f;
  bool b = false;
  if (brelvm::GetGlobalBool(name.c_str(), b)) {
    out = b;
  } else if (brelvm::GetGlobalInt(name.c_str(), i)) {
    out = i != 0;
  } else if (brelvm::GetGlobalFloat(name.c_str(), f)) {
    out = f != 0.0f;
  } else {
    return false;
  }
  return true;
}

// Strings are not made from other types: a numeric constant fails the read instead of being
// formatted, and it still hides a global string of that name.
bool NameAsString(const std::string& name, IDebugFile* debug_file, std::string& out) {
  if (IDebugFileConstVariable* constant = FindConstant(debug_file, name)) {
    if (constant->GetTypeCode() != brelvm::kTypeString) return false;
    const char* text = constant->GetStringValue();
    // A null constant text counts as a successful read of an empty string; assigning the null
    // pointer to a std::string would be undefined.
    out = text != nullptr ? text : "";
    return true;
  }
  // The global's text is received in a wrapper of its own, and `out` is assigned only once the
  // lookup has succeeded.
  common::CStringWrapper text;
  if (!brelvm::GetGlobalString(name.c_str(), &text)) return false;
  out = text.str();
  return true;
}

// --- Conversions of one value ------------------------------------------------------------------

// The kind of a value made of `count` tokens, the first one `first` (null when none).
int32_t KindOfValue(const CToken* first, size_t count) {
  // Tested before `first` is read, since it may be null for an empty value. More than one token
  // can only be a dotted name: a.b has three, the two words and the dot.
  if (count == 0) return kValueNone;
  if (count > 1) return kValueName;
  switch (first->type) {
    case kTokenInteger:
      return kValueInt;
    case kTokenDecimal:
      return kValueFloat;
    case kTokenDoubleQuoted:
      return kValueString;
    case kTokenWord:
      // The comparison is case-sensitive: true is a bool literal, while True is a name to be
      // looked up.
      return (first->text == "true" || first->text == "false") ? kValueBool : kValueName;
    default:
      return kValueNone;
  }
}

// What the conversions read of a value: its sign, its first token and how many it has.
struct ValueView {
  // The view owns nothing: `first` points at a token held elsewhere, so a view is meant to be used
  // at once and not kept past the next build of the lines.
  bool negative = false;
  const CToken* first = nullptr;
  size_t count = 0;
  int32_t Kind() const { return KindOfValue(first, count); }
};

bool ValueAsInt(const ValueView& value, IDebugFile* debug_file, int32_t& out) {
  // Turns away omitted values (count 0) and dotted names (count 3 or more), neither of which
  // converts. It also guards the dereference of `first` below, which is null for an omitted value.
  if (value.count != 1) return false;
  const int sign = value.negative ? -1 : 1;
  const CToken& t = *value.first;
  switch (value.Kind()) {
    case kValueInt:
      // The sign goes into the reader instead of being applied afterwards, so that -2147483648 can
      // be read although its digits alone exceed the int range.
      return ReadInt(t.text, sign, out);
    case kValueFloat: {
      float f = 0.0f;
      if (!ReadFloat(t.text, f)) return false;
      // The fraction is cut off toward zero after the sign is applied: -2.7 gives -2, not -3.
      out = TruncateToInt(float(sign) * f);
      return true;
    }
    case kValueBool:
      out = t.text == "true" ? sign : 0;
      return true;
    case kValueName:
      return NameAsInt(t.text, sign, debug_file, out);
    default:
      return false;
  }
}

// Accepts float and int literals and names. A bool literal fails, just as a bool constant does in
// NameAsFloat.
bool ValueAsFloat(const ValueView& value, IDebugFile* debug_file, float& out) {
  if (value.count != 1) return false;
  const int sign = value.negative ? -1 : 1;
  const CToken& t = *value.first;
  switch (value.Kind()) {
    case kValueFloat: {
      float f = 0.0f;
      if (!ReadFloat(t.text, f)) return false;
      out = f * float(sign);
      return true;
    }
    case kValueInt: {
      // An integer literal must fit an int even when a float is wanted: 3000000000 fails here,
      // while 3000000000.0 is a decimal token and reads through ReadFloat.
      int32_t i = 0;
      if (!ReadInt(t.text, sign, i)) return false;
      out = float(i);
      return true;
    }
    case kValueName:
      return NameAsFloat(t.text, sign, debug_file, out);
    default:
      return false;
  }
}

// The sign is not applied: -true is true, -1 is not 0.
bool ValueAsBool(const ValueView& value, IDebugFile* debug_file, bool& out) {
  if (value.count != 1) return false;
  const CToken& t = *value.first;
  switch (value.Kind()) {
    case kValueBool:
      out = t.text == "true";
      return true;
    case kValueInt: {
      int32_t i = 0;
      if (!ReadInt(t.text, 1, i)) return false;
      out = i != 0;
      return true;
    }
    case kValueFloat: {
      float f = 0.0f;
      if (!ReadFloat(t.text, f)) return false;
      out = f != 0.0f;
      return true;
    }
    case kValueName:
      return NameAsBool(t.text, debug_file, out);
    default:
      return false;
  }
}

// Only a quoted string or a name yields text; numbers and bools fail. The sign is not looked at,
// so -name reads the same text as name.
bool ValueAsString(const ValueView& value, IDebugFile* debug_file, std::string& out) {
  if (value.count != 1) return false;
  const CToken& t = *value.first;
  switch (value.Kind()) {
    case kValueString:
      out = t.text;
      return true;
    case kValueName:
      return NameAsString(t.text, debug_file, out);
    default:
      return false;
  }
}

}  // namespace

// --- Parsing -----------------------------------------------------------------------------------

bool CValueSyntax::Parse(CTokenList& list) {
  // Each Save is matched by exactly one pop: Restore in `fail`, Drop on success. An exit without
  // either would leave a stale cursor on the stack, and the caller's own Restore would then return
  // to the wrong token.
  list.Save();
  sign = CToken();
  values.clear();
  text.clear();
  auto fail = [&] {
    list.Restore();
    sign = CToken();
    values.clear();
    return false;
  };
  const CToken* t = &list.Next();
  // Quoted text is recognised before the minus, and after a minus only a number or a word is
  // accepted, so -"abc" is no value.
  if (t->type == kTokenDoubleQuoted) {
    values.push_back(*t);
  } else {
    if (t->type == kTokenMinus) {
      sign = *t;
      t = &list.Next();
    }
    if (t->type == kTokenInteger || t->type == kTokenDecimal) {
      values.push_back(*t);
    } else if (t->type == kTokenWord) {
      values.push_back(*t);
      // Collects a dotted name token by token: a.b.c ends up as five values, the words and the
      // dots between them.
      while (!list.IsEnd()) {
        const CToken& dot = list.Next();
        if (dot.type != kTokenDot) {
          // A plain Back is enough here: the loop condition has just shown a real token at the
          // cursor, so Next did move.
          list.Back();
          break;
        }
        const CToken& word = list.Next();
        // A dot must be followed by a word. Otherwise the whole value is given up, not just its
        // tail: for "a." the cursor returns to a.
        if (word.type != kTokenWord) return fail();
        values.push_back(dot);
        values.push_back(word);
      }
    } else {
      return fail();
    }
  }
  list.Drop();
  // Joined without spaces, so a minus and a number that stood apart in the source read as -1.
  if (IsNegative()) text = "-";
  for (const CToken& v : values) text += v.text;
  return true;
}

int32_t CValueSyntax::GetKind() const {
  return KindOfValue(values.empty() ? nullptr : &values[0], values.size());
}

// "(" then values separated by ","; an argument left out between commas is an empty value. The
// end of the tokens closes the list.
bool CFunctionCallSyntax::ParseArguments(CTokenList& list) {
  // Examples: () gives no argument, (,5) an empty one and 5, (1,,2) three with the middle one
  // empty, and (1,) two with the last one empty.
  arguments.clear();
  if (list.Next().type != kTokenOpenParen) return false;
  const CToken& first = list.Next();
  if (first.type == kTokenCloseParen) return true;
  const bool first_omitted = first.type == kTokenComma;
  if (first_omitted) arguments.emplace_back();
  // An omitted first argument has already been added, but its comma is handed back because the
  // loop below expects to meet a comma before each further argument.
  list.BackOver(first);
  if (!first_omitted) {
    CValueSyntax value;
    // The first value must parse, since a missing one was recognised by its comma above. A list
    // that ends right after "(" therefore fails here.
    if (!value.Parse(list)) return false;
    arguments.push_back(std::move(value));
  }
  while (!list.IsEnd()) {
    const CToken& t = list.Next();
    if (t.type == kTokenCloseParen) return true;
    // This also catches a malformed value after a comma. In (1, -) the value fails and leaves the
    // cursor on the minus, an empty argument is added, and the next turn finds a token that is
    // neither a comma nor a closing parenthesis.
    if (t.type != kTokenComma) return false;
    CValueSyntax value;
    value.Parse(list);  // a failed value leaves the list where it was: an empty argument
    arguments.push_back(std::move(value));
  }
  return true;
}

// A name followed directly by a semicolon is a complete call without arguments: "foo;" parses like
// "foo();". On failure the cursor is restored and the arguments are emptied, but `name` may
// already hold the word that was read.
bool CFunctionCallSyntax::Parse(CTokenList& list) {
  list.Save();
  const CToken& first = list.Next();
  if (first.type != kTokenWord) {
    list.Restore();
    return false;
  }
  name = first;
  arguments.clear();
  const CToken& after = list.Next();
  if (after.type != kTokenSemicolon) {
    list.BackOver(after);
    // The end of the tokens may close the argument list, but not the call: "f(1" passes
    // ParseArguments and then fails for want of the semicolon.
    if (!ParseArguments(list) || list.Next().type != kTokenSemicolon) {
      list.Restore();
      arguments.clear();
      return false;
    }
  }
  list.Drop();
  return true;
}

// The first token decides: a single-quoted one is a message, complete without a semicolon.
// Anything else is handed back so that the call parser sees the line from its start.
bool CLineSyntax::Parse(CTokenList& list) {
  list.Save();
  const CToken& first = list.Next();
  if (first.type == kTokenSingleQuoted) {
    list.Drop();
    message = std::make_unique<CMessageSyntax>();
    message->message = first;
    return true;
  }
  list.Restore();
  auto parsed = std::make_unique<CFunctionCallSyntax>();
  if (!parsed->Parse(list)) return false;
  call = std::move(parsed);
  return true;
}

// --- Lines of a function -----------------------------------------------------------------------

// The line grammar of CLineSyntax, CFunctionCallSyntax and CValueSyntax, read over the function's
// flat tokens by index and written into its line and argument records. The cursor behaves as
// CTokenList's: at the end it hands out its own end token (type 0) without moving, and moving back
// over that one does not move.
class CFunctionSyntax::LineParser {
 public:
  // The size is taken once, here, so the flat tokens must be complete before the parser is made
  // and must not change while it is in use.
  explicit LineParser(CFunctionSyntax& function)
      : function_(function), flat_(function.flat_), size_(function.flat_.size()) {}

  bool IsEnd() const { return pos_ >= size_; }
  size_t Position() const { return pos_; }

  // A message, else a call; on failure the cursor is back at the line's first token and no
  // argument record of the line is left.
  bool ParseLine(LineRecord& line) {
    // A plain index takes the place of the Save, Restore and Drop of CTokenList; going back is a
    // single assignment, with no stack to keep balanced.
    const size_t saved = pos_;
    if (Next().type == kTokenSingleQuoted) {
      line.kind = kLineMessage;
      line.head = Taken();
      return true;
    }
    pos_ = saved;
    return ParseCall(line);
  }

 private:
  // The end token is handed out by reference, so that BackOver can recognise it by its address and
  // not by its type.
  const CToken& Next() { return pos_ < size_ ? *flat_[pos_++] : endToken_; }
  void Back() {
    if (pos_ > 0) --pos_;
  }
  // With a lone word as the last token, the Next after it returns the end token and the cursor
  // stays behind the word. Moving back then would hand out the word again.
  void BackOver(const CToken& taken) {
    if (&taken != &endToken_) Back();
  }
  // The index of the real token Next just handed out.
  uint32_t Taken() const { return uint32_t(pos_ - 1); }

  bool ParseCall(LineRecord& line) {
    const size_t saved = pos_;
    std::vector<ArgumentRecord>& arguments = function_.arguments_;
    // All lines share one argument vector, and each call owns a contiguous slice of it. After f(1,
    // 2), the call g(3) starts at 2 with a count of 1.
    const size_t first_argument = arguments.size();
    if (Next().type != kTokenWord) {
      pos_ = saved;
      return false;
    }
    line.head = Taken();
    const CToken& after = Next();
    if (after.type != kTokenSemicolon) {
      BackOver(after);
      if (!ParseArguments() || Next().type != kTokenSemicolon) {
        pos_ = saved;
        // Cuts off the records this call had added before it failed; the slices of earlier lines
        // lie below `first_argument` and stay as they are.
        arguments.resize(first_argument);
        return false;
      }
    }
    line.kind = kLineCall;
    line.firstArgument = uint32_t(first_argument);
    line.argumentCount = uint32_t(arguments.size() - first_argument);
    return true;
  }

  // Follows the same rules as CFunctionCallSyntax::ParseArguments but appends straight to the
  // shared vector. It does not undo its additions on failure; ParseCall does that.
  bool ParseArguments() {
    std::vector<ArgumentRecord>& arguments = function_.arguments_;
    if (Next().type != kTokenOpenParen) return false;
    const CToken& first = Next();
    if (first.type == kTokenCloseParen) return true;
    const bool first_omitted = first.type == kTokenComma;
    if (first_omitted) arguments.emplace_back();
    BackOver(first);
    if (!first_omitted) {
      ArgumentRecord value;
      if (!ParseValue(value)) return false;
      arguments.push_back(value);
    }
    while (!IsEnd()) {
      const CToken& t = Next();
      if (t.type == kTokenCloseParen) return true;
      // As in the token-list version, a malformed value after a comma is still at the cursor and
      // is rejected here.
      if (t.type != kTokenComma) return false;
      ArgumentRecord value;
      ParseValue(value);  // a failed value leaves the cursor where it was: an empty argument
      arguments.push_back(value);
    }
    return true;
  }

  // On failure the cursor is back where it was and the value is empty.
  bool ParseValue(ArgumentRecord& value) {
    // Stores indices into the flat tokens instead of copies. For -a.b starting at index 3, the
    // sign is 3, the first value 4 and the value count 3.
    const size_t saved = pos_;
    value = ArgumentRecord();
    auto fail = [&] {
      pos_ = saved;
      value = ArgumentRecord();
      return false;
    };
    const CToken* t = &Next();
    if (t->type == kTokenDoubleQuoted) {
      value.firstValue = Taken();
      value.valueCount = 1;
      return true;
    }
    if (t->type == kTokenMinus) {
      value.sign = Taken();
      t = &Next();
    }
    if (t->type == kTokenInteger || t->type == kTokenDecimal) {
      value.firstValue = Taken();
      value.valueCount = 1;
    } else if (t->type == kTokenWord) {
      // A dotted name's words and dots follow each other in the flat tokens.
      value.firstValue = Taken();
      value.valueCount = 1;
      while (!IsEnd()) {
        if (Next().type != kTokenDot) {
          // Moving back is right without a check, as the loop condition guarantees that a real
          // token was taken.
          Back();
          break;
        }
        if (Next().type != kTokenWord) return fail();
        // One for the dot and one for the word after it, so the count covers the whole run from
        // `firstValue`.
        value.valueCount += 2;
      }
    } else {
      return fail();
    }
    return true;
  }

  CFunctionSyntax& function_;
  const std::vector<const CToken*>& flat_;
  const size_t size_;
  size_t pos_ = 0;
  // Default-made, so its type matches none of the kinds the grammar asks for, and reading past the
  // end fails the rule in progress.
  const CToken endToken_;
};

bool CFunctionSyntax::BuildLines(const std::string& marks, CToken& error) {
  // Must come first, since flattening appends to flat_, and the old records index the old flat
  // tokens.
  ClearLines();
  // The flat tokens gathered before a failure are thrown away. `error` is written only for a block
  // nested too deep, so the caller should pass in a fresh token to tell that case from an "else"
  // at the end.
  if (!FlattenToBody(marks, flat_, &error)) {
    ClearLines();
    return false;
  }
  LineParser parser(*this);
  // Each parsed line takes at least one token, so the loop ends. The flat tokens 'Hi' wait ( 1 ) ;
  // give a message with head 0, then a call with head 1 and one argument whose value is token 3.
  while (!parser.IsEnd()) {
    const size_t first = parser.Position();
    LineRecord line;
    if (!parser.ParseLine(line)) {
      // Copied before ClearLines, which empties flat_ and may free the body the token lives in.
      // The index is valid because the loop runs only while a token is left.
      error = *flat_[first];
      ClearLines();
      return false;
    }
    lines_.push_back(line);
  }
  return true;
}

// The one range check for line indices; the getters below go through it. The pointer is good until
// the lines are next built or cleared.
const CFunctionSyntax::LineRecord* CFunctionSyntax::LineAt(int32_t line) const {
  if (line < 0 || line >= GetLineCount()) return nullptr;
  return &lines_[size_t(line)];
}

const CFunctionSyntax::ArgumentRecord* CFunctionSyntax::ArgumentAt(int32_t line,
                                                                   int32_t argument) const {
  const LineRecord* l = LineAt(line);
  // A message has no arguments. The negative test must precede the unsigned cast, although a
  // negative index would also turn into a very large one.
  if (l == nullptr || l->kind != kLineCall || argument < 0 ||
      uint32_t(argument) >= l->argumentCount) {
    return nullptr;
  }
  return &arguments_[l->firstArgument + uint32_t(argument)];
}

int32_t CFunctionSyntax::GetLineKind(int32_t line) const {
  const LineRecord* l = LineAt(line);
  return l != nullptr ? l->kind : kLineNone;
}

void CFunctionSyntax::GetLinePosition(int32_t line, int32_t& line_number, int32_t& column) const {
  // Set before the lookup, so both outputs have a value even when the line does not exist.
  line_number = 1;
  column = 1;
  const LineRecord* l = LineAt(line);
  if (l == nullptr) return;
  // After a new Parse the token still comes from the body the lines were built from, so the
  // position belongs to that text until the next build.
  const CToken& t = FlatToken(l->head);
  line_number = t.line;
  column = t.column;
}

std::string CFunctionSyntax::GetMessageText(int32_t line) const {
  const LineRecord* l = LineAt(line);
  return l != nullptr && l->kind == kLineMessage ? FlatToken(l->head).text : std::string();
}

std::string CFunctionSyntax::GetCallName(int32_t line) const {
  const LineRecord* l = LineAt(line);
  return l != nullptr && l->kind == kLineCall ? FlatToken(l->head).text : std::string();
}

// Rebuilds the line in a uniform shape instead of quoting the source: "foo;" comes out as
// "foo();", and an omitted argument leaves its place empty, as in "f(1, , 2);".
void CFunctionSyntax::GetLineText(int32_t line, std::string& out) const {
  const LineRecord* l = LineAt(line);
  if (l == nullptr) return;
  if (l->kind == kLineMessage) {
    out = "'" + FlatToken(l->head).text + "'";
    return;
  }
  std::string text = FlatToken(l->head).text + "(";
  for (uint32_t i = 0; i < l->argumentCount; ++i) {
    if (i > 0) text += ", ";
    const ArgumentRecord& a = arguments_[l->firstArgument + i];
    if (a.sign != ArgumentRecord::kNoSign) text += "-";
    for (uint32_t v = 0; v < a.valueCount; ++v) text += FlatToken(a.firstValue + v).text;
  }
  out = text + ");";
}

int32_t CFunctionSyntax::GetArgumentKind(int32_t line, int32_t argument,
                                         IDebugFile* debug_file) const {
  const ArgumentRecord* value = ArgumentAt(line, argument);
  if (value == nullptr || value->valueCount == 0) return kValueNone;
  const CToken& first = FlatToken(value->firstValue);
  const int32_t kind = KindOfValue(&first, value->valueCount);
  if (kind != kValueName) return kind;
  const std::string& name = first.text;
  // Looks in the constants before the globals, as the NameAs functions do, so the reported kind
  // and the later conversion refer to the same variable.
  if (IDebugFileConstVariable* constant = FindConstant(debug_file, name)) {
    return KindOfType(constant->GetTypeCode());
  }
  return KindOfType(brelvm::GetGlobalVariableType(name.c_str()));
}

namespace {

// The view of an argument record (a template: the record type is the function's own).
template <typename Record>
ValueView ViewOf(const Record& value, const std::vector<const CToken*>& flat) {
  ValueView view;
  view.negative = value.sign != Record::kNoSign;
  // An omitted argument has no token to point at. Its `firstValue` is just the default 0, so it
  // must not be used as an index.
  view.first = value.valueCount > 0 ? flat[value.firstValue] : nullptr;
  view.count = value.valueCount;
  return view;
}

}  // namespace

bool CFunctionSyntax::GetArgumentInt(int32_t line, int32_t argument, IDebugFile* debug_file,
                                     int32_t& out) const {
  // An omitted argument still has a record and is refused later, in the conversion, by its count
  // of 0; a null record means a bad index or a message line.
  const ArgumentRecord* value = ArgumentAt(line, argument);
  return value != nullptr && ValueAsInt(ViewOf(*value, flat_), debug_file, out);
}

bool CFunctionSyntax::GetArgumentFloat(int32_t line, int32_t argument, IDebugFile* debug_file,
                                       float& out) const {
  const ArgumentRecord* value = ArgumentAt(line, argument);
  return value != nullptr && ValueAsFloat(ViewOf(*value, flat_), debug_file, out);
}

bool CFunctionSyntax::GetArgumentBool(int32_t line, int32_t argument, IDebugFile* debug_file,
                                      bool& out) const {
  const ArgumentRecord* value = ArgumentAt(line, argument);
  return value != nullptr && ValueAsBool(ViewOf(*value, flat_), debug_file, out);
}

bool CFunctionSyntax::GetArgumentString(int32_t line, int32_t argument, IDebugFile* debug_file,
                                        std::string& out) const {
  const ArgumentRecord* value = ArgumentAt(line, argument);
  return value != nullptr && ValueAsString(ViewOf(*value, flat_), debug_file, out);
}

namespace {

// The declared default of `argument` of the called function when it has the requested type.
IDebugFileFunction* DefaultOf(IDebugFile* debug_file, const std::string& called, int32_t argument,
                              int32_t type) {
  // The type must match exactly: an int default is not converted for a float request. The function
  // is returned instead of the value, so that each caller can use the getter of its own type.
  if (debug_file == nullptr) return nullptr;
  IDebugFileFunction* function = debug_file->FindFunction(called.c_str());
  if (function == nullptr || !function->HasDefaultValue(argument) ||
      function->GetArgumentTypeCode(argument) != type) {
    return nullptr;
  }
  return function;
}

}  // namespace

bool CFunctionSyntax::GetCallArgInt(int32_t line, int32_t argument, IDebugFile* debug_file,
                                    int32_t& out) const {
  // The kind decides, not the outcome of the conversion: a string given where an int is wanted
  // fails and does not fall back to the default. Arguments omitted between commas or missing at
  // the end both have kind 0 and do use it.
  if (GetArgumentKind(line, argument, debug_file) != kValueNone) {
    return GetArgumentInt(line, argument, debug_file, out);
  }
  IDebugFileFunction* f = DefaultOf(debug_file, GetCallName(line), argument, brelvm::kTypeInt);
  if (f == nullptr) return false;
  out = f->GetDefaultInt(argument);
  return true;
}

bool CFunctionSyntax::GetCallArgFloat(int32_t line, int32_t argument, IDebugFile* debug_file,
                                      float& out) const {
  if (GetArgumentKind(line, argument, debug_file) != kValueNone) {
    return GetArgumentFloat(line, argument, debug_file, out);
  }
  IDebugFileFunction* f = DefaultOf(debug_file, GetCallName(line), argument, brelvm::kTypeFloat);
  if (f == nullptr) return false;
  out = f->GetDefaultFloat(argument);
  return true;
}

bool CFunctionSyntax::GetCallArgBool(int32_t line, int32_t argument, IDebugFile* debug_file,
                                     bool& out) const {
  // As with the other types, a given argument that does not convert fails without consulting the
  // default.
  if (GetArgumentKind(line, argument, debug_file) != kValueNone) {
    return GetArgumentBool(line, argument, debug_file, out);
  }
  IDebugFileFunction* f = DefaultOf(debug_file, GetCallName(line), argument, brelvm::kTypeBool);
  if (f == nullptr) return false;
  out = f->GetDefaultBool(argument);
  return true;
}

bool CFunctionSyntax::GetCallArgString(int32_t line, int32_t argument, IDebugFile* debug_file,
                                       std::string& out) const {
  if (GetArgumentKind(line, argument, debug_file) != kValueNone) {
    return GetArgumentString(line, argument, debug_file, out);
  }
  IDebugFileFunction* f = DefaultOf(debug_file, GetCallName(line), argument, brelvm::kTypeString);
  if (f == nullptr) return false;
  const char* text = f->GetDefaultText(argument);
  // A null default text is reported as an empty string and still counts as success.
  out = text != nullptr ? text : "";
  return true;
}

// Describes the declaration, not the arguments actually written in the line. A function taking an
// int and a string gives 1 * 8 + 4 = 12.
int32_t CFunctionSyntax::GetCallArgumentTypes(int32_t line, IDebugFile* debug_file) const {
  if (debug_file == nullptr) return 0;
  IDebugFileFunction* function = debug_file->FindFunction(GetCallName(line).c_str());
  if (function == nullptr) return 0;
  // Unsigned, so that more than ten parameters shift their first groups out instead of
  // overflowing.
  uint32_t code = 0;
  const int32_t count = function->GetNumofArgument();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t group = 0;
    switch (function->GetArgumentTypeCode(i)) {
      case brelvm::kTypeInt:
        group = 1;
        break;
      case brelvm::kTypeFloat:
        group = 2;
        break;
      case brelvm::kTypeBool:
        group = 3;
        break;
      case brelvm::kTypeString:
        group = 4;
        break;
      default:
        group = 0;
        break;
    }
    // A parameter of another type still takes its three bits as 0, which keeps the groups after it
    // in their places.
    code = (code << 3) + group;
  }
  return int32_t(code);
}

// False does not prove that the function returns a value: it is also the answer for a message, an
// unknown function or a missing debug file.
bool CFunctionSyntax::IsCallToVoidFunction(int32_t line, IDebugFile* debug_file) const {
  if (debug_file == nullptr || GetLineKind(line) != kLineCall) return false;
  IDebugFileFunction* function = debug_file->FindFunction(GetCallName(line).c_str());
  return function != nullptr && function->GetReturnTypeCode() == brelvm::kTypeVoid;
}

}  // namespace advengine
