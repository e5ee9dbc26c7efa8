// The definitions grammar of the EX text form: turns a text's token list into the definitions of a
// store (simple values, arrays, typed tables, trees, the game name). The first error stops the
// parse; each message goes to the load's error log, cause first, then the definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ex_log.h"
#include "data/ex_store.h"
#include "data/ex_text_numeral.h"
#include "data/ex_text_token.h"

namespace exfile {

class CEXTextAnalyser {
 public:
  explicit CEXTextAnalyser(CDebugOutputWrapper& log) : log_(log) {}
  virtual ~CEXTextAnalyser() = default;

  bool AnalyseFile(const std::string& path, CDefineDataFactory& store);
  bool AnalyseMemory(const uint8_t* data, size_t size, CDefineDataFactory& store);
  // Bytes already read from the named file (its folder is where includes are looked for); an
  // empty name is a text from memory.
  bool AnalyseBytes(const std::string& fileName, const uint8_t* data, size_t size,
                    CDefineDataFactory& store);

  bool ParseDefinitions(CTokenList& list, CDefineDataFactory& store);

 private:
  // Where a value goes: a definition (or cell or element), or a column's default.
  struct Target {
    CDefineData* data = nullptr;
    CFormatData* column = nullptr;
  };

  void ParseDirective(CTokenList& list, CDefineDataFactory& store);
  bool ParseRightSide(CTokenList& list, CDefineData& d);
  bool ParseArray(CTokenList& list, CDefineData& d);
  bool ParseTable(CTokenList& list, CDefineData& d);
  bool ParseColumns(CTokenList& list, CFormatDataList& columns);
  bool ParseRows(CTokenList& list, CDefineDataTable& table);
  bool ParseTree(CTokenList& list, CDefineData& d);
  bool ParseTreeNodes(CTokenList& list, CDefineDataTree& root);

  // The value family: one algorithm, differing in target, conversion and wrong-start message.
  bool ParseValueInto(CTokenList& list, const Target& target, int32_t convertTo,
                      const std::string& wrongStart);
  bool EvaluateExpression(CNumeral& out, CTokenList& list, bool& complete);
  bool StoreNumeral(const CNumeral& numeral, const Target& target);

  void Report(CTokenList& list, const std::string& message, const CToken* token) {
    list.Report(message, token);
  }

  CDebugOutputWrapper& log_;
};

}  // namespace exfile
