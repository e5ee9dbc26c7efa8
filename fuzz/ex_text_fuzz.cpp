// libFuzzer target for the EX text form. The first byte picks the path: the text loaded from
// memory through a reader (scanner, defines, grammar, expressions, then queries), or the token
// list alone with its define stage and an expression evaluation over the tokens.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/ex_file_reader.h"
#include "data/ex_text_numeral.h"
#include "data/ex_text_token.h"
#include "foundation/common.h"

namespace {

void Query(exfile::CEXReader& reader) {
  static const char* const names[] = {"a", "b", "T", "T.a", "T.a.b", "\"a\"", ""};
  common::CStringWrapper text;
  for (const char* name : names) {
    reader.GetType(name);
    reader.GetInt(name);
    reader.GetFloat(name);
    reader.GetString(name, &text);
    reader.GetArrayString(name, 0, &text);
    reader.GetTableIntByIntKey(name, 1, "a");
    reader.GetTableStringByStringKey(name, "a", "b", &text);
    reader.GetTreeGroupName(name, 0, &text);
    if (IEXTreeReader* tree = reader.GetTreeReader(name)) {
      tree->GetInt("a.b");
      tree->GetEntryName(0, &text);
      if (IEXTreeReader* group = tree->GetGroup(0)) group->GetType("a");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode & 1) {
    exfile::CDebugOutputWrapper log;
    exfile::CTokenList list(log);
    list.Tokenize(data, size);
    list.CheckNumerals();
    list.ProcessDefines();
    exfile::CReversePolishNotation expression(list.GetTokens());
    exfile::CNumeral result;
    expression.Calculate(result);
    for (const exfile::CToken& token : list.GetTokens()) {
      exfile::CNumeral n;
      n.SetFromText(token.text);
      exfile::CNumeral out;
      exfile::CNumeral::Apply(token.kind, result, n, out);
    }
    return 0;
  }
  auto* reader = new exfile::CEXReader;
  reader->LoadTextMemory(data, size);
  Query(*reader);
  reader->Reload();
  reader->Release();
  return 0;
}
