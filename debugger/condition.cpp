// The condition parser (tokens, priorities, single-pass linking) and the evaluation of the nodes.
#include "debugger/condition.h"

#include <algorithm>
#include <cstring>

#include "debugger/condition_tokens.h"

namespace xvanalysis {
namespace {

// Turns a condition text into an expression tree and evaluates that tree against a variable
// resolver. Parse goes through the text once, switching between operand and operator position, and
// joins each new token to the tree so far with IToken::Link, which returns the new root or null
// when the two can't be joined. A larger priority number binds more loosely: 50 for `*`, 60 for
// `+`, 140 for `||`. SetText keeps the tree only when Parse got to the end of the text. Evaluation
// recurses from the root, and nodes with a missing or unsuitable operand reset their result.
bool IsLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class T, class... A>
TokenPtr Make(A&&... args) {
  return std::make_unique<T>(std::forward<A>(args)...);
}

template <BinaryOperation Op, int32_t Priority>
TokenPtr Binary() {
  return Make<CBinaryOperatorToken<Op, Priority>>();
}

// 10 to the power `count` in single precision (an infinity from 39 digits on).
float PowerOfTen(size_t count) {
  float power = 1.0f;
  // The bound also ends the loop once the power has overflowed, however many digits are left.
  for (size_t i = 0; i < count && power <= 3.4e38f; ++i) power *= 10.0f;
  return power;
}

}  // namespace

// --- Linking ------------------------------------------------------------------------------------

TokenPtr IToken::Link(TokenPtr self, TokenPtr next) {
  // Taken before the move, because ownership of the node passes into its own method. LinkNext then
  // returns that owner, hands it to the other token or drops it with the tree.
  IToken* node = self.get();
  return node->LinkNext(std::move(self), std::move(next));
}

TokenPtr CLeafToken::LinkNext(TokenPtr self, TokenPtr next) {
  // A leaf has no slot for an operand, so it can only become the operand of a looser token. The
  // swapped call below lets that token take it.
  if (GetPriority() >= next->GetPriority()) return nullptr;
  return Link(std::move(next), std::move(self));
}

TokenPtr CPrefixToken::LinkNext(TokenPtr self, TokenPtr next) {
  // A looser token becomes the new root with this prefix and its operand beneath it.
  if (GetPriority() < next->GetPriority()) return Link(std::move(next), std::move(self));
  if (!operand_) {
    operand_ = std::move(next);
  } else if (GetPriority() == next->GetPriority()) {
    return Link(std::move(next), std::move(self));
  } else {
    // A tighter token belongs to the operand, not to the prefix. The link may put a new node on
    // top of the operand, so its result replaces the old one.
    operand_ = Link(std::move(operand_), std::move(next));
    if (!operand_) return nullptr;
  }
  UpdateHeight();
  return self;
}

TokenPtr CTokenAnalyser::LinkToken(TokenPtr self, TokenPtr next, TokenPtr* first,
                                   TokenPtr* second) {
  // In `a*b+c` the `+` (60) is looser than the `*` (50), so it becomes the root and takes `a*b` as
  // its first operand. In `a+b*c` the `*` is tighter, so it goes down into the second slot of `+`
  // and wraps b there.
  if (self->GetPriority() < next->GetPriority()) {
    return IToken::Link(std::move(next), std::move(self));
  }
  const bool equal = self->GetPriority() == next->GetPriority();
  if (first != nullptr && !*first) {
    *first = std::move(next);
  } else if (second == nullptr) {
    if (!equal) return nullptr;
    // With its one slot filled, the node can only be wrapped by a token of equal priority; a
    // tighter one is refused above.
    return IToken::Link(std::move(next), std::move(self));
  } else if (!*second) {
    *second = std::move(next);
  } else if (equal) {
    // Equal priorities group to the left: in `a-b-c` the second minus takes `a-b` as its first
    // operand.
    return IToken::Link(std::move(next), std::move(self));
  } else {
    *second = IToken::Link(std::move(*second), std::move(next));
    if (!*second) return nullptr;
  }
  // Reached only when self stays the root; Parse checks this height after each link.
  self->UpdateHeight();
  return self;
}

void CTwoOperandToken::UpdateHeight() {
  height_ = std::max(HeightOf(left_), HeightOf(right_)) + 1;
}

void CArraySubscriptToken::UpdateHeight() {
  height_ = std::max(HeightOf(array_), HeightOf(index_)) + 1;
}

void CConditionalToken::UpdateHeight() {
  height_ = std::max({HeightOf(condition_), HeightOf(then_), HeightOf(else_)}) + 1;
}

// --- Reading ------------------------------------------------------------------------------------

bool CTokenAnalyser::IsDelimiter(char c) {
  // strchr also finds the string's closing NUL, so '\0' has to be ruled out first.
  return c != '\0' && std::strchr(" \t\r\n()[]<>{}.,;*+-/%&|~^=", c) != nullptr;
}

size_t CTokenAnalyser::Parse(TokenPtr* out, std::string_view text, char terminator, int32_t depth) {
  // An empty text is no error: SetText clears the tree and returns true.
  if (text.empty()) {
    out->reset();
    return 0;
  }
  if (depth > kMaxConditionDepth) return 0;
  TokenPtr root;
  bool expectOperator = false;
  size_t index = 0;
  while (index < text.size()) {
    const char c = text[index];
    if (c == terminator) {
      *out = std::move(root);
      // Returns the index of the terminator itself without consuming it, so callers that opened a
      // bracket add 2 for the pair. At the top level the terminator is NUL, so a NUL inside the
      // text stops here and SetText rejects the text.
      return index;
    }
    if (IsBlank(c)) {
      ++index;
      continue;
    }
    TokenPtr node;
    const std::string_view rest = text.substr(index);
    index += expectOperator ? ReadOperator(&node, &expectOperator, rest, depth)
                            : ReadOperand(&node, &expectOperator, rest, depth);
    // Readers set the flag ahead of this flip when the usual alternation doesn't hold. A unary
    // minus sets it to true, so it becomes false and an operand is still expected; a subscript
    // sets it to false, so an operator may follow.
    expectOperator = !expectOperator;
    // The missing node is the sign of failure, whatever length the reader returned.
    if (!node) return 0;
    root = root ? IToken::Link(std::move(root), std::move(node)) : std::move(node);
    // Trees also deepen without brackets, as in a long `a-b-c-d` chain, so height is limited
    // besides nesting. This bounds the recursion of evaluating and destroying the tree.
    if (!root || root->GetHeight() > kMaxConditionDepth + 1) return 0;
  }
  *out = std::move(root);
  return index;
}

size_t CTokenAnalyser::ReadOperand(TokenPtr* out, bool* expectOperator, std::string_view rest,
                                   int32_t depth) {
  const char c = rest[0];
  switch (c) {
    case '!':
      *out = Make<CUnaryOperatorToken<&CTokenResult::LogicalNot>>();
      *expectOperator = true;
      return 1;
    case '+':
      *out = Make<CUnaryOperatorToken<&CTokenResult::Plus>>();
      *expectOperator = true;
      return 1;
    case '-':
      *out = Make<CUnaryOperatorToken<&CTokenResult::Negate>>();
      *expectOperator = true;
      return 1;
    case '~':
      *out = Make<CUnaryOperatorToken<&CTokenResult::Complement>>();
      *expectOperator = true;
      return 1;
    case '"':
      return ReadStringLiteral(out, expectOperator, rest);
    case '\'':
      return ReadCharLiteral(out, expectOperator, rest);
    case '(': {
      TokenPtr inner;
      const size_t length = Parse(&inner, rest.substr(1), ')', depth + 1);
      if (!inner || length == 0) return 0;
      *out = Make<CParenthesisToken>(std::move(inner));
      // For `(a+b)` the inner text is `a+b)`, the bracket is found at 3, and 5 characters are
      // consumed.
      return length + 2;
    }
    default:
      break;
  }
  if (c >= '0' && c <= '9') return ReadNumber(out, expectOperator, rest);

  // A word: the first character whatever it is, then up to the end or a delimiter. A lead byte
  // takes the byte after it, when there is one.
  size_t length = 0;
  do {
    // The second byte of such a pair can equal a delimiter such as `[` or `|`; taking both bytes
    // at once keeps it from ending the name.
    length += IsLeadByte(rest[length]) && length + 1 < rest.size() ? 2 : 1;
  } while (length < rest.size() && !IsDelimiter(rest[length]));
  const std::string_view word = rest.substr(0, length);
  // The match is exact and case-sensitive, so `True` is a variable name. The type words act as
  // prefix operators and leave the parser in operand position.
  if (word == "true") {
    *out = Make<CValueLiteralToken<bool>>(true);
  } else if (word == "false") {
    *out = Make<CValueLiteralToken<bool>>(false);
  } else if (word == "NULL") {
    *out = Make<CNullToken>();
  } else if (word == "int") {
    *out = Make<CCastToken<10>>();
    *expectOperator = true;
  } else if (word == "float") {
    *out = Make<CCastToken<11>>();
    *expectOperator = true;
  } else if (word == "string") {
    *out = Make<CCastToken<12>>();
    *expectOperator = true;
  } else if (word == "bool") {
    *out = Make<CCastToken<47>>();
    *expectOperator = true;
  } else {
    *out = Make<CVariableToken>(std::string(word));
  }
  return length;
}

size_t CTokenAnalyser::ReadOperator(TokenPtr* out, bool* expectOperator, std::string_view rest,
                                    int32_t depth) {
  const char c = rest[0];
  if (c < '!' || c > '|') return 0;
  // Looking ahead past the end gives NUL, which matches no operator character.
  const auto at = [rest](size_t k) { return k < rest.size() ? rest[k] : '\0'; };
  using R = CTokenResult;
  switch (c) {
    case '!':
      // Longer operators are tried first; otherwise `!==` would be read as `!=` with a stray `=`
      // behind it.
      if (at(1) == '=' && at(2) == '=') {
        *out = Make<CRefCompareToken<0>>();
        return 3;
      }
      if (at(1) == '=') {
        *out = Binary<&R::NotEqual, 90>();
        return 2;
      }
      return 0;
    case '%':
      *out = Make<CModulusToken>();
      return 1;
    case '&':
      if (at(1) == '&') {
        *out = Binary<&R::LogicalAnd, 130>();
        return 2;
      }
      *out = Binary<&R::BitAnd, 100>();
      return 1;
    case '*':
      *out = Binary<&R::Multiply, 50>();
      return 1;
    case '+':
      *out = Binary<&R::Add, 60>();
      return 1;
    case '-':
      *out = Binary<&R::Subtract, 60>();
      return 1;
    case '/':
      *out = Binary<&R::Divide, 50>();
      return 1;
    case '.':
      *out = Make<CDotOperatorToken>();
      return 1;
    case '<':
      if (at(1) == '<') {
        *out = Binary<&R::LeftShift, 70>();
        return 2;
      }
      if (at(1) == '=') {
        *out = Binary<&R::LessEqual, 80>();
        return 2;
      }
      *out = Binary<&R::Less, 80>();
      return 1;
    case '=':
      if (at(1) == '=' && at(2) == '=') {
        *out = Make<CRefCompareToken<1>>();
        return 3;
      }
      if (at(1) == '=') {
        *out = Binary<&R::Equal, 90>();
        return 2;
      }
      // A single `=` is no operator here, so the whole text is refused.
      return 0;
    case '>':
      if (at(1) == '>') {
        *out = Binary<&R::RightShift, 70>();
        return 2;
      }
      if (at(1) == '=') {
        *out = Binary<&R::GreaterEqual, 80>();
        return 2;
      }
      *out = Binary<&R::Greater, 80>();
      return 1;
    case '?':
    case '[': {
      TokenPtr inner;
      // The part up to `:` or `]` is parsed as an expression of its own, so its priorities don't
      // mix with those outside.
      const size_t length = Parse(&inner, rest.substr(1), c == '?' ? ':' : ']', depth + 1);
      if (!inner || length == 0) return 0;
      if (c == '?') {
        *out = Make<CConditionalToken>(std::move(inner));
      } else {
        *out = Make<CArraySubscriptToken>(std::move(inner));
        *expectOperator = false;  // still in operator position after the "]"
      }
      // For `[10]` the inner length is 2 and 4 characters are consumed.
      return length + 2;
    }
    case '^':
      *out = Binary<&R::BitNot, 110>();
      return 1;
    case '|':
      if (at(1) == '|') {
        *out = Binary<&R::LogicalOr, 140>();
        return 2;
      }
      *out = Binary<&R::BitOr, 120>();
      return 1;
    default:
      return 0;
  }
}

size_t CTokenAnalyser::ReadNumber(TokenPtr* out, bool*, std::string_view rest) {
  const size_t size = rest.size();
  // A 0x or 0b prefix counts only with at least four characters left.
  if (rest[0] == '0' && size >= 4 && (rest[1] == 'x' || rest[1] == 'X' || rest[1] == 'b')) {
    const uint32_t base = rest[1] == 'b' ? 2 : 16;
    // Unsigned, so that too many digits wrap instead of overflowing a signed value; 0xFFFFFFFF
    // ends up as -1.
    uint32_t value = 0;
    size_t i = 2;
    for (; i < size && !IsDelimiter(rest[i]); ++i) {
      const int digit = HexDigit(rest[i]);
      // Refuses the whole number, as with `0b12`, instead of ending it before the bad digit.
      if (digit < 0 || uint32_t(digit) >= base) return 0;
      value = value * base + uint32_t(digit);
    }
    if (base == 16 && i == 2) return 0;  // no hexadecimal digit at all
    *out = Make<CValueLiteralToken<int32_t>>(int32_t(value));
    return i;
  }
  uint32_t value = 0;
  size_t i = 0;
  for (; i < size && !IsDelimiter(rest[i]); ++i) {
    // Exponents and suffixes are refused here too: `1e5` fails at the `e`.
    if (rest[i] < '0' || rest[i] > '9') return 0;
    value = value * 10 + uint32_t(rest[i] - '0');
  }
  // The dot is a delimiter, so the loop above stops on it.
  if (i < size && rest[i] == '.') {
    uint32_t fraction = 0;
    size_t digits = 0;
    for (++i; i < size && !IsDelimiter(rest[i]); ++i, ++digits) {
      if (rest[i] < '0' || rest[i] > '9') return 0;
      fraction = fraction * 10 + uint32_t(rest[i] - '0');
    }
    // The digit count keeps leading zeros: `1.05` has fraction 5 and 2 digits, giving 1 + 5/100.
    // `3.` divides 0 by 1 and gives 3.0.
    const float number = float(int32_t(value)) + float(int32_t(fraction)) / PowerOfTen(digits);
    *out = Make<CValueLiteralToken<float>>(number);
    return i;
  }
  *out = Make<CValueLiteralToken<int32_t>>(int32_t(value));
  return i;
}

size_t CTokenAnalyser::ReadEscape(char* out, std::string_view rest) {
  // An unknown escape, or a backslash at the end, stands for the backslash alone and consumes one
  // character, so `\q` is read as two characters.
  if (rest.size() >= 2) {
    switch (rest[1]) {
      case '"':
        *out = '"';
        return 2;
      case '\'':
        *out = '\'';
        return 2;
      case '\\':
        *out = '\\';
        return 2;
      case 'n':
        *out = '\n';
        return 2;
      case 'r':
        *out = '\r';
        return 2;
      case 't':
        *out = '\t';
        return 2;
      default:
        break;
    }
  }
  *out = '\\';
  return 1;
}

size_t CTokenAnalyser::ReadCharLiteral(TokenPtr* out, bool*, std::string_view rest) {
  const size_t size = rest.size();
  if (size < 3) return 0;
  const auto byte = [rest](size_t k) { return int32_t(static_cast<unsigned char>(rest[k])); };
  if (rest[1] == '\\') {
    char decoded = 0;
    const size_t consumed = ReadEscape(&decoded, rest.substr(1));
    // Without a closing quote after the escape, the plain form below gets its turn: in `'\'` the
    // escape uses up the last quote, and the literal becomes a backslash, 92.
    if (1 + consumed < size && rest[1 + consumed] == '\'') {
      *out = Make<CValueLiteralToken<int32_t>>(int32_t(static_cast<unsigned char>(decoded)));
      return consumed + 2;
    }
  }
  if (rest[2] == '\'') {
    *out = Make<CValueLiteralToken<int32_t>>(byte(1));
    return 3;
  }
  // The first byte is the high one: bytes 0x82 0xA0 give 130 * 256 + 160 = 33440.
  if (size >= 4 && IsLeadByte(rest[1]) && rest[3] == '\'') {
    *out = Make<CValueLiteralToken<int32_t>>(byte(1) * 256 + byte(2));
    return 4;
  }
  return 0;
}

size_t CTokenAnalyser::ReadStringLiteral(TokenPtr* out, bool*, std::string_view rest) {
  const size_t size = rest.size();
  if (size < 2) return 0;
  std::string text;
  size_t i = 1;
  while (i < size) {
    const char c = rest[i];
    if (c == '"') {
      *out = Make<CValueLiteralToken<std::string>>(std::move(text));
      return i + 1;
    }
    if (c == '\\' && i + 1 < size) {
      char decoded = 0;
      // Decoding here steps over an escaped quote, so `"a\"b"` doesn't end at its second quote
      // mark.
      i += ReadEscape(&decoded, rest.substr(i));
      text += decoded;
      continue;
    }
    text += c;
    ++i;
  }
  return 0;  // no closing quote
}

bool CTokenAnalyser::SetText(std::string_view text) {
  // Cleared first, so a refused text leaves no tree instead of the previous one;
  // CBreakPoint::UpdateState reads the missing root as a bad condition.
  root_.reset();
  if (text.size() > kMaxConditionLength) return false;
  TokenPtr root;
  const size_t stopped = Parse(&root, text, '\0');
  if (stopped < text.size()) return false;
  root_ = std::move(root);
  return true;
}

// --- Evaluation ---------------------------------------------------------------------------------

void CVariableToken::Evaluate(CTokenResult& out, IVariableResolver* vm) const {
  out.Reset();
  out.name = name_;
  if (vm != nullptr) vm->Resolve(name_, out);
}

void CParenthesisToken::Evaluate(CTokenResult& out, IVariableResolver* vm) const {
  if (!inner_) {
    out.Reset();
    return;
  }
  inner_->Evaluate(out, vm);
}

bool CTwoOperandToken::EvaluateOperands(CTokenResult& left, CTokenResult& right, CTokenResult& out,
                                        IVariableResolver* vm) const {
  // Parsing accepts a text that ends on an operator, such as `a +`, so a slot can still be empty
  // here.
  if (!left_ || !right_) {
    out.Reset();
    return false;
  }
  left_->Evaluate(left, vm);
  right_->Evaluate(right, vm);
  return true;
}

void CModulusToken::Evaluate(CTokenResult& out, IVariableResolver* vm) const {
  CTokenResult left;
  CTokenResult right;
  if (!EvaluateOperands(left, right, out, vm)) return;
  out = left.FormatOrModulus(right);
}

void CDotOperatorToken::Evaluate(CTokenResult& out, IVariableResolver* vm) const {
  if (!left_ || !right_) {
    out.Reset();
    return;
  }
  CTokenResult object;
  left_->Evaluate(object, vm);
  if (!object.IsStruct()) {
    out.Reset();
    return;
  }
  CTokenResult member;
  // Passing no resolver keeps the right side from being looked up as a variable: `obj.x` finds the
  // child named x even where a variable x exists.
  right_->Evaluate(member, nullptr);  // a name node gives an empty result carrying the name
  if (!member.name.empty()) {
    for (const CTokenResult& child : object.children) {
      if (child.name == member.name) {
        out = child;
        return;
      }
    }
  }
  out.Reset();
}

void CArraySubscriptToken::Evaluate(CTokenResult& out, IVariableResolver* vm) const {
  if (!array_ || !index_) {
    out.Reset();
    return;
  }
  CTokenResult array;
  array_->Evaluate(array, vm);
  if (!array.IsArray()) {
    out.Reset();
    return;
  }
  CTokenResult index;
  index_->Evaluate(index, vm);
  // Other type codes reset the result; the index isn't converted.
  if (index.typeCode != 2 && index.typeCode != 10 && index.typeCode != 18) {
    out.Reset();
    return;
  }
  const int32_t i = index.GetInt();
  // With three children, 0 to 2 are accepted, while -1 and 3 reset the result.
  if (i < 0 || size_t(i) >= array.children.size()) {
    out.Reset();
    return;
  }
  out = array.children[size_t(i)];
}

void CConditionalToken::Evaluate(CTokenResult& out, IVariableResolver* vm) const {
  if (!condition_ || !then_ || !else_) {
    out.Reset();
    return;
  }
  CTokenResult condition;
  condition_->Evaluate(condition, vm);
  bool chosen = false;
  if (!condition.valid) {
    out.Reset();
    return;
  }
  if (condition.IsInt()) {
    chosen = condition.GetInt() != 0;
  } else if (condition.IsFloat()) {
    chosen = condition.GetFloat() != 0.0f;  // NaN picks the then-branch
  } else {
    // A valid condition that is neither integer nor float is refused here, whereas
    // EvaluateAsCondition counts it as true. Only the chosen branch is evaluated below.
    out.Reset();
    return;
  }
  (chosen ? then_ : else_)->Evaluate(out, vm);
}

CTokenResult CTokenAnalyser::Evaluate(IVariableResolver* vm) const {
  CTokenResult result;
  if (root_) root_->Evaluate(result, vm);
  return result;
}

bool CTokenAnalyser::EvaluateToText(std::string& out, IVariableResolver* vm) const {
  if (!root_) return false;
  const CTokenResult result = Evaluate(vm);
  // On failure `out` keeps its old content, so callers must look at the return value first.
  if (!result.valid) return false;
  out = result.ToString();
  return true;
}

bool CTokenAnalyser::EvaluateAsCondition(IVariableResolver* vm) const {
  if (!root_) return false;
  const CTokenResult result = Evaluate(vm);
  if (!result.valid) return false;
  if (result.IsInt()) return result.GetInt() != 0;
  if (result.IsFloat()) return result.GetFloat() != 0.0f;
  return true;
}

}  // namespace xvanalysis
