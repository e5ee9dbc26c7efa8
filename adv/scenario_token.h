// The scenario source tokenizer: turns the bytes of a ".plx" scenario (8-bit double-byte text,
// lead bytes 0x81-0xFE) into tokens for the function and line parsers. It reports no errors; what
// the grammar refuses, the parsers refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace advengine {

// Token type codes (10, 11 and 17 are never produced).
enum TokenType : int32_t {
  kTokenEnd = -3,
  kTokenNone = 0,  // a default token, and what a token list hands out past its end
  kTokenWord = 1,
  kTokenInteger = 2,
  kTokenDecimal = 3,
  kTokenDoubleQuoted = 4,
  kTokenSingleQuoted = 5,
  kTokenOpenParen = 6,
  kTokenCloseParen = 7,
  kTokenComma = 8,
  kTokenDot = 9,
  kTokenSemicolon = 12,
  kTokenOpenBracket = 13,
  kTokenCloseBracket = 14,
  kTokenOpenBrace = 15,
  kTokenCloseBrace = 16,
  kTokenMinus = 18,
};

class CToken {
 public:
  CToken() = default;
  CToken(int32_t token_type, std::string token_text, int32_t token_line, int32_t token_column)
      : type(token_type), text(std::move(token_text)), line(token_line), column(token_column) {}
  virtual ~CToken() = default;
  CToken(const CToken&) = default;
  CToken& operator=(const CToken&) = default;
  CToken(CToken&&) = default;
  CToken& operator=(CToken&&) = default;

  bool IsWord(const char* word) const { return type == kTokenWord && text == word; }

  int32_t type = kTokenNone;
  std::string text;    // punctuation: the character; strings: the content without the quotes
  int32_t line = 0;    // 1-based; -1 for a token that starts at the end of the text
  int32_t column = 0;  // 1-based, in characters
};

// The tokenizer over one text it does not own: the caller keeps the bytes alive.
class CTokenAnalyser {
 public:
  CTokenAnalyser(const char* begin, const char* end);
  virtual ~CTokenAnalyser() = default;
  CTokenAnalyser(const CTokenAnalyser&) = delete;
  CTokenAnalyser& operator=(const CTokenAnalyser&) = delete;

  CToken GetToken();
  // Back to where the last GetToken started (before its white space and comments).
  void PutBack() { current_ = tokenStart_; }
  void SavePosition() { saved_.push_back(current_); }
  // Pops the last saved position into the current one; nothing on an empty stack.
  void RestorePosition();
  // Pops the last saved position without going back to it (a construct that matched).
  void DropPosition();

 private:
  unsigned char At(size_t pos) const { return static_cast<unsigned char>(begin_[pos]); }
  size_t Size() const { return size_; }
  bool IsDelimiter(size_t pos) const;
  bool IsFullWidthSpace(size_t pos) const;
  size_t NextCharacter(size_t pos) const;
  void SkipComment();
  void SkipSpace();
  void SkipToLineEnd();
  void SkipBlockComment();
  int32_t ColumnOf(size_t pos);
  CToken ReadToken();
  CToken ReadWord();
  CToken ReadNumber();
  CToken ReadString(unsigned char quote);

  size_t tokenStart_ = 0;
  size_t current_ = 0;
  const char* begin_;
  size_t size_ = 0;
  std::vector<size_t> saved_;
  // 0-based index of the line holding `pos` (< Size()).
  size_t LineIndexOf(size_t pos);

  std::vector<size_t> lineStarts_;  // the offset of each line's first byte, 0 first
  size_t lineHint_ = 0;             // the line of the last LineIndexOf
  // The last column walk: the position asked for, its line, the first character start the walk
  // reached at or after it, and the column there. A later position on the same line goes on from
  // there.
  size_t columnPos_ = 0;
  size_t columnLine_ = 0;
  size_t columnWalk_ = 0;
  int32_t columnValue_ = 0;  // 0: no walk yet
};

}  // namespace advengine
