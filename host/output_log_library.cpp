// The OutputLog script library and the log folder.
#include "host/output_log_library.h"

#include <string>

#include "foundation/common.h"
#include "foundation/engine_log.h"
#include "foundation/interface_registry.h"
#include "vm/hll.h"
#include "vm/host_interfaces.h"

namespace outputlog_functions {

namespace t = hll::type;

// The functions of OutputLog, one row each: number, name, result type, parameter types.
#define OUTPUTLOG_FUNCTIONS(F)                      \
  F(0, OpenLog, t::kInt, t::kString)                \
  F(1, WriteLog, t::kVoid, t::kInt, t::kString)     \
  F(2, ResetLog, t::kVoid, t::kInt)                 \
  F(3, TextRequestA, t::kBool, t::kInt, t::kString) \
  F(4, TextRequestB, t::kBool, t::kInt, t::kString) \
  F(5, TestLog, t::kBool, t::kInt)

// Lets scripts write to the engine's log output and works out the folder name for log files.
// OutputLog_Dispatch checks the function number against the table, looks up the log output and
// passes the unpacked arguments on, or gives a neutral result when there is none.
// Log_GetSaveFolderName stands apart from the dispatch and caches its answer in a static.
enum Number : int32_t { OUTPUTLOG_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {OUTPUTLOG_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef OUTPUTLOG_FUNCTIONS

}  // namespace outputlog_functions

namespace {

// Turns a missing string object or null text into "", so the log output never receives a null
// pointer from here. The result points into the script's string and is not a copy.
const char* TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

}  // namespace

bool OutputLog_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace outputlog_functions;
  // Rejects unknown numbers before the log output is looked up or the result slot is touched, so
  // the switch needs no default.
  if (!hll::IsFunction(kTable, function)) return false;
  ILogOutput* log = FindLogOutput();
  switch (Number(function)) {
    case kOpenLog:
      // A script can tell from -1 that no log was opened.
      hll::SetInt(result, log ? log->OpenLog(TextOf(args, 0)) : -1);
      break;
    case kWriteLog:
      if (log) log->WriteLog(hll::Int(args, 0), TextOf(args, 1));
      break;
    case kResetLog:
      if (log) log->ResetLog(hll::Int(args, 0));
      break;
    case kTextRequestA:
      // The && stops at a null log, so the result slot is still written, with false.
      hll::SetBool(result, log && log->TextRequestA(hll::Int(args, 0), TextOf(args, 1)));
      break;
    case kTextRequestB:
      hll::SetBool(result, log && log->TextRequestB(hll::Int(args, 0), TextOf(args, 1)));
      break;
    case kTestLog:
      hll::SetBool(result, log && log->TestLog(hll::Int(args, 0)));
      break;
  }
  return true;
}

const char* Log_GetSaveFolderName() {
  // Kept until the process ends: the plug-in may hold the pointer.
  static std::string* folder = nullptr;
  if (folder != nullptr) return folder->c_str();
  auto* paths = mainsystem::QueryMain<IDorvPath>(IID_IDorvPath);
  // Nothing is cached on this path, so a later call tries again once the paths can be found.
  if (paths == nullptr) return "";
  const char* root = paths->GetSaveRoot();
  // A null root counts as empty and gives just "LOG". No separator is inserted, so the root has to
  // end with its own.
  folder = new std::string(std::string(root ? root : "") + "LOG");
  return folder->c_str();
}

namespace tarn {

bool RegisterOutputLogLibrary() {
  return hllbinder::RegisterBuiltinDispatch("OutputLog", OutputLog_Dispatch,
                                            outputlog_functions::kTable);
}

}  // namespace tarn
