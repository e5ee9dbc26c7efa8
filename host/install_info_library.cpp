// The InstallInfo script library.
#include "host/install_info_library.h"

#include <string>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "foundation/system_helpers.h"
#include "vm/hll.h"

namespace installinfo_functions {

namespace t = hll::type;

// The functions of InstallInfo, one row each: number, name, result type, parameter types.
#define INSTALLINFO_FUNCTIONS(F)               \
  F(0, ExistsInstallKey, t::kBool, t::kString) \
  F(1, GetRegNameKind, t::kInt)

// Both the numbers and the table rows come from the one list above, so they stay in step.
enum Number : int32_t { INSTALLINFO_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {INSTALLINFO_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef INSTALLINFO_FUNCTIONS

}  // namespace installinfo_functions

namespace {

// The script's name must stay a single key below the installation folder.
bool IsSingleKeyName(const std::string& name) {
  if (name.empty()) return false;
  // The check runs on UTF-8, where every byte of a multi-byte character is 0x80 or above, so a
  // match below is a real separator or control character and not part of another character.
  const std::string utf8 = common::TextToUtf8(name);
  if (utf8.empty()) return false;
  // The bytes must be unsigned: as negative chars, those from 0x80 up would count as below 0x20
  // and every non-ASCII name would be refused.
  for (unsigned char c : utf8) {
    if (c == '\\' || c == '/' || c == '[' || c == ']' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool ExistsInstallKey(IString* name) {
  const char* chars = name ? name->GetText() : nullptr;
  // Null is ruled out first, since the name check builds a std::string from it.
  if (chars == nullptr || !IsSingleKeyName(chars)) return false;
  win32only::CRegistry key;
  // Only whether the key opens matters; no value is read from it.
  const bool found =
      key.Open(win32only::RootKey::LocalMachine, std::string("SOFTWARE\\TolvaneGames\\") + chars);
  key.Close();
  return found;
}

int32_t RegNameKind() {
  auto* ini = mainsystem::QueryMain<ITarnIni>(IID_ITarnIni);
  if (ini == nullptr) return 0;
  const char* regName = ini->GetRegName();
  const std::string last = common::GetFileName(regName ? regName : "");
  // Case matters, and a name shorter than two characters simply compares unequal: "Foo\DL01"
  // leaves "DL01" and gives 2, while "Foo\D" or an empty name gives 1.
  return last.compare(0, 2, "DL") == 0 ? 2 : 1;
}

}  // namespace

bool InstallInfo_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace installinfo_functions;
  // Number has a fixed underlying type, so the cast is valid for any function number; one without
  // a case falls out of the switch with the result unwritten.
  switch (Number(function)) {
    case kExistsInstallKey:
      hll::SetBool(result, ExistsInstallKey(hll::String(args, 0)));
      return true;
    case kGetRegNameKind:
      hll::SetInt(result, RegNameKind());
      return true;
  }
  return false;  // a number the table does not have
}

namespace tarn {

bool RegisterInstallInfoLibrary() {
  return hllbinder::RegisterBuiltinDispatch("InstallInfo", InstallInfo_Dispatch,
                                            installinfo_functions::kTable);
}

}  // namespace tarn
