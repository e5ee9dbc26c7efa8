// The PartsEngine library as a script declares it, made from the rows of
// parts_api_functions.def. Binding compares every declaration of the script with these rows;
// the test harness and the demo's declarations declare the whole library from them.
#include "parts/api/parts_api_table.h"

namespace partsapi {

namespace {

namespace t = hll::type;

constexpr hll::FunctionRow kRows[] = {
#define PARTS_API_FUNCTION HLL_FUNCTION_ROW
#include "parts/api/parts_api_functions.def"
#undef PARTS_API_FUNCTION
};

constexpr bool EveryNumberIsAFunction(
    const std::array<hll::FunctionRow, kPartsEngineFunctionCount>& table) {
  for (const hll::FunctionRow& row : table) {
    if (!row.IsFunction()) return false;
  }
  return true;
}

}  // namespace

static_assert(hll::TableSize(kRows) == kPartsEngineFunctionCount);

constexpr std::array<hll::FunctionRow, kPartsEngineFunctionCount> kPartsEngineFunctions =
    hll::NumberedTable<kPartsEngineFunctionCount>(kRows);

static_assert(EveryNumberIsAFunction(kPartsEngineFunctions));

}  // namespace partsapi
