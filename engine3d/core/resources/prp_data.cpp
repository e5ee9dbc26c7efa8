// The PRP grammar (prp_data.h) over the 3D tokenizer.
#include "engine3d/core/resources/prp_data.h"

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/token_file.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace teskengine {
namespace {

// One value token; false when the next token is none of the four value kinds.
bool ReadValue(CTokenFile& tokens, CPRPValue& value) {
  std::string text;
  int32_t kind = CTokenFile::kError;
  if (!tokens.GetToken(text, kind)) return false;
  switch (kind) {
    case CTokenFile::kInteger: {
      // The token's text is run through a second tokenizer to turn it into a number, so the
      // conversion follows the tokenizer's own number rules.
      CTokenFile number(text.data(), text.size());
      value.type = CPRPValue::kInteger;
      return number.ReadInt(value.integer);
    }
    case CTokenFile::kReal: {
      CTokenFile number(text.data(), text.size());
      value.type = CPRPValue::kReal;
      return number.ReadFloat(value.real);
    }
    case CTokenFile::kIdentifier:
      value.type = CPRPValue::kIdentifier;
      value.identifier = text;
      return true;
    case CTokenFile::kString:
      value.type = CPRPValue::kString;
      value.string = text;
      return true;
    default:
      return false;
  }
}

// The value part after "=": one value, or a parenthesised list. Reports its own messages.
bool ReadValuePart(CTokenFile& tokens, CPRPDefine& define) {
  // No opening parenthesis means a single value, which ends up as a list of one.
  if (!tokens.ReadString("(")) {
    CPRPValue value;
    if (!ReadValue(tokens, value)) {
      return ReportError(ENGINE_TEXT("PRP値の取得に失敗しました"));
    }
    define.values.push_back(std::move(value));
    return true;
  }
  for (;;) {
    CPRPValue value;
    // A value is required after "(" and after each ",", so neither an empty list nor a trailing
    // comma as in "(1, 2,)" is accepted.
    if (!ReadValue(tokens, value)) {
      return ReportError(ENGINE_TEXT("値リスト内のPRP値の取得に失敗しました"));
    }
    define.values.push_back(std::move(value));
    if (tokens.ReadString(")")) return true;
    if (!tokens.ReadString(",")) {
      return ReportError(ENGINE_TEXT("値リスト内のPRP値の後に【 , 】がありませんでした"));
    }
  }
}

}  // namespace

bool CPRPData::Parse(const char* text, size_t size) {
  defines.clear();
  CTokenFile tokens(text, size);
  for (;;) {
    std::string name;
    int32_t kind = CTokenFile::kError;
    if (!tokens.GetToken(name, kind)) {
      // The text may end only here, between definitions; an end after a name or "=" is a syntax
      // error.
      if (kind == CTokenFile::kEnd) return true;
      return ReportError(ENGINE_TEXT("PRP識別子の取得に失敗しました"));
    }
    if (kind != CTokenFile::kIdentifier) {
      return ReportError(FormatToString(
          ENGINE_TEXT("PRP識別子として取り扱えない文字列が現れました\n【 %s 】").c_str(), name));
    }
    if (!tokens.ReadString("=")) {
      return ReportError(ENGINE_TEXT("PRP識別子の後に【 = 】がありません"));
    }
    CPRPDefine define;
    define.name = name;
    if (!ReadValuePart(tokens, define)) {
      // This message comes in addition to the one ReadValuePart has already reported for the exact
      // cause.
      return ReportError(ENGINE_TEXT("PRP定義データ取得に失敗しました"));
    }
    // A definition is added only once its value part is complete, so a broken one never appears in
    // defines.
    defines.push_back(std::move(define));
  }
}

}  // namespace teskengine
