/*
 * Reads XXI text into a PicTableData in one forward pass, storing each value as soon as it is
 * read. ParseXxi runs a Parser, whose Run takes a keyword and lets the matching branch or block
 * reader consume the rest of the statement through a shared cursor and line count. Statement order
 * matters: a positive NumofLink drops both column stores, NumofDWORD and NumofString size them for
 * the rows held at that moment, and only then can DefaultDWORD and DWORD store integers. Errors
 * travel as exceptions to ParseXxi, and what was stored before one stays in the table.
 */
#include "components/picplugin/xxi_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "components/common/component_frame.h"

namespace picplugin {
namespace {

// Control bytes count as blanks too, the zero byte included.
bool IsBlank(uint8_t c) { return c <= 0x20 || c == 0x7F; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// The first byte of a two-byte character.
bool IsLeadByte(uint8_t c) { return (c >= 0x80 && c <= 0xA0) || c >= 0xE0; }

// Thrown inside the parser only, caught by ParseXxi: the load ends with this message.
struct Refusal {
  std::string message;
};
// Thrown for a table larger than kMaxTableCells: refused without a message.
struct TooLargeTable {};

class Parser {
 public:
  Parser(const uint8_t* data, size_t size, const char* fileName, PicTableData* table)
      : data_(data), size_(size), fileName_(fileName != nullptr ? fileName : ""), table_(table) {}

  void Run() {
    for (;;) {
      SkipBlanks();
      if (pos_ >= size_) return;
      const std::string token = StatementToken();
      if (token == "Version") {
        table_->version = Assignment("【 Version 】の後に【 = 】がありません",
                                     "【 Version = 】の後に数値がありません");
      } else if (token == "NumofLink") {
        const int32_t n = Assignment("【 NumofLink 】の後に【 = 】がありません",
                                     "【 NumofLink = 】の後に数値がありません");
        table_->rowCount = n;
        // A count of 0 or less is recorded but leaves the rows held as they are.
        if (n > 0) {
          CheckCells(n, table_->intsPerRow, table_->stringsPerRow);
          table_->ResetRows(size_t(n));
        }
      } else if (token == "NumofDWORD") {
        const int32_t n = Assignment("【 NumofDWORD 】の後に【 = 】がありません",
                                     "【 NumofDWORD = 】の後に数値がありません");
        table_->intsPerRow = n;
        if (n > 0) {
          // Sized by the rows really held, not by rowCount, which may be 0 or negative while older
          // rows remain. GiveInts then sets every integer to 0, so values stored earlier are lost.
          CheckCells(int64_t(table_->rowsHeld), n, table_->stringsPerRow);
          table_->GiveInts(size_t(n));
        }
      } else if (token == "NumofString") {
        const int32_t n = Assignment("【 NumofString 】の後に【 = 】がありません",
                                     "【 NumofString = 】の後に数値がありません");
        table_->stringsPerRow = n;
        if (n > 0) {
          CheckCells(int64_t(table_->rowsHeld), table_->intsPerRow, n);
          table_->GiveTexts(size_t(n));
        }
      } else if (token == "DefaultDWORD") {
        DefaultDword();
      } else if (token == "data") {
        DataBlock();
      } else if (token == "DWORD") {
        DwordBlock();
      } else {
        Refuse(Format("%s (%d)\n【 %s 】解析不能なキーワードです", fileName_, line_,
                      token.c_str()));
      }
    }
  }

 private:
  // The message text in code page 932, formatted as the 1024-byte buffer holds it.
  static std::string Format(const char* utf8Format, ...) {
    // The arguments are inserted as they are; only the format is converted. A longer text is cut
    // to the buffer, and a formatting failure gives an empty message, which the loader does not
    // show.
    const std::string format = componentcommon::Cp932Text(utf8Format);
    char text[componentcommon::kMessageBufferSize];
    va_list args;
    va_start(args, utf8Format);
    const int written = std::vsnprintf(text, sizeof text, format.c_str(), args);
    va_end(args);
    return written < 0 ? std::string() : std::string(text);
  }
  [[noreturn]] static void Refuse(std::string message) { throw Refusal{std::move(message)}; }
  // "XXI解析エラー(line)\n" and the rest.
  [[noreturn]] void ParseError(const char* rest) {
    // `rest` becomes part of the format string and line_ is the only argument, so it must not
    // contain a percent sign.
    Refuse(Format((std::string("XXI解析エラー(%d)\n") + rest).c_str(), line_));
  }

  void SkipBlanks() {
    while (pos_ < size_) {
      const uint8_t c = data_[pos_];
      if (IsBlank(c)) {
        if (c == 0x0A) ++line_;
        ++pos_;
      } else if (c == '/' && pos_ + 1 < size_ && data_[pos_ + 1] == '/') {
        // A comment runs to the line feed. Two-byte characters are stepped over whole, so a second
        // byte is not tested as a line end. A single slash is no blank and stops the skipping.
        pos_ += 2;
        while (pos_ < size_) {
          const uint8_t d = data_[pos_++];
          if (d == 0x0A) {
            ++line_;
            break;
          }
          if (IsLeadByte(d) && pos_ < size_) ++pos_;
        }
      } else {
        return;
      }
    }
  }

  // The bytes from pos_ while `keep` holds, at most kMaxTokenLength of them.
  template <class Keep>
  std::string Span(size_t from, Keep keep) {
    size_t end = from;
    while (end < size_ && keep(data_[end])) ++end;
    // Throws instead of returning, so an overlong word or number ends the load even where the
    // caller is only trying an alternative. The cursor does not move; callers advance it by the
    // length they accept.
    if (end - from > kMaxTokenLength) ParseError("トークン解析エラーです");
    return std::string(reinterpret_cast<const char*>(data_ + from), end - from);
  }

  // The token at the start of a statement: a word, a number, a symbol or a quoted text.
  std::string StatementToken() {
    const uint8_t c = data_[pos_];
    std::string token;
    if (IsLetter(c)) {
      token = Span(pos_, [](uint8_t b) { return IsLetter(b) || IsDigit(b); });
    } else if (IsDigit(c) || c == '-') {
      token = std::string(1, char(c)) + Span(pos_ + 1, IsDigit);
    } else if (std::strchr(",=[]{}", c) != nullptr) {
      token = std::string(1, char(c));
    } else if (c == '"') {
      std::string key;
      if (!QuotedAt(pos_, &key, nullptr)) ParseError("トークン解析エラーです");
      // QuotedAt has moved the cursor past the closing quote, so the advance below must be
      // skipped. Run compares the bare text, so a quoted keyword works like an unquoted one.
      return key;
    } else {
      ParseError("トークン解析エラーです");
    }
    pos_ += token.size();
    return token;
  }

  // The quoted text starting at `at` (a double quote): false when it does not end inside the data.
  bool QuotedAt(size_t at, std::string* text, size_t* end) {
    size_t p = at + 1;
    while (p < size_ && data_[p] != '"') p += IsLeadByte(data_[p]) ? 2 : 1;
    // A lead byte at the very end takes p one past size_, hence the test for at least size_.
    if (p >= size_) return false;
    if (p - at - 1 > kMaxTokenLength) ParseError("トークン解析エラーです");
    text->assign(reinterpret_cast<const char*>(data_ + at + 1), p - at - 1);
    if (end != nullptr) *end = p + 1;
    pos_ = p + 1;
    return true;
  }

  // A symbol where one is expected; when it is not there the cursor stays.
  bool Symbol(char symbol) {
    const size_t pos = pos_;
    const int line = line_;
    SkipBlanks();
    if (pos_ < size_ && data_[pos_] == uint8_t(symbol)) {
      ++pos_;
      return true;
    }
    // The line goes back with the cursor, so an error names the line where the previous token
    // ended, not the one reached by skipping blanks.
    pos_ = pos;
    line_ = line;
    return false;
  }

  bool Keyword(const char* word) {
    const size_t pos = pos_;
    const int line = line_;
    SkipBlanks();
    if (pos_ < size_ && IsLetter(data_[pos_])) {
      const std::string token = Span(pos_, [](uint8_t b) { return IsLetter(b) || IsDigit(b); });
      if (token == word) {
        pos_ += token.size();
        return true;
      }
    }
    pos_ = pos;
    line_ = line;
    return false;
  }

  // A decimal int32 where one is expected: an optional "-" and at least one digit.
  bool Number(int32_t* value) {
    const size_t pos = pos_;
    const int line = line_;
    SkipBlanks();
    size_t p = pos_;
    const bool negative = p < size_ && data_[p] == '-';
    if (negative) ++p;
    const std::string digits = Span(p, IsDigit);
    if (digits.empty()) {
      pos_ = pos;
      line_ = line;
      return false;
    }
    // Unsigned arithmetic wraps where a signed overflow would be undefined: 4294967295 gives -1,
    // and -2147483648 comes out exactly.
    uint32_t v = 0;
    for (const char d : digits) v = v * 10 + uint32_t(d - '0');
    *value = int32_t(negative ? 0u - v : v);
    pos_ = p + digits.size();
    return true;
  }

  bool Key(std::string* key) {
    const size_t pos = pos_;
    const int line = line_;
    SkipBlanks();
    if (pos_ < size_ && data_[pos_] == '"' && QuotedAt(pos_, key, nullptr)) return true;
    pos_ = pos;
    line_ = line;
    return false;
  }

  int32_t Assignment(const char* noEquals, const char* noNumber) {
    if (!Symbol('=')) ParseError(noEquals);
    int32_t n = 0;
    if (!Number(&n)) ParseError(noNumber);
    return n;
  }

  static void CheckCells(int64_t rows, int64_t ints, int64_t texts) {
    // Negative counts add nothing, and a row without columns still counts as one cell: 10 rows
    // with 3 integers and -1 texts make 30 cells, 10 bare rows make 10. Testing rows first keeps
    // the product to a bounded row count.
    const int64_t perRow = (ints > 0 ? ints : 0) + (texts > 0 ? texts : 0);
    if (rows > kMaxTableCells || rows * (perRow > 0 ? perRow : 1) > kMaxTableCells) {
      throw TooLargeTable{};
    }
  }

  void DefaultDword() {
    if (!Symbol('[')) ParseError("【 DefaultDWORD 】の後に【 [ 】がありません");
    int32_t column = 0, value = 0;
    if (!Number(&column)) ParseError("【 DefaultDWORD[ 】の後に数値がありません");
    if (!Symbol(']')) ParseError("【 DefaultDWORD[nNum 】の後に【 ] 】がありません");
    if (!Symbol('=')) ParseError("【 DefaultDWORD[nNum] 】の後に【 = 】がありません");
    if (!Number(&value)) ParseError("【 DefaultDWORD[nNum] = 】の後に数値がありません");
    if (column < 0) return;
    // Overwrites the column in every row held, so it has to come after NumofDWORD and before the
    // DWORD blocks whose values should survive. A column past the row's integers is ignored.
    for (size_t r = 0; r < table_->rowsHeld; ++r) {
      const CTableRow row = table_->Row(r);
      if (size_t(column) < row.intCount) row.ints[size_t(column)] = value;
    }
  }

  void DataBlock() {
    if (!Keyword("DWORD")) ParseError("【 data 】の後に【 DWORD 】がありません");
    if (!Symbol('{')) ParseError("【 data DWORD 】の後に【 { 】がありません");
    // Entries follow each other without a separator, as in "a" = 1 "b" = 2; a repeated key keeps
    // the later value.
    while (!Symbol('}')) {
      std::string key;
      if (!Key(&key)) ParseError("【 data DWORD 】のキーが文字列ではありません");
      if (!Symbol('=')) ParseError("【 data DWORD 】キーの後に【 = 】がありません");
      int32_t value = 0;
      if (!Number(&value)) ParseError("【 data DWORD { ... キー = 】の後に数値がありません");
      table_->named[key] = value;
    }
  }

  void DwordBlock() {
    if (!Symbol('{')) ParseError("【 DWORD 】の後に【 { 】がありません");
    const int64_t held = int64_t(table_->rowsHeld);
    // An entry is a row or a row range followed by comma-led values for columns 0, 1 and so on:
    // [0-2], 5, 7 puts 5 in column 0 and 7 in column 1 of rows 0 to 2. Columns not given keep
    // their value, and the first missing comma ends the entry.
    while (!Symbol('}')) {
      int32_t first = 0, last = 0;
      if (Symbol('[')) {
        if (!Number(&first)) ParseError("【 DWORD { ... [ 】の後に数値がありません");
        if (!Symbol('-')) ParseError("【 DWORD { ... [nNum1 】の後に【 - 】がありません");
        if (!Number(&last)) ParseError("【 DWORD { ... [nNum1- 】の後に数値がありません");
        if (!Symbol(']')) ParseError("【 DWORD { ... [nNum1-nNum2 】の後に【 ] 】がありません");
      } else if (Number(&first)) {
        last = first;
      } else {
        ParseError("【 DWORD { ... 】の後に数値がありません");
      }
      // Row does no checking of its own, so this test keeps the writes below inside the store.
      // With no rows held, every entry is refused.
      if (first < 0 || first >= held || last < 0 || last >= held) {
        Refuse(Format("XXI解析エラー(%d)\n[%d - %d]の範囲がNumofLinkを超えました", line_, first,
                      last));
      }
      size_t column = 0;
      while (Symbol(',')) {
        int32_t value = 0;
        if (!Number(&value)) ParseError("【 DWORD { ..., 】の後に数値がありません");
        // When first is above last, the values are read but nothing is written.
        for (int32_t r = first; r <= last; ++r) {
          const CTableRow row = table_->Row(size_t(r));
          // All rows have the same width, so an excess value is refused at the first row, before
          // any of its column is written.
          if (column >= row.intCount) ParseError("データの個数がNumofDWORDを超えました");
          row.ints[column] = value;
        }
        ++column;
      }
    }
  }

  // Borrowed, like the file name and the table; all must outlive the parser.
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int line_ = 1;
  const char* fileName_;
  PicTableData* table_;
};

}  // namespace

XxiResult ParseXxi(const uint8_t* data, size_t size, const char* fileName, PicTableData* table) {
  XxiResult result;
  // Null data is read as an empty text: Run returns at once and the load succeeds with the table
  // unchanged.
  if (data == nullptr) size = 0;
  try {
    Parser(data, size, fileName, table).Run();
    result.loaded = true;
  } catch (const Refusal& refusal) {
    result.message = refusal.message;
  } catch (const TooLargeTable&) {
  } catch (const std::bad_alloc&) {
  }
  return result;
}

}  // namespace picplugin
