// Shared lookups of the array instructions: the variable that holds an array (a reference pair on
// the stack), the array page it names, and a reference held on a page while script code runs.
#pragma once

#include <cstdint>

#include "vm/page.h"

namespace brelvm {

class CPellixVM;

namespace ops::array_detail {

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// A page whose buffer is a list of slots (global, local, struct, array), or null. A reference
// pair may name any of them; string and delegate pages hold no slots.
CPage* GetSlotPage(CPellixVM& vm, int32_t number);

// The array held by slot `index` of page `page`: the common lookup of A_ERASE, A_INSERT, A_SORT,
// A_SORT_MEM, A_FIND and A_REVERSE. Each failure is a named VM error of `name`; null then.
// `array_number` receives the array's page number.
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
