// The TeskEngine library as a script declares it, made from the rows of
// tesk_engine_functions.def. Binding compares every declaration of the script with these rows;
// the test harness declares the whole library from them.
#include "engine3d/particles/tesk_engine_table.h"

namespace teskapi {

namespace {

namespace t = hll::type;

constexpr hll::FunctionRow kRows[] = {
#define TESK_ENGINE_FUNCTION HLL_FUNCTION_ROW
#include "engine3d/particles/tesk_engine_functions.def"
#undef TESK_ENGINE_FUNCTION
};

constexpr bool EveryNumberIsAFunction(
    const std::array<hll::FunctionRow, kTeskEngineFunctionCount>& table) {
  for (const hll::FunctionRow& row : table) {
    if (!row.IsFunction()) return false;
  }
  return true;
}

}  // namespace

static_assert(hll::TableSize(kRows) == kTeskEngineFunctionCount);

constexpr std::array<hll::FunctionRow, kTeskEngineFunctionCount> kTeskEngineFunctions =
    hll::NumberedTable<kTeskEngineFunctionCount>(kRows);

static_assert(EveryNumberIsAFunction(kTeskEngineFunctions));

}  // namespace teskapi
