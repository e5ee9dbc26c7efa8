// The built-in script library "ADVEngine": its function table and dispatch. Every function
// answers a name that no scenario function has, and an index outside its range, with the neutral
// result (false, 0, an empty text); the result slots of the out parameters are written only where
// the table says so.
#include <string>

#include "adv/adv_engine.h"
#include "vm/hll.h"

namespace advengine_functions {

namespace t = hll::type;

// number, name, result type, parameter types
#define ADVENGINE_FUNCTIONS(F)                                                 \
  F(0, LoadScenarioFile, t::kBool, t::kString)                                 \
  F(1, ClearScenario, t::kVoid)                                                \
  F(2, GetFunctionCount, t::kInt)                                              \
  F(3, GetFunctionName, t::kVoid, t::kRefString, t::kInt)                      \
  F(4, CollectIfConditions, t::kBool, t::kString)                              \
  F(5, GetIfConditionCount, t::kInt, t::kString)                               \
  F(6, GetIfCondition, t::kVoid, t::kRefString, t::kString, t::kInt)           \
  F(7, BuildFunctionLines, t::kBool, t::kString, t::kString)                   \
  F(8, GetLineCount, t::kInt, t::kString)                                      \
  F(9, GetLineText, t::kVoid, t::kRefString, t::kString, t::kInt)              \
  F(10, OpenLineInEditor, t::kVoid, t::kString, t::kInt)                       \
  F(11, GetLineKind, t::kInt, t::kString, t::kInt)                             \
  F(12, GetMessageText, t::kVoid, t::kRefString, t::kString, t::kInt)          \
  F(13, IsCallToVoidFunction, t::kBool, t::kString, t::kInt)                   \
  F(14, GetCallName, t::kVoid, t::kRefString, t::kString, t::kInt)             \
  F(15, GetCallArgTypes, t::kInt, t::kString, t::kInt)                         \
  F(16, GetCallArgInt, t::kBool, t::kRefInt, t::kString, t::kInt, t::kInt)     \
  F(17, GetCallArgFloat, t::kBool, t::kRefFloat, t::kString, t::kInt, t::kInt) \
  F(18, GetCallArgBool, t::kBool, t::kRefBool, t::kString, t::kInt, t::kInt)   \
  F(19, GetCallArgString, t::kBool, t::kRefString, t::kString, t::kInt, t::kInt)

// The numbers come from the same list as the table rows, so a case label and its row cannot drift
// apart. A new function needs a row in the list and a case in the dispatch.
enum Number : int32_t { ADVENGINE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {ADVENGINE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);
// Stops the build when a row is added or dropped without this count being changed too.
static_assert(kTable.size() == 20);

#undef ADVENGINE_FUNCTIONS

// A missing string argument reads as an empty text, so the cases below need no null check of their
// own and simply look up the name "".
std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

// A missing out argument drops the text silently. The text is handed over as a C string, so it
// ends at its first NUL.
void SetText(const uint64_t* args, int i, const std::string& text) {
  if (IString* out = hll::String(args, i)) out->Set(text.c_str());
}

}  // namespace advengine_functions

namespace advengine {

// The return value only tells whether the call was dispatched; the script's own answer goes into
// `result`. A scenario that fails to load therefore still returns true here, with false in
// `result`.
bool ADVEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace advengine_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  CADVEngine* engine = GetADVEngine();
  if (engine == nullptr) return false;
  // Null until a LoadScenarioFile call in debug mode has fetched it. It is read before the switch,
  // so a load that fetches it shows its effect from the next call on.
  IDebugFile* debug = engine->GetDebugFile();
  // The scenario function named by argument i, or null.
  auto find = [&](int i) { return engine->Find(TextOf(args, i)); };

  // The scenario function is looked up by name again in each call that needs one. No pointer to it
  // is kept between calls, so a load or clear in between leaves nothing dangling here.
  switch (Number(function)) {
    case kLoadScenarioFile:
      hll::SetBool(result, engine->LoadScenarioFile(TextOf(args, 0)));
      break;
    case kClearScenario:
      engine->ClearScenario();
      break;
    case kGetFunctionCount:
      hll::SetInt(result, engine->GetScenario().GetCount());
      break;
    case kGetFunctionName: {
      const std::vector<std::string> names = engine->GetScenario().GetNames();
      const int32_t index = hll::Int(args, 1);
      // The sign is tested before the cast, since -1 as size_t would be a huge index. With three
      // names, 0 to 2 give a name, and 3 or -1 set the text to "".
      SetText(args, 0, index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : "");
      break;
    }
    // The result tells only that the function exists. It is true as well when the function has no
    // conditions, so the script has to ask for the count.
    case kCollectIfConditions: {
      CFunctionSyntax* f = find(0);
      if (f != nullptr) f->CollectConditions();
      hll::SetBool(result, f != nullptr);
      break;
    }
    // 0 stands both for an unknown function and for one that has no conditions collected.
    case kGetIfConditionCount: {
      const CFunctionSyntax* f = find(0);
      hll::SetInt(result, f != nullptr ? f->GetConditionCount() : 0);
      break;
    }
    case kGetIfCondition: {
      const CFunctionSyntax* f = find(1);
      SetText(args, 0, f != nullptr ? f->GetCondition(hll::Int(args, 2)) : "");
      break;
    }
    // The name may be unknown here: the engine handles that like a failed build and, in debug
    // mode, shows its notice and opens the editor before the script gets its false.
    case kBuildFunctionLines:
      hll::SetBool(result, engine->BuildFunctionLines(TextOf(args, 0), TextOf(args, 1)));
      break;
    case kGetLineCount: {
      const CFunctionSyntax* f = find(0);
      hll::SetInt(result, f != nullptr ? f->GetLineCount() : 0);
      break;
    }
    case kGetLineText: {
      const CFunctionSyntax* f = find(1);
      std::string text;
      // What GetLineText returns is not looked at: `text` starts empty and is handed over in any
      // case, so an unknown function clears the script's string.
      if (f != nullptr) f->GetLineText(hll::Int(args, 2), text);
      SetText(args, 0, text);
      break;
    }
    case kOpenLineInEditor:
      engine->OpenLineInEditor(TextOf(args, 0), hll::Int(args, 1));
      break;
    case kGetLineKind: {
      const CFunctionSyntax* f = find(0);
      hll::SetInt(result, f != nullptr ? f->GetLineKind(hll::Int(args, 1)) : 0);
      break;
    }
    case kGetMessageText: {
      const CFunctionSyntax* f = find(1);
      SetText(args, 0, f != nullptr ? f->GetMessageText(hll::Int(args, 2)) : "");
      break;
    }
    case kIsCallToVoidFunction: {
      const CFunctionSyntax* f = find(0);
      // The null test comes first, so `debug` is used only with a function that was found.
      hll::SetBool(result, f != nullptr && f->IsCallToVoidFunction(hll::Int(args, 1), debug));
      break;
    }
    case kGetCallName: {
      const CFunctionSyntax* f = find(1);
      SetText(args, 0, f != nullptr ? f->GetCallName(hll::Int(args, 2)) : "");
      break;
    }
    case kGetCallArgTypes: {
      const CFunctionSyntax* f = find(0);
      hll::SetInt(result, f != nullptr ? f->GetCallArgumentTypes(hll::Int(args, 1), debug) : 0);
      break;
    }
    // The call argument getters share one pattern: parameter 0 receives the value, parameter 1
    // names the function, and the value is stored only on success. After a false the script's
    // variable keeps what it held.
    case kGetCallArgInt: {
      const CFunctionSyntax* f = find(1);
      int32_t value = 0;
      const bool ok =
          f != nullptr && f->GetCallArgInt(hll::Int(args, 2), hll::Int(args, 3), debug, value);
      // A missing reference only skips the store; the result stays true, because the value itself
      // was found.
      if (ok && hll::IntRef(args, 0) != nullptr) *hll::IntRef(args, 0) = value;
      hll::SetBool(result, ok);
      break;
    }
    case kGetCallArgFloat: {
      const CFunctionSyntax* f = find(1);
      float value = 0.0f;
      const bool ok =
          f != nullptr && f->GetCallArgFloat(hll::Int(args, 2), hll::Int(args, 3), debug, value);
      if (ok && hll::FloatRef(args, 0) != nullptr) *hll::FloatRef(args, 0) = value;
      hll::SetBool(result, ok);
      break;
    }
    case kGetCallArgBool: {
      const CFunctionSyntax* f = find(1);
      bool value = false;
      const bool ok =
          f != nullptr && f->GetCallArgBool(hll::Int(args, 2), hll::Int(args, 3), debug, value);
      // The script's bool is stored as exactly 1 or 0.
      if (ok && hll::BoolRef(args, 0) != nullptr) *hll::BoolRef(args, 0) = value ? 1 : 0;
      hll::SetBool(result, ok);
      break;
    }
    case kGetCallArgString: {
      const CFunctionSyntax* f = find(1);
      std::string value;
      const bool ok =
          f != nullptr && f->GetCallArgString(hll::Int(args, 2), hll::Int(args, 3), debug, value);
      // On failure the string is left alone, unlike the text getters above, which set it to ""
      // when the function is unknown.
      if (ok) SetText(args, 0, value);
      hll::SetBool(result, ok);
      break;
    }
  }
  // Every case leaves the switch by break, so each known number ends here as handled, whatever its
  // result.
  return true;
}

bool RegisterADVEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("ADVEngine", ADVEngine_Dispatch,
                                            advengine_functions::kTable);
}

}  // namespace advengine
