// The EX text form before the grammar: tokens, the scanner that cuts 8-bit double-byte text into
// tokens, and the token list of one text with its include, number-check and define stages.
// A byte from 0x81 to 0xFE starts a two-byte character whose second byte is never taken for a
// symbol, a point or a line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/ex_log.h"

namespace exfile {

enum TokenKind : uint32_t {
  TOKEN_NONE = 0,
  TOKEN_DATATYPE = 1,
  TOKEN_SYSTEM = 2,
  TOKEN_SEMICOLON = 3,
  TOKEN_COMMA = 4,
  TOKEN_BLOCK_DEFINE_S = 5,
  TOKEN_BLOCK_DEFINE_E = 6,
  TOKEN_BLOCK_DATA_S = 7,
  TOKEN_BLOCK_DATA_E = 8,
  TOKEN_BLOCK_ARRAY_S = 9,
  TOKEN_BLOCK_ARRAY_E = 10,
  TOKEN_EQUAL = 11,
  TOKEN_ASTERISK = 12,
  TOKEN_SLASH = 13,
  TOKEN_PLUS = 14,
  TOKEN_MINUS = 15,
  TOKEN_NUMERAL = 16,
  TOKEN_STRING = 17,
  TOKEN_DATANAME = 18,
  TOKEN_LT = 19,
  TOKEN_GT = 20,
  TOKEN_MONADIC = 21,
  TOKEN_LSHIFT = 22,
  TOKEN_RSHIFT = 23,
  TOKEN_PERCENT = 24,
  TOKEN_AND = 25,
  TOKEN_OR = 26,
  TOKEN_XOR = 27,
  TOKEN_TILDE = 28,
  TOKEN_AT = 29,
  TOKEN_COMMENT = 30,
};

// The kind's name as messages print it; "" for a kind outside the table.
const char* TokenKindName(uint32_t kind);

class CToken {
 public:
  CToken() = default;
  CToken(std::string text, uint32_t kind, uint32_t line = 0)
      : text(std::move(text)), kind(kind), line(line) {}
  virtual ~CToken() = default;
  CToken(const CToken&) = default;
  CToken& operator=(const CToken&) = default;

  // "【Line：<line>】【Name：<text>】【Type：<kind name>】"
  std::string Describe() const;

  std::string text;
  uint32_t kind = TOKEN_NONE;
  uint32_t line = 0;
};

class CTokenScanner {
 public:
  void Init(const uint8_t* begin, const uint8_t* end);
  CToken NextToken();
  // Tokens up to (not including) the first TOKEN_NONE. Returns that last token, which is an empty
  // TOKEN_NONE at the end of the text and something else when an unreadable word stopped it.
  CToken ScanAll(std::vector<CToken>& out);
  bool AtEnd() const { return pos_ >= end_; }

 private:
  CToken ReadToken();
  CToken ReadWord();
  CToken ReadString();
  CToken ReadNumber();
  bool IsDelimiter(const uint8_t* p) const;
  bool SkipComment();
  bool SkipWhiteSpace();
  void SkipLine();
  uint32_t LineAt(const uint8_t* p) const;

  const uint8_t* begin_ = nullptr;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  std::vector<uint32_t> lines_;
};

class CTokenList {
 public:
  explicit CTokenList(CDebugOutputWrapper& log) : log_(log) {}
  virtual ~CTokenList() = default;
  CTokenList(const CTokenList&) = delete;
  CTokenList& operator=(const CTokenList&) = delete;

  // Reads the file and tokenizes it. A file that cannot be read leaves the list empty and is no
  // failure; false only when the text holds a word the scanner cannot read (reported).
  bool LoadFile(const std::string& path);
  // Appends the tokens of the bytes. A word with a point, or a byte that starts no token (an
  // apostrophe), stops the scan: it is reported with its description and the result is false.
  bool Tokenize(const uint8_t* data, size_t size);
  void SetFileName(const std::string& name) { fileName_ = name; }
  const std::string& GetFileName() const { return fileName_; }

  bool ResolveIncludes(std::vector<std::string>& seen);
  bool CheckNumerals();
  bool ProcessDefines();

  const std::vector<CToken>& GetTokens() const { return tokens_; }
  // The position: the first token, the current one, the next one, one back. Null at the end.
  const CToken* MoveFirst();
  const CToken* GetCurrent() const;
  const CToken* MoveNext();
  void MoveBack();
  CDebugOutputWrapper& GetLog() { return log_; }

  // A message, with the token's description when there is a token.
  void Report(const std::string& message, const CToken* token);

 private:
  bool ParseDefine(size_t at, std::string& name, std::vector<CToken>& value, size_t& stop);

  std::string fileName_;
  std::vector<CToken> tokens_;
  size_t pos_ = 0;
  CDebugOutputWrapper& log_;
};

}  // namespace exfile
