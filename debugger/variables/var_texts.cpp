// The variable viewer's texts: type and value texts of a slot, the description of each page,
// delegate entries, the display names of functions, and the column widths built from them.
//
// The struct name of "ref array@" (type 25) is the element struct of the array page the value
// names, as for "array@" (type 17): the struct number of a struct page would never be found on an
// array page. A page of another kind has no element struct and shows the fallback "struct".
#include <algorithm>
#include <climits>
#include <cstring>

#include "debugger/variables/var_document.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "vm/vm_debug.h"

namespace xvvariable {

namespace {

// Turns slot values into the texts the viewer shows and measures the columns from those same
// texts. GetTypeText and GetValueText switch on the type number and, where the value is a page
// number, follow it to a struct name, an array rank or a string's bytes. The local, function,
// member and array variants read the slot first, give up if that fails, and then hand type and
// value to these two. The width methods run the text methods over rows through LongestRow, except
// for int and bool arrays, which are measured from raw slots. Member name widths are the only
// result kept between calls, in memberNameWidths_.
bool IsDisplayLeadByte(uint8_t byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

// Counts bytes, so a two-byte character counts as 2.
int32_t ByteLength(const std::string& text) {
  return int32_t(text.size());
}

// The largest byte length of the texts of rows 0 to n - 1; a row that fails counts as empty.
template <class RowText>
int32_t LongestRow(int32_t n, RowText row_text) {
  // Starting at 0 means an n of zero or less, or rows that all fail, give width 0.
  int32_t width = 0;
  for (int32_t r = 0; r < n; ++r) {
    std::string text;
    if (!row_text(r, text)) continue;
    width = std::max(width, ByteLength(text));
  }
  return width;
}

}  // namespace

// The caller picks the fallback: type texts pass "struct", the page list its own word.
void CVarDocument::GetStructName(std::string& text, int32_t struct_number,
                                 const std::string& fallback) {
  const char* name = file_->GetStructName(struct_number);
  text = name != nullptr ? name : fallback;
}

void CVarDocument::GetPageStructName(std::string& text, int32_t page) {
  GetStructName(text, pages_->GetPageStructNumber(page), "struct");
}

void CVarDocument::GetArrayStructName(std::string& text, int32_t page) {
  GetStructName(text, pages_->GetArrayStructType(page), "struct");
}

// The VM gives the rank less one: 0 adds nothing, 1 gives "@2", 2 gives "@3". An answer of -1
// means the rank is not known and shows as "@?".
std::string CVarDocument::RankSuffix(int32_t page) {
  const int32_t rank_minus_one = pages_->GetArraySubRank(page);
  if (rank_minus_one == -1) return "@?";
  const int64_t rank = int64_t(rank_minus_one) + 1;
  if (rank >= 2) return "@" + std::to_string(rank);  // "@%d", wide enough for rank 2^31
  return std::string();
}

// The text of a string page: its bytes up to the first NUL, never past the block's end.
std::string CVarDocument::PageString(int32_t page) {
  IMemory* memory = PageMemory(page);
  // A page without a block or data reads as an empty text, so GetValueText shows just the two
  // quotes.
  if (memory == nullptr || memory->GetData() == nullptr) return std::string();
  const char* data = reinterpret_cast<const char*>(memory->GetData());
  const size_t size = memory->GetSize();
  const void* nul = std::memchr(data, 0, size);
  // The search stops at the block's size: "ab", NUL, "c" gives "ab", while four bytes without a
  // NUL give all four.
  return std::string(data, nul != nullptr ? size_t(static_cast<const char*>(nul) - data) : size);
}

bool CVarDocument::GetTypeText(int32_t type, int32_t value, std::string& text) {
  std::string name;
  switch (type) {
    case 0:
      text = "void";
      break;
    case 10:
      text = "int";
      break;
    case 11:
      text = "float";
      break;
    case 12:
      text = "string";
      break;
    case 13:
      GetPageStructName(text, value);
      break;
    case 14:
      text = "array@int" + RankSuffix(value);
      break;
    case 15:
      text = "array@float" + RankSuffix(value);
      break;
    case 16:
      text = "array@string" + RankSuffix(value);
      break;
    case 17:
      GetArrayStructName(name, value);
      text = "array@" + name + RankSuffix(value);
      break;
    case 18:
      text = "ref int";
      break;
    case 19:
      text = "ref float";
      break;
    case 20:
      text = "ref string";
      break;
    case 21:
      GetPageStructName(name, value);
      text = "ref " + name;
      break;
    case 22:
      text = "ref array@int" + RankSuffix(value);
      break;
    case 23:
      text = "ref array@float" + RankSuffix(value);
      break;
    case 24:
      text = "ref array@string" + RankSuffix(value);
      break;
    case 25:
      GetArrayStructName(name, value);
      text = "ref array@" + name + RankSuffix(value);
      break;
    case 47:
      text = "bool";
      break;
    case 50:
      text = "array@bool" + RankSuffix(value);
      break;
    case 51:
      text = "ref bool";
      break;
    case 52:
      text = "ref array@bool" + RankSuffix(value);
      break;
    case 63:
      text = "delegate";
      break;
    case 67:
      text = "ref delegate";
      break;
    default:
      text = "???";
      break;
  }
  return true;
}

void CVarDocument::GetValueText(int32_t type, int32_t value, std::string& text) {
  switch (type) {
    case 10:
      text = FormatToString("%d", value);
      return;
    case 11: {
      float f = 0.0f;
      // The slot holds the float's bits, so they are copied, not converted: 0x3F800000 shows as
      // 1.00000.
      std::memcpy(&f, &value, 4);
      text = FormatToString("%.5f", double(f));
      return;
    }
    case 12:
      // The value is the number of the string's page, whose text is shown in quotes.
      text = "\"" + PageString(value) + "\"";
      return;
    case 47:
      text = value != 0 ? "true" : "false";
      return;
    default:
      // Other types, such as structs, arrays and references, show the raw slot number padded to
      // seven places, so 42 takes nine characters with its brackets.
      text = FormatToString("<%7d>", value);
      return;
  }
}

bool CVarDocument::GetPageText(int32_t page, std::string& text) {
  switch (pages_->GetPageKind(page)) {
    case -1:
      text = "(empty)";
      break;
    case 0:
      text = ENGINE_TEXT_932("ｸﾞﾛｰﾊﾞﾙﾍﾟｰｼﾞ");
      break;
    case 1: {
      // The owner index of a local page is used as a function number; a function without a name
      // gets a general word without "()".
      const char* name = file_->GetFunctionName(pages_->GetPageOwnerIndex(page));
      text = name != nullptr ? std::string(name) + "()" : ENGINE_TEXT("関数");
      break;
    }
    case 2:
      text = "\"" + PageString(page) + "\"";
      break;
    case 3:
      GetArrayPageText(page, text);
      break;
    case 4:
      // Calls GetStructName directly, as GetPageStructName would put in the fallback "struct".
      GetStructName(text, pages_->GetPageStructNumber(page), ENGINE_TEXT("構造体"));
      break;
    case 5:
      text = "delegate";
      break;
    default:
      text = "???";
      break;
  }
  return true;
}

// Works from the page's own array type, so no slot is needed and no "ref" form arises. An unlisted
// type returns false and leaves the text unchanged.
bool CVarDocument::GetArrayPageText(int32_t array_page, std::string& text) {
  std::string name;
  switch (pages_->GetArrayType(array_page)) {
    case 14:
      text = "array@int";
      break;
    case 15:
      text = "array@float";
      break;
    case 16:
      text = "array@string";
      break;
    case 17:
      GetArrayStructName(name, array_page);
      text = "array@" + name;
      break;
    case 50:
      text = "array@bool";
      break;
    default:
      return false;
  }
  text += RankSuffix(array_page);
  return true;
}

bool CVarDocument::GetDelegateText(int32_t delegate_page, int32_t entry, std::string& text) {
  // An entry takes three slots, object, function and serial, so entry 2 reads slots 6, 7 and 8.
  // The product is 64-bit because an entry above 715827882 would overflow 32 bits.
  const int64_t first = int64_t(entry) * 3;
  int32_t object = 0, function = 0, serial = 0;
  // All three slots are read before the text is set, so a failure leaves it untouched.
  if (!ReadSlot(delegate_page, first, object) || !ReadSlot(delegate_page, first + 1, function) ||
      !ReadSlot(delegate_page, first + 2, serial)) {
    return false;
  }
  const char* name = file_->GetFunctionName(function);
  text = FormatToString("%6d <%s> (%d)", object, name != nullptr ? name : "???", serial);
  return true;
}

// Turns '@' into "::" and reads a digit after it as a special form: "Foo@Bar" gives "Foo::Bar",
// "Foo@0" gives "Foo::Foo", "Foo@1" gives "Foo::~Foo" and "Foo@2" gives "Foo::!Foo". The digit
// forms return at once, so anything after the digit is dropped. A null name gives an empty text.
std::string CVarDocument::MakeFunctionDisplayName(const char* raw_name) {
  std::string out;
  if (raw_name == nullptr) return out;
  for (size_t i = 0; raw_name[i] != '\0'; ++i) {
    const char c = raw_name[i];
    // The second byte of a two-byte character can have the value of '@' (0x40), so both bytes are
    // copied together and the second is never tested.
    if (IsDisplayLeadByte(uint8_t(c))) {
      out += c;
      // A lead byte at the very end has no partner; without this test the index would step past
      // the NUL.
      if (raw_name[i + 1] != '\0') out += raw_name[++i];
      continue;
    }
    if (c != '@') {
      out += c;
      continue;
    }
    // Copied before "::" is added, because the digit forms repeat the name without it.
    const std::string before = out;
    out += "::";
    switch (raw_name[i + 1]) {
      case '0':
        return out + before;
      case '1':
        return out + "~" + before;
      case '2':
        return out + "!" + before;
      default:
        break;
    }
  }
  return out;
}

bool CVarDocument::GetLocalTypeText(int32_t variable, std::string& text) {
  int32_t value = 0;
  // Reading the value first turns away a bad variable number before its type is asked for.
  if (!GetLocalValue(variable, value)) return false;
  return GetTypeText(file_->GetFunctionVariableType(CurrentFunction(), variable), value, text);
}

bool CVarDocument::GetLocalValueText(int32_t variable, std::string& text) {
  int32_t value = 0;
  if (!GetLocalValue(variable, value)) return false;
  GetValueText(file_->GetFunctionVariableType(CurrentFunction(), variable), value, text);
  return true;
}

// Takes any local page, so it also serves calls further down the function stack. Only the slot
// read decides failure; the result of the type lookup is not tested.
bool CVarDocument::GetFunctionVarTypeText(int32_t local_page, int32_t variable, std::string& text) {
  int32_t value = 0, type = 0;
  if (!ReadSlot(local_page, variable, value)) return false;
  GetFunctionVarType(local_page, variable, type);
  return GetTypeText(type, value, text);
}

bool CVarDocument::GetFunctionVarValueText(int32_t local_page, int32_t variable,
                                           std::string& text) {
  int32_t value = 0, type = 0;
  if (!ReadSlot(local_page, variable, value)) return false;
  GetFunctionVarType(local_page, variable, type);
  GetValueText(type, value, text);
  return true;
}

bool CVarDocument::GetMemberTypeText(int32_t struct_page, int32_t member, std::string& text) {
  int32_t value = 0, type = 0;
  // The member number is also its slot number on the struct page.
  if (!ReadSlot(struct_page, member, value)) return false;
  GetMemberType(struct_page, member, type);
  return GetTypeText(type, value, text);
}

bool CVarDocument::GetMemberValueText(int32_t struct_page, int32_t member, std::string& text) {
  int32_t value = 0, type = 0;
  if (!ReadSlot(struct_page, member, value)) return false;
  GetMemberType(struct_page, member, type);
  GetValueText(type, value, text);
  return true;
}

bool CVarDocument::GetArrayValueText(int32_t array_page, int32_t element, std::string& text) {
  int32_t value = 0, type = 0;
  if (!ReadSlot(array_page, element, value)) return false;
  // The type belongs to the array page as a whole, and without it the element has no text, so here
  // a failed type lookup does fail the call.
  if (!GetArrayElementType(array_page, type)) return false;
  GetValueText(type, value, text);
  return true;
}

// Rows here are global indices, not rows of the filtered list. The value is read because a type
// text can depend on the page it names.
int32_t CVarDocument::GetGlobalTypeWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) {
    int32_t value = 0;
    if (!GetGlobalValue(r, value)) return false;
    return GetTypeText(file_->GetGlobalType(r), value, text);
  });
}

int32_t CVarDocument::GetGlobalNameWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) { return GetGlobalName(r, text); });
}

int32_t CVarDocument::GetGlobalValueWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) {
    int32_t value = 0;
    if (!GetGlobalValue(r, value)) return false;
    GetValueText(file_->GetGlobalType(r), value, text);
    return true;
  });
}

// GetPageText always succeeds, so unused entries count as well, with the seven bytes of "(empty)".
int32_t CVarDocument::GetPageTextWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) { return GetPageText(r, text); });
}

int32_t CVarDocument::GetLocalTypeWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) { return GetLocalTypeText(r, text); });
}

int32_t CVarDocument::GetLocalNameWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) { return GetLocalName(r, text); });
}

int32_t CVarDocument::GetLocalValueWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) { return GetLocalValueText(r, text); });
}

int32_t CVarDocument::GetFunctionVarTypeWidth(int32_t local_page, int32_t n) {
  return LongestRow(n, [this, local_page](int32_t r, std::string& text) {
    return GetFunctionVarTypeText(local_page, r, text);
  });
}

int32_t CVarDocument::GetFunctionVarNameWidth(int32_t local_page, int32_t n) {
  return LongestRow(n, [this, local_page](int32_t r, std::string& text) {
    return GetFunctionVarName(local_page, r, text);
  });
}

int32_t CVarDocument::GetFunctionVarValueWidth(int32_t local_page, int32_t n) {
  return LongestRow(n, [this, local_page](int32_t r, std::string& text) {
    return GetFunctionVarValueText(local_page, r, text);
  });
}

// Measures the name as the stack window draws it, without the "()" its page title gets.
int32_t CVarDocument::GetFuncStackNameWidth(int32_t n) {
  return LongestRow(n, [this](int32_t r, std::string& text) { return GetFuncStackName(r, text); });
}

int32_t CVarDocument::GetMemberTypeWidth(int32_t struct_page, int32_t n) {
  return LongestRow(n, [this, struct_page](int32_t r, std::string& text) {
    return GetMemberTypeText(struct_page, r, text);
  });
}

// Measures again on each call; GetMemberNameWidth is the one that stores the result.
int32_t CVarDocument::ComputeMemberNameWidth(int32_t struct_page, int32_t n) {
  return LongestRow(n, [this, struct_page](int32_t r, std::string& text) {
    return GetMemberName(struct_page, r, text);
  });
}

int32_t CVarDocument::GetMemberValueWidth(int32_t struct_page, int32_t n) {
  return LongestRow(n, [this, struct_page](int32_t r, std::string& text) {
    return GetMemberValueText(struct_page, r, text);
  });
}

int32_t CVarDocument::ComputeArrayValueWidth(int32_t array_page, int32_t n) {
  return LongestRow(n, [this, array_page](int32_t r, std::string& text) {
    return GetArrayValueText(array_page, r, text);
  });
}

int32_t CVarDocument::GetMemberNameWidth(int32_t struct_page) {
  // Pages of the same struct share its member names, so the first page measured answers for the
  // others.
  const int32_t struct_number = pages_->GetPageStructNumber(struct_page);
  const auto cached = memberNameWidths_.find(struct_number);
  if (cached != memberNameWidths_.end()) return cached->second;
  const int32_t width = ComputeMemberNameWidth(struct_page, GetMemberCount(struct_page));
  // A width of 0 is stored too, so a struct without members is not measured again.
  memberNameWidths_[struct_number] = width;
  return width;
}

int32_t CVarDocument::GetArrayValueWidth(int32_t array_page) {
  const int32_t n = GetSlotCount(array_page);
  int32_t type = 0;
  IMemory* memory = PageMemory(array_page);
  // Ints and bools: the longest text belongs to the smallest or the largest value (ints) or to a
  // false (bools), so one pass over the raw slots finds it without formatting every element.
  if (n > 0 && memory != nullptr && memory->GetData() != nullptr &&
      GetArrayElementType(array_page, type) && (type == 10 || type == 47)) {
    const uint8_t* data = memory->GetData();
    // The first element replaces both start values; n is above 0 here, so low and high end as real
    // elements.
    int32_t low = INT32_MAX, high = INT32_MIN;
    bool anyFalse = false;
    for (int32_t i = 0; i < n; ++i) {
      int32_t value = 0;
      std::memcpy(&value, data + size_t(i) * 4, 4);
      low = std::min(low, value);
      high = std::max(high, value);
      anyFalse = anyFalse || value == 0;
    }
    // "false" takes five bytes and "true" four; any nonzero slot counts as true, as in
    // GetValueText.
    if (type == 47) return anyFalse ? 5 : 4;
    // Both ends are needed because of the minus sign: for -100, 7 and 12 the low end gives 4 bytes
    // and the high end 2, so the width is 4.
    return std::max(ByteLength(FormatToString("%d", low)), ByteLength(FormatToString("%d", high)));
  }
  // Floats, strings and other types have no such shortcut and are formatted one by one. An n of
  // zero or less also ends here and gives 0.
  return ComputeArrayValueWidth(array_page, n);
}

}  // namespace xvvariable
