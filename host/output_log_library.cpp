// The OutputLog script library and the log folder.
#include "host/output_log_library.h"

#include <string>

#include "foundation/common.h"
#include "foundation/engine_log.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "vm/hll.h"

namespace {

const char* TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

}  // namespace

bool OutputLog_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  if (function < 0 || function > 5) return false;
  ILogOutput* log = FindLogOutput();
  switch (function) {
    case 0:
      hll::SetInt(result, log ? log->OpenLog(TextOf(args, 0)) : -1);
      break;
    case 1:
      if (log) log->WriteLog(hll::Int(args, 0), TextOf(args, 1));
      break;
    case 2:
      if (log) log->ResetLog(hll::Int(args, 0));
      break;
    case 3:
      hll::SetBool(result, log && log->TextRequestA(hll::Int(args, 0), TextOf(args, 1)));
      break;
    case 4:
      hll::SetBool(result, log && log->TextRequestB(hll::Int(args, 0), TextOf(args, 1)));
      break;
    case 5:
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
  if (paths == nullptr) return "";
  const char* root = paths->GetSaveRoot();
  folder = new std::string(std::string(root ? root : "") + "LOG");
  return folder->c_str();
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kOutputLogFunctions[] = {
    /* 0 OpenLog      */ {t::kInt, {t::kString}},
    /* 1 WriteLog     */ {t::kVoid, {t::kInt, t::kString}},
    /* 2 ResetLog     */ {t::kVoid, {t::kInt}},
    /* 3 TextRequestA */ {t::kBool, {t::kInt, t::kString}},
    /* 4 TextRequestB */ {t::kBool, {t::kInt, t::kString}},
    /* 5 TestLog      */ {t::kBool, {t::kInt}},
};

}  // namespace

namespace tarn {

bool RegisterOutputLogLibrary() {
  return hllbinder::RegisterBuiltinDispatch("OutputLog", OutputLog_Dispatch, kOutputLogFunctions);
}

}  // namespace tarn
