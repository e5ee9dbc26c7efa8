// The scenario source tokenizer.
//
// Where the plain rules would misbehave on arbitrary bytes:
// - a "/" that starts no comment is read as the one-character word "/", so that no position
//   yields the same empty token again and again;
// - a backslash that ends the text inside a string stays alone in the string's text;
// - a lead byte that is the last byte of the text is taken alone (nothing is read past the end).
#include "adv/scenario_token.h"

#include <algorithm>
#include <cstring>

#include "foundation/strings.h"

namespace advengine {

namespace {

constexpr unsigned char kFullWidthLead = 0x81;
constexpr unsigned char kFullWidthTrail = 0x40;

bool IsLead(unsigned char c) {
  return common::IsLeadByte(c);
}

int32_t PunctuationType(unsigned char c) {
  switch (c) {
    case '(':
      return kTokenOpenParen;
    case ')':
      return kTokenCloseParen;
    case ',':
      return kTokenComma;
    case '.':
      return kTokenDot;
    case ';':
      return kTokenSemicolon;
    case '[':
      return kTokenOpenBracket;
    case ']':
      return kTokenCloseBracket;
    case '{':
      return kTokenOpenBrace;
    case '}':
      return kTokenCloseBrace;
    case '-':
      return kTokenMinus;
    default:
      return kTokenNone;
  }
}

}  // namespace

CTokenAnalyser::CTokenAnalyser(const char* begin, const char* end) : begin_(begin) {
  if (begin == nullptr || end == nullptr || end <= begin) return;
  size_ = size_t(end - begin);
  // One offset per line rather than a line number per byte: the table stays a small fraction of
  // the text, so a large scenario is not slowed by walking a table several times its size.
  lineStarts_.push_back(0);
  const char* p = begin;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
    ++p;
    lineStarts_.push_back(size_t(p - begin));
  }
}

size_t CTokenAnalyser::LineIndexOf(size_t pos) {
  // Tokens are mostly asked for in order: the line of the last one, or one of the next few.
  constexpr size_t kSteps = 8;
  const size_t count = lineStarts_.size();
  size_t line = lineHint_;
  if (lineStarts_[line] <= pos) {
    for (size_t step = 0; step < kSteps; ++step) {
      if (line + 1 >= count || lineStarts_[line + 1] > pos) {
        lineHint_ = line;
        return line;
      }
      ++line;
    }
  }
  // The last start at or before `pos`; lineStarts_[0] is 0, so there is one.
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  lineHint_ = size_t(after - lineStarts_.begin()) - 1;
  return lineHint_;
}

void CTokenAnalyser::RestorePosition() {
  if (saved_.empty()) return;
  current_ = saved_.back();
  saved_.pop_back();
}

void CTokenAnalyser::DropPosition() {
  if (!saved_.empty()) saved_.pop_back();
}

bool CTokenAnalyser::IsFullWidthSpace(size_t pos) const {
  return pos + 1 < Size() && At(pos) == kFullWidthLead && At(pos + 1) == kFullWidthTrail;
}

bool CTokenAnalyser::IsDelimiter(size_t pos) const {
  if (pos >= Size()) return true;
  switch (At(pos)) {
    case ' ':
    case '"':
    case '\'':
    case '\r':
    case '\n':
    case '\t':
    case '(':
    case ')':
    case ',':
    case '.':
    case ';':
    case '[':
    case ']':
    case '{':
    case '}':
    case '-':
    case '/':
      return true;
    default:
      return IsFullWidthSpace(pos);
  }
}

// The position after the character at `pos`: a lead byte takes its trail byte along, never
// past the end.
size_t CTokenAnalyser::NextCharacter(size_t pos) const {
  const size_t step = IsLead(At(pos)) ? 2 : 1;
  return pos + step < Size() ? pos + step : Size();
}

CToken CTokenAnalyser::GetToken() {
  tokenStart_ = current_;
  while (current_ < Size()) {
    const size_t before = current_;
    SkipComment();
    SkipSpace();
    if (current_ == before) break;
  }
  const int32_t line = current_ < Size() ? int32_t(LineIndexOf(current_) + 1) : -1;
  const int32_t column = ColumnOf(current_);
  CToken token = ReadToken();
  token.line = line;
  token.column = column;
  return token;
}

void CTokenAnalyser::SkipComment() {
  if (current_ >= Size()) return;
  const unsigned char c = At(current_);
  const bool has_next = current_ + 1 < Size();
  const unsigned char next = has_next ? At(current_ + 1) : 0;
  if (c == '/' && has_next && next == '/') {
    SkipToLineEnd();
  } else if (c == '/' && has_next && next == '*') {
    SkipBlockComment();
  } else if (c == '#' && has_next && next == '#') {
    SkipToLineEnd();
  } else if (c == '.' && (current_ == 0 || At(current_ - 1) == 0 || At(current_ - 1) == '\n')) {
    // A dot that starts a line makes the whole line a comment.
    SkipToLineEnd();
  }
}

void CTokenAnalyser::SkipToLineEnd() {
  while (current_ < Size()) {
    const bool line_feed = At(current_) == '\n';
    current_ = NextCharacter(current_);
    if (line_feed) break;
  }
}

// Block comments nest: /* a /* b */ c */ is one comment. An open one ends at the end of the text.
void CTokenAnalyser::SkipBlockComment() {
  size_t pos = current_ + 2;
  int depth = 1;
  unsigned char previous = 0;
  while (pos < Size()) {
    const unsigned char b = At(pos);
    if (IsLead(b)) {
      pos = NextCharacter(pos);
      previous = 0;
      continue;
    }
    ++pos;
    if (b == '*' && previous == '/') {
      ++depth;
      previous = 0;
    } else if (b == '/' && previous == '*') {
      previous = 0;
      if (--depth == 0) break;
    } else {
      previous = (b == '/' || b == '*') ? b : 0;
    }
  }
  current_ = pos < Size() ? pos : Size();
}

void CTokenAnalyser::SkipSpace() {
  while (current_ < Size()) {
    const unsigned char b = At(current_);
    if (b == '\t' || b == '\n' || b == '\r' || b == ' ') {
      ++current_;
    } else if (IsFullWidthSpace(current_)) {
      // One full-width space per call; GetToken's loop comes back for the next.
      current_ += 2;
      return;
    } else {
      return;
    }
  }
}

// Characters are counted from the line start; the walk of the previous token is taken up again
// when this position lies after it on the same line (no LF between them), so a line's tokens cost
// one walk over the line instead of one each.
int32_t CTokenAnalyser::ColumnOf(size_t pos) {
  const size_t p = pos < Size() ? pos : Size();
  size_t i = 0;
  int32_t column = 1;
  const size_t line = p < Size() ? LineIndexOf(p) : 0;
  const bool same_line = columnValue_ > 0 && p < Size() && columnPos_ <= p && columnLine_ == line;
  if (same_line) {
    i = columnWalk_;
    column = columnValue_;
  } else if (p < Size()) {
    i = lineStarts_[line];
  } else {
    i = p;
    while (i > 0 && At(i - 1) != '\n') --i;
  }
  for (; i < p; i = NextCharacter(i)) ++column;
  if (p < Size()) {
    columnPos_ = p;
    columnLine_ = line;
    columnWalk_ = i;
    columnValue_ = column;
  }
  return column;
}

CToken CTokenAnalyser::ReadToken() {
  if (current_ >= Size()) return CToken(kTokenEnd, "", 0, 0);
  const unsigned char c = At(current_);
  if (IsLead(c)) return ReadWord();
  if (c == '"' || c == '\'') return ReadString(c);
  if (const int32_t type = PunctuationType(c); type != kTokenNone) {
    ++current_;
    return CToken(type, std::string(1, char(c)), 0, 0);
  }
  if (c >= '0' && c <= '9') return ReadNumber();
  if (c == '/') {
    // A slash that opened no comment: a word of its own, so the reader always moves on.
    ++current_;
    return CToken(kTokenWord, "/", 0, 0);
  }
  return ReadWord();
}

CToken CTokenAnalyser::ReadWord() {
  const size_t start = current_;
  while (!IsDelimiter(current_)) current_ = NextCharacter(current_);
  return CToken(kTokenWord, std::string(begin_ + start, current_ - start), 0, 0);
}

// Digits with at most one "."; a decimal may carry an "f" that is not part of its text, taken only
// when a delimiter follows it (1.5f is 1.5, 1.5fx is 1.5 and the word fx).
CToken CTokenAnalyser::ReadNumber() {
  const size_t start = current_;
  bool has_dot = false;
  while (current_ < Size()) {
    const unsigned char b = At(current_);
    if (b >= '0' && b <= '9') {
      ++current_;
    } else if (b == '.' && !has_dot) {
      has_dot = true;
      ++current_;
    } else {
      break;
    }
  }
  std::string text(begin_ + start, current_ - start);
  if (!has_dot) return CToken(kTokenInteger, std::move(text), 0, 0);
  if (current_ < Size() && At(current_) == 'f' && IsDelimiter(current_ + 1)) ++current_;
  return CToken(kTokenDecimal, std::move(text), 0, 0);
}

// Ends at the same quote (consumed), before a CR or LF, or at the end of the text. Only the quote
// itself is escaped; any other backslash stays in the text with the character after it.
CToken CTokenAnalyser::ReadString(unsigned char quote) {
  const int32_t type = quote == '"' ? kTokenDoubleQuoted : kTokenSingleQuoted;
  std::string text;
  ++current_;
  while (current_ < Size()) {
    const unsigned char b = At(current_);
    if (b == quote) {
      ++current_;
      break;
    }
    if (b == '\r' || b == '\n') break;
    if (b == '\\') {
      if (current_ + 1 >= Size()) {
        text += '\\';
        ++current_;
        break;
      }
      if (At(current_ + 1) == quote) {
        text += char(quote);
        current_ += 2;
        continue;
      }
      text += '\\';
      ++current_;
    }
    const size_t next = NextCharacter(current_);
    text.append(begin_ + current_, next - current_);
    current_ = next;
  }
  return CToken(type, std::move(text), 0, 0);
}

}  // namespace advengine
