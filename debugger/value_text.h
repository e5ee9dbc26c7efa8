// The texts of a value balloon: a header of scope word, type, name and value, and for structs and
// arrays an indented layout of their members or elements (arrays in rows of ten, columns padded
// to the widest entry). Widths count bytes. The scope words are half-width katakana (code page
// 932 bytes).
#pragma once

#include <cstdint>
#include <string>

#include "debugger/token_result.h"

namespace xvanalysis {

// The scope word, the type text, the name, " = " and the value laid out one level deep: the value
// and the structs and arrays directly inside it; anything deeper shows as "{...}".
std::string FormatValueText(const CTokenResult& value);
// The value alone; structs and arrays deeper than `maxDepth` show as "{...}".
std::string ValueText(const CTokenResult& value, int32_t maxDepth, int32_t depth);
std::string StructText(const CTokenResult& value, int32_t maxDepth, int32_t depth);
std::string ArrayText(const CTokenResult& value, int32_t maxDepth, int32_t depth);

// The word for a scope kind (0 global, 1 local, 2 constant, 3 member); empty for any other.
const std::string& ScopeWord(int32_t scopeKind);
// The type text of a value: an array's rank is its detail plus 1.
std::string ValueTypeText(const CTokenResult& value);

}  // namespace xvanalysis
