// The EX text scanner and token list (see ex_text_token.h).
#include "data/ex_text_token.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "data/ex_text_numeral.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"

namespace exfile {

namespace {

// Cuts a byte buffer into tokens in one forward pass, then edits the resulting list in place.
// NextToken drops comments and white space, and ReadToken picks a reader by the first byte; the
// readers share one position and leave it just past what they took. Tokenize gathers tokens until
// a TOKEN_NONE and then decides whether that meant the end of the text or something unreadable.
// ResolveIncludes splices other files' tokens over their directives and ProcessDefines swaps names
// for values, so includes have to be resolved first if defines from an included file are to count.
bool IsLead(uint8_t c) {
  return c >= 0x81 && c <= 0xFE;
}

// TOKEN_NONE is the answer for a byte that is no symbol, and ReadToken then tries numbers and
// words. Each symbol is a single byte, so "<<" comes out as two TOKEN_LT tokens.
uint32_t SymbolKind(uint8_t c) {
  switch (c) {
    case '*':
      return TOKEN_ASTERISK;
    case '(':
      return TOKEN_BLOCK_DEFINE_S;
    case ')':
      return TOKEN_BLOCK_DEFINE_E;
    case ',':
      return TOKEN_COMMA;
    case ';':
      return TOKEN_SEMICOLON;
    case '[':
      return TOKEN_BLOCK_ARRAY_S;
    case ']':
      return TOKEN_BLOCK_ARRAY_E;
    case '{':
      return TOKEN_BLOCK_DATA_S;
    case '}':
      return TOKEN_BLOCK_DATA_E;
    case '<':
      return TOKEN_LT;
    case '>':
      return TOKEN_GT;
    case '+':
      return TOKEN_PLUS;
    case '-':
      return TOKEN_MINUS;
    case '/':
      return TOKEN_SLASH;
    case '%':
      return TOKEN_PERCENT;
    case '&':
      return TOKEN_AND;
    case '|':
      return TOKEN_OR;
    case '~':
      return TOKEN_TILDE;
    case '@':
      return TOKEN_AT;
    case '^':
      return TOKEN_XOR;
    case '=':
      return TOKEN_EQUAL;
    default:
      return TOKEN_NONE;
  }
}

// True when the word holds a point outside its two-byte characters.
bool HasPoint(const std::string& word) {
  for (size_t i = 0; i < word.size(); ++i) {
    // The extra step passes over the second byte, so the pair 0x83 0x2E does not count as a point
    // although 0x2E is '.'.
    if (IsLead(uint8_t(word[i]))) {
      ++i;
    } else if (word[i] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

// The kind is used directly as an index, so the names must stay in the order of the TokenKind
// values; a new kind needs its name at the same position.
const char* TokenKindName(uint32_t kind) {
  static const char* const names[] = {"TOKEN_NONE",
                                      "TOKEN_DATATYPE",
                                      "TOKEN_SYSTEM",
                                      "TOKEN_SEMICOLON",
                                      "TOKEN_COMMA",
                                      "TOKEN_BLOCK_DEFINE_S",
                                      "TOKEN_BLOCK_DEFINE_E",
                                      "TOKEN_BLOCK_DATA_S",
                                      "TOKEN_BLOCK_DATA_E",
                                      "TOKEN_BLOCK_ARRAY_S",
                                      "TOKEN_BLOCK_ARRAY_E",
                                      "TOKEN_EQUAL",
                                      "TOKEN_ASTERISK",
                                      "TOKEN_SLASH",
                                      "TOKEN_PLUS",
                                      "TOKEN_MINUS",
                                      "TOKEN_NUMERAL",
                                      "TOKEN_STRING",
                                      "TOKEN_DATANAME",
                                      "TOKEN_LT",
                                      "TOKEN_GT",
                                      "TOKEN_MONADIC",
                                      "TOKEN_LSHIFT",
                                      "TOKEN_RSHIFT",
                                      "TOKEN_PERCENT",
                                      "TOKEN_AND",
                                      "TOKEN_OR",
                                      "TOKEN_XOR",
                                      "TOKEN_TILDE",
                                      "TOKEN_AT",
                                      "COMMENT"};
  return kind < sizeof names / sizeof names[0] ? names[kind] : "";
}

std::string CToken::Describe() const {
  return FormatToString(ENGINE_TEXT("【Line：%d】【Name：%s】【Type：%s】"), line, text,
                        TokenKindName(kind));
}

// ---- scanner ----

void CTokenScanner::Init(const uint8_t* begin, const uint8_t* end) {
  // The scanner keeps pointers into the caller's buffer and copies nothing, so the buffer must
  // outlive the scan.
  begin_ = pos_ = begin;
  end_ = end;
  lines_.assign(size_t(end - begin), 0);
  uint32_t line = 1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // One line number is stored per byte, and a line feed still belongs to the line it ends:
    // "a\nb" gives 1, 1, 2.
    lines_[i] = line;
    if (begin[i] == 0x0A) ++line;
  }
}

uint32_t CTokenScanner::LineAt(const uint8_t* p) const {
  if (lines_.empty()) return 1;
  // The end position has no entry of its own and takes the line of the last byte.
  if (p >= end_) return lines_.back();
  return lines_[size_t(p - begin_)];
}

CToken CTokenScanner::NextToken() {
  // Comments and white space can alternate, so both are tried until a round moves nothing.
  // Stepping over a line feed may also bring a '.' to the start of a line, which the next round
  // then sees as a comment.
  while (pos_ < end_) {
    const uint8_t* before = pos_;
    SkipComment();
    SkipWhiteSpace();
    if (pos_ == before) break;
  }
  // Taken before reading, because ReadToken moves the position; the token gets the line on which
  // it starts.
  const uint32_t line = LineAt(pos_);
  CToken token = ReadToken();
  token.line = line;
  return token;
}

CToken CTokenScanner::ScanAll(std::vector<CToken>& out) {
  out.clear();
  for (;;) {
    CToken token = NextToken();
    if (token.kind == TOKEN_NONE) return token;
    out.push_back(std::move(token));
  }
}

// Consumes the line feed too, leaving the position on the first byte of the next line, where
// SkipComment can recognise a leading '.'.
void CTokenScanner::SkipLine() {
  while (pos_ < end_) {
    if (IsLead(*pos_)) {
      pos_ += (end_ - pos_ >= 2) ? 2 : 1;
    } else if (*pos_++ == 0x0A) {
      return;
    }
  }
}

bool CTokenScanner::SkipComment() {
  if (pos_ >= end_) return false;
  const uint8_t c = *pos_;
  const bool hasNext = end_ - pos_ >= 2;
  if (hasNext && ((c == '/' && pos_[1] == '/') || (c == '#' && pos_[1] == '#'))) {
    SkipLine();
    return true;
  }
  // A '.' opens a line comment only as the very first byte of a line, so an indented one is read
  // as a word instead. The test against begin_ comes first and keeps pos_[-1] inside the buffer.
  if (c == '.' && (pos_ == begin_ || pos_[-1] == 0x0A || pos_[-1] == 0)) {
    SkipLine();
    return true;
  }
  if (hasNext && c == '/' && pos_[1] == '*') {
    pos_ += 2;
    int depth = 1;
    uint8_t previous = 0;
    while (pos_ < end_) {
      const uint8_t b = *pos_;
      if (IsLead(b)) {
        pos_ += (end_ - pos_ >= 2) ? 2 : 1;
        previous = 0;
        continue;
      }
      ++pos_;
      if (b == '*' && previous == '/') {
        ++depth;
        previous = 0;
      } else if (b == '/' && previous == '*') {
        if (--depth == 0) return true;
        previous = 0;
      } else if (b == '/' || b == '*') {
        previous = b;
      } else {
        previous = 0;
      }
    }
    // An unclosed block comment swallows the rest of the text and still counts as a comment.
    return true;
  }
  return false;
}

bool CTokenScanner::SkipWhiteSpace() {
  const uint8_t* start = pos_;
  while (pos_ < end_) {
    const uint8_t c = *pos_;
    if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20) {
      ++pos_;
    } else if (c == 0x81 && end_ - pos_ >= 2 && pos_[1] == 0x40) {
      // The pair 0x81 0x40 is white space as well. The loop ends after one such pair, and
      // NextToken calls again for whatever follows.
      pos_ += 2;
      break;
    } else {
      break;
    }
  }
  return pos_ != start;
}

// The end of the text counts as a delimiter, so callers may pass a pointer one past their last
// byte. 0x81 delimits only together with 0x40; on its own it starts an ordinary character.
bool CTokenScanner::IsDelimiter(const uint8_t* p) const {
  if (p >= end_) return true;
  switch (*p) {
    case ' ':
    case '"':
    case '\'':
    case 0x0D:
    case 0x0A:
    case 0x09:
    case '(':
    case ')':
    case ',':
    case ';':
    case '[':
    case ']':
    case '{':
    case '}':
    case '+':
    case '-':
    case '*':
    case '/':
    case '<':
    case '>':
    case '%':
    case '&':
    case '|':
    case '~':
    case '^':
    case '=':
    case '@':
      return true;
    case 0x81:
      return end_ - p >= 2 && p[1] == 0x40;
    default:
      return false;
  }
}

// Expects comments and white space to be skipped already; otherwise the '/' of a comment would
// come out as TOKEN_SLASH. When no reader can take the byte, the result is an empty TOKEN_NONE and
// the position does not move.
CToken CTokenScanner::ReadToken() {
  if (pos_ >= end_) return CToken();
  const uint8_t c = *pos_;
  if (IsLead(c)) return ReadWord();
  if (c == '"') return ReadString();
  // Signs are cut off here and never become part of a number: "-5" gives TOKEN_MINUS and then the
  // numeral "5".
  if (const uint32_t kind = SymbolKind(c); kind != TOKEN_NONE) {
    ++pos_;
    return CToken(std::string(1, char(c)), kind);
  }
  if (c >= '0' && c <= '9') return ReadNumber();
  return ReadWord();
}

CToken CTokenScanner::ReadWord() {
  const uint8_t* start = pos_;
  while (pos_ < end_) {
    if (IsLead(*pos_)) {
      // This test has to come before the general two-byte step, which would otherwise pull the
      // white space pair into the word.
      if (*pos_ == 0x81 && end_ - pos_ >= 2 && pos_[1] == 0x40) break;
      // A first byte with no second byte left is kept in the word as it is, and the scan ends
      // there.
      if (end_ - pos_ < 2) {
        pos_ = end_;
        break;
      }
      pos_ += 2;
    } else if (IsDelimiter(pos_)) {
      break;
    } else {
      ++pos_;
    }
  }
  std::string word(reinterpret_cast<const char*>(start), size_t(pos_ - start));
  if (word.empty()) return CToken();
  // The text is kept although the kind is TOKEN_NONE: the kind stops ScanAll, and the text lets
  // Tokenize report the word.
  if (HasPoint(word)) return CToken(std::move(word), TOKEN_NONE);
  // The comparison is exact, so "Int" is a plain TOKEN_DATANAME.
  if (word == "int" || word == "string" || word == "float" || word == "key") {
    return CToken(std::move(word), TOKEN_DATATYPE);
  }
  if (word == "#EX" || word == "#define" || word == "#include" || word == "#gamename" ||
      word == "#EOF") {
    return CToken(std::move(word), TOKEN_SYSTEM);
  }
  return CToken(std::move(word), TOKEN_DATANAME);
}

CToken CTokenScanner::ReadString() {
  ++pos_;  // the opening quote
  std::string text;
  while (pos_ < end_) {
    const uint8_t c = *pos_;
    if (c == '"') {
      ++pos_;
      break;
    }
    // A line break closes a string that has no end quote. It is not consumed, so the following
    // text is scanned as usual.
    if (c == 0x0D || c == 0x0A) break;
    if (IsLead(c)) {
      text += char(c);
      if (end_ - pos_ >= 2) {
        text += char(pos_[1]);
        pos_ += 2;
      } else {
        // Fills in the missing second byte, so that code stepping through the text in pairs finds
        // a complete one.
        text += '\0';
        pos_ = end_;
      }
      continue;
    }
    if (c != '\\') {
      text += char(c);
      ++pos_;
      continue;
    }
    if (end_ - pos_ < 2) {
      text += '\\';
      ++pos_;
      continue;
    }
    const uint8_t n = pos_[1];
    if (n == 'n') {
      text += '\n';
      pos_ += 2;
    } else if (n == '"' || n == '\\') {
      text += char(n);
      pos_ += 2;
    } else if (IsLead(n) && end_ - pos_ >= 3) {
      // Backslash and two-byte character are taken together. With only two bytes taken, the
      // character's second byte would be examined by itself, and a 0x5C there would act as another
      // backslash.
      text.append(reinterpret_cast<const char*>(pos_), 3);
      pos_ += 3;
    } else {
      text.append(reinterpret_cast<const char*>(pos_), 2);
      pos_ += 2;
    }
  }
  return CToken(std::move(text), TOKEN_STRING);
}

// Accepts digits and at most one point. "1.2.3" therefore yields "1.2", and the remaining ".3"
// becomes a word with a point, which stops the scan.
CToken CTokenScanner::ReadNumber() {
  const uint8_t* start = pos_;
  bool point = false;
  while (pos_ < end_) {
    const uint8_t c = *pos_;
    if (c >= '0' && c <= '9') {
      ++pos_;
    } else if (c == '.' && !point) {
      point = true;
      ++pos_;
    } else {
      break;
    }
  }
  std::string text(reinterpret_cast<const char*>(start), size_t(pos_ - start));
  // The suffix is dropped only after a number with a point and before a delimiter: "1.5f" gives
  // "1.5", while "15f" gives "15" and the word "f".
  if (point && pos_ < end_ && *pos_ == 'f' && IsDelimiter(pos_ + 1)) ++pos_;
  return CToken(std::move(text), TOKEN_NUMERAL);
}

// ---- token list ----

void CTokenList::Report(const std::string& message, const CToken* token) {
  if (!token) {
    log_.AppendError(message);
    return;
  }
  const std::string description = token->Describe();
  log_.AppendErrorAt(message, &description);
}

bool CTokenList::LoadFile(const std::string& path) {
  fileName_ = path;
  // Tokenize appends, so tokens of an earlier file have to be removed first.
  tokens_.clear();
  pos_ = 0;
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(path, bytes)) return true;
  return Tokenize(bytes.data(), bytes.size());
}

bool CTokenList::Tokenize(const uint8_t* data, size_t size) {
  if (!data || size == 0) return true;
  CTokenScanner scanner;
  scanner.Init(data, data + size);
  std::vector<CToken> scanned;
  const CToken last = scanner.ScanAll(scanned);
  // Tokens read before a failure are kept in the list even when the result is false.
  tokens_.insert(tokens_.end(), scanned.begin(), scanned.end());
  // Both tests are needed. An apostrophe gives an empty token before the end, while "a.b" as the
  // last word reaches the end with its text set.
  if (last.text.empty() && scanner.AtEnd()) return true;
  // A word with a point or a stray byte would silently drop the rest of the text.
  Report(ENGINE_TEXT("読み取れないトークンがあります 以降のテキストを解析できません"), &last);
  return false;
}

// Works depth first: an included list resolves its own includes before it is spliced in. Without a
// file name there is no folder to resolve against, and nothing is done.
bool CTokenList::ResolveIncludes(std::vector<std::string>& seen) {
  if (fileName_.empty() || tokens_.empty()) return true;
  // The list is shared by the whole recursion and entries are not taken out again, so a path
  // already recorded is refused wherever it turns up. Paths are compared as plain text.
  seen.push_back(fileName_);
  size_t i = 0;
  while (i < tokens_.size()) {
    const CToken& token = tokens_[i];
    if (token.kind != TOKEN_SYSTEM || token.text != "#include") {
      ++i;
      continue;
    }
    if (i + 1 >= tokens_.size() || tokens_[i + 1].kind != TOKEN_STRING) {
      Report(ENGINE_TEXT("#includの次は 必ず文字列を記述してください"),
             i + 1 < tokens_.size() ? &tokens_[i + 1] : nullptr);
      return false;
    }
    const CToken name = tokens_[i + 1];
    // The name is relative to the folder of the file holding the directive, not to that of the
    // outermost file.
    const std::string path = common::GetFolder(fileName_) + name.text;
    if (!filesystem::IsExistFile(path)) {
      Report(ENGINE_TEXT("#includに指定されたファイルが存在しません"), &name);
      return false;
    }
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) {
      Report(ENGINE_TEXT("#includの再帰宣言が検出されました"), &name);
      return false;
    }
    CTokenList included(log_);
    // Each level adds its own message, so a failure deep down is reported from the innermost file
    // outwards.
    if (!included.LoadFile(path) || !included.ResolveIncludes(seen)) {
      Report(ENGINE_TEXT("#includの反映に失敗しました"), &name);
      return false;
    }
    // Removes the directive together with its file name.
    tokens_.erase(tokens_.begin() + ptrdiff_t(i), tokens_.begin() + ptrdiff_t(i) + 2);
    tokens_.insert(tokens_.begin() + ptrdiff_t(i), included.tokens_.begin(),
                   included.tokens_.end());
    // The inserted tokens are already resolved and are passed over: 5 tokens inserted at index 3
    // continue the loop at index 8.
    i += included.tokens_.size();
  }
  return true;
}

// Goes on after a bad numeral, so one call reports all of them.
bool CTokenList::CheckNumerals() {
  bool ok = true;
  for (const CToken& token : tokens_) {
    if (token.kind != TOKEN_NUMERAL) continue;
    if (CNumeral::IsIntegerText(token.text) || CNumeral::IsFloatText(token.text)) continue;
    Report(ENGINE_TEXT("数字トークンを数値に変換できませんでした"), &token);
    ok = false;
  }
  return ok;
}

// Reads name, '=' and value after the directive at `at`. The value is a string, or a numeral or
// bracketed group with an optional sign and then an optional data type in front. On success the
// directive is cut out and `stop` is `at`; on failure the list is untouched and `stop` is the
// offending token, or the list size when the tokens ran out.
bool CTokenList::ParseDefine(size_t at, std::string& name, std::vector<CToken>& value,
                             size_t& stop) {
  const size_t n = tokens_.size();
  size_t j = at + 1;
  auto fail = [&](size_t where) {
    stop = where;
    return false;
  };
  if (j >= n) return fail(n);
  if (tokens_[j].kind != TOKEN_DATANAME) return fail(j);
  name = tokens_[j].text;
  if (++j >= n) return fail(n);
  if (tokens_[j].kind != TOKEN_EQUAL) return fail(j);
  if (++j >= n) return fail(n);
  const size_t first = j;
  size_t last = j;
  if (tokens_[j].kind != TOKEN_STRING) {
    if (tokens_[j].kind == TOKEN_PLUS || tokens_[j].kind == TOKEN_MINUS) {
      if (++j >= n) return fail(n);
    }
    if (tokens_[j].kind == TOKEN_DATATYPE) {
      if (++j >= n) return fail(n);
    }
    // A bare numeral ends the value, so "1 + 2" has to be bracketed to be taken whole.
    if (tokens_[j].kind == TOKEN_NUMERAL) {
      last = j;
    } else if (tokens_[j].kind == TOKEN_BLOCK_DEFINE_S) {
      // The first token is the opening bracket, so the depth is 1 after the first round and
      // reaches 0 at its partner. For "-(1+2)" the value is 6 tokens, sign and brackets included.
      int depth = 0;
      for (;;) {
        if (tokens_[j].kind == TOKEN_BLOCK_DEFINE_S) ++depth;
        if (tokens_[j].kind == TOKEN_BLOCK_DEFINE_E) --depth;
        if (depth == 0) break;
        if (++j >= n) return fail(n);
      }
      last = j;
    } else {
      return fail(j);
    }
  }
  value.assign(tokens_.begin() + ptrdiff_t(first), tokens_.begin() + ptrdiff_t(last) + 1);
  tokens_.erase(tokens_.begin() + ptrdiff_t(at), tokens_.begin() + ptrdiff_t(last) + 1);
  stop = at;
  return true;
}

bool CTokenList::ProcessDefines() {
  std::map<std::string, std::vector<CToken>> defines;
  bool ok = true;
  // Collect: each directive is removed from the list; the first one of a name wins.
  size_t i = 0;
  // This pass finishes before any name is replaced, so a define also affects uses that stand
  // before it.
  while (i < tokens_.size()) {
    if (tokens_[i].text != "#define") {
      ++i;
      continue;
    }
    std::string name;
    std::vector<CToken> value;
    size_t stop = 0;
    const CToken directive = tokens_[i];
    if (ParseDefine(i, name, value, stop)) {
      defines.emplace(std::move(name), std::move(value));
      i = stop;
      continue;
    }
    Report(ENGINE_TEXT("#defineの記述が不正です 必ず 【#define 名前 = 式】の形にしてください"),
           &directive);
    ok = false;
    // After a bad directive the search resumes behind the token that broke it, and defines found
    // so far are still applied below.
    if (stop >= tokens_.size()) break;
    i = stop + 1;
  }
  // Apply: every use is replaced once; the inserted values are not scanned again.
  i = 0;
  while (i < tokens_.size()) {
    if (tokens_[i].kind != TOKEN_DATANAME) {
      ++i;
      continue;
    }
    const auto found = defines.find(tokens_[i].text);
    if (found == defines.end()) {
      ++i;
      continue;
    }
    // The copies take the line of the use, so later messages point there and not at the define.
    const uint32_t line = tokens_[i].line;
    std::vector<CToken> copies = found->second;
    for (CToken& copy : copies) copy.line = line;
    tokens_.erase(tokens_.begin() + ptrdiff_t(i));
    tokens_.insert(tokens_.begin() + ptrdiff_t(i), copies.begin(), copies.end());
    i += copies.size();
  }
  return ok;
}

const CToken* CTokenList::MoveFirst() {
  pos_ = 0;
  return GetCurrent();
}

// The pointer leads into the token vector and becomes invalid once the list is changed.
const CToken* CTokenList::GetCurrent() const {
  return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr;
}

const CToken* CTokenList::MoveNext() {
  // The position stops one past the last token, so a MoveBack from the end returns to the last
  // token.
  if (pos_ < tokens_.size()) ++pos_;
  return GetCurrent();
}

void CTokenList::MoveBack() {
  if (pos_ > 0) --pos_;
}

}  // namespace exfile
