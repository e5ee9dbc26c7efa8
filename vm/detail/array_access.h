// Shared lookups of the array instructions: the variable that holds an array (a reference pair on
// the stack), the array page it names, and a reference held on a page while script code runs.
#pragma once

#include <cstdint>
#include <string>

#include "vm/page.h"

namespace brelvm {

class CPellixVM;

namespace ops::array_detail {

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// A page whose buffer is a list of slots (global, local, struct, array), or null. A reference
// pair may name any of them; string and delegate pages hold no slots.
CPage* GetSlotPage(CPellixVM& vm, int32_t number);

// How an instruction words the three ways finding a variable's array can fail: the variable's
// page, the slot, the array page. With a `name` each is that instruction's own error; without
// one the text is reported alone as a fatal VM error.
struct ArrayLookupTexts {
  const char* name;
  const std::string& noPage;
  const std::string& noSlot;
  const std::string& noArray;
};

// The array held by slot `index` of page `page`, or null after reporting the failing step.
// `array_number` receives the array's page number.
CPage* FindVariableArray(CPellixVM& vm, int32_t page, int32_t index,
                         const ArrayLookupTexts& texts, int32_t& array_number);

// The same with the texts of A_ERASE, A_INSERT, A_SORT, A_SORT_MEM, A_FIND and A_REVERSE.
CPage* GetArrayByReference(CPellixVM& vm, int32_t page, int32_t index, const char* name,
                           int32_t& array_number);

// The array type with a reference form mapped to its plain form (24 -> 16 ...).
int32_t PlainArrayType(int32_t type);

// Holds one reference on a page while native code runs script code (constructors, destructors,
// comparison functions), so the page number cannot be freed and handed to a new page meanwhile.
class CPageHold {
 public:
  CPageHold(CPageManager& pages, int32_t number);
  ~CPageHold();
  CPageHold(const CPageHold&) = delete;
  CPageHold& operator=(const CPageHold&) = delete;

 private:
  CPageManager& pages_;
  CPage* page_;
  int32_t number_;
};

}  // namespace ops::array_detail
}  // namespace brelvm
