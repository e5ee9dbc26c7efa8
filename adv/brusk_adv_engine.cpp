// The BruskADVEngine library's table and dispatch, and its one engine object.
//
// Argument rules written once here: a missing string, array or struct argument gives the
// function's neutral result (nothing added, 0, false, an empty text) and writes nothing.
#include "adv/brusk_adv_engine.h"

#include <memory>
#include <new>
#include <string>

#include "vm/hll.h"
#include "vm/vm_interfaces.h"

namespace brusk_functions {

namespace t = hll::type;

// The functions of BruskADVEngine, one row each: number, name, result type, parameter types.
// The save functions re-allocate the script's array, so they take it by reference; GetScene
// writes into the script's struct the same way.
#define BRUSK_ADV_FUNCTIONS(F)                                       \
  F(0, ResetLog, t::kVoid)                                           \
  F(1, AddLogText, t::kVoid, t::kString, t::kInt)                    \
  F(2, AddLogLine, t::kVoid)                                         \
  F(3, AddLogEntry, t::kVoid)                                        \
  F(4, AddLogAttachment, t::kVoid, t::kString)                       \
  F(5, SetLogEnabled, t::kVoid, t::kBool)                            \
  F(6, IsLogEnabled, t::kBool)                                       \
  F(7, GetLogEntryCount, t::kInt)                                    \
  F(8, GetLogLineCount, t::kInt, t::kInt)                            \
  F(9, GetLogLine, t::kVoid, t::kInt, t::kInt, t::kRefString)        \
  F(10, GetLogAttachmentCount, t::kInt, t::kInt)                     \
  F(11, GetLogAttachment, t::kVoid, t::kInt, t::kInt, t::kRefString) \
  F(12, SaveLog, t::kBool, t::kRefArrayInt)                          \
  F(13, LoadLog, t::kBool, t::kArrayInt)                             \
  F(14, AddScene, t::kBool, t::kStruct)                              \
  F(15, GetSceneCount, t::kInt)                                      \
  F(16, GetScene, t::kBool, t::kInt, t::kRefStruct)                  \
  F(17, ClearScenes, t::kVoid)                                       \
  F(18, SaveScenes, t::kBool, t::kRefArrayInt)                       \
  F(19, LoadScenes, t::kBool, t::kArrayInt)

enum Number : int32_t { BRUSK_ADV_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {BRUSK_ADV_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef BRUSK_ADV_FUNCTIONS

// The text of a string argument; null when the argument is missing.
const char* TextOf(IString* string) {
  if (string == nullptr) return nullptr;
  const char* text = string->GetText();
  return text != nullptr ? text : "";
}

void SetText(IString* out, const std::string& text) {
  if (out != nullptr) out->Set(text.c_str());
}

}  // namespace brusk_functions

namespace brusk {

namespace {

std::unique_ptr<CBruskADVEngine>& Engine() {
  static std::unique_ptr<CBruskADVEngine> engine;
  return engine;
}

}  // namespace

bool CreateBruskADVEngine() {
  Engine().reset();
  Engine().reset(new (std::nothrow) CBruskADVEngine());
  return Engine() != nullptr;
}

void DestroyBruskADVEngine() {
  Engine().reset();
}

CBruskADVEngine* GetBruskADVEngine() {
  return Engine().get();
}

bool RegisterBruskADVEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("BruskADVEngine", BruskADVEngine_Dispatch,
                                            brusk_functions::kTable);
}

}  // namespace brusk

bool BruskADVEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace brusk_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  brusk::CBruskADVEngine* engine = brusk::GetBruskADVEngine();
  if (engine == nullptr) return false;
  brusk::CADVLogList& log = engine->log;
  brusk::CADVSceneKeeper& scenes = engine->scenes;
  switch (Number(function)) {
    case kResetLog:
      log.Reset();
      return true;
    case kAddLogText:  // AddLogText(text, message id)
      if (const char* text = TextOf(hll::String(args, 0))) log.AddText(text, hll::Int(args, 1));
      return true;
    case kAddLogLine:
      log.AddLine();
      return true;
    case kAddLogEntry:
      log.NewEntry();
      return true;
    case kAddLogAttachment:  // AddLogAttachment(text)
      if (const char* text = TextOf(hll::String(args, 0))) log.AddAttachment(text);
      return true;
    case kSetLogEnabled:  // SetLogEnabled(on): any non-zero value is on
      log.SetRecording(hll::Bool(args, 0));
      return true;
    case kIsLogEnabled:
      hll::SetBool(result, log.IsRecording());
      return true;
    case kGetLogEntryCount:
      hll::SetInt(result, log.EntryCount());
      return true;
    case kGetLogLineCount:  // GetLogLineCount(entry)
      hll::SetInt(result, log.LineCount(hll::Int(args, 0)));
      return true;
    case kGetLogLine:  // GetLogLine(entry, line, ref text)
      SetText(hll::String(args, 2), log.Line(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    case kGetLogAttachmentCount:  // GetLogAttachmentCount(entry)
      hll::SetInt(result, log.AttachmentCount(hll::Int(args, 0)));
      return true;
    case kGetLogAttachment:  // GetLogAttachment(entry, index, ref text)
      SetText(hll::String(args, 2), log.Attachment(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    case kSaveLog:  // SaveLog(ref array)
      hll::SetBool(result, log.Save(hll::Array(args, 0)));
      return true;
    case kLoadLog:  // LoadLog(array)
      hll::SetBool(result, log.Load(hll::Array(args, 0)));
      return true;
    case kAddScene:  // AddScene(scene)
      hll::SetBool(result, scenes.Add(hll::Struct(args, 0)));
      return true;
    case kGetSceneCount:
      hll::SetInt(result, scenes.Count());
      return true;
    case kGetScene:  // GetScene(index, ref scene)
      hll::SetBool(result, scenes.GetScene(hll::Int(args, 0), hll::Struct(args, 1)));
      return true;
    case kClearScenes:
      scenes.Clear();
      return true;
    case kSaveScenes:  // SaveScenes(ref array)
      hll::SetBool(result, scenes.Save(hll::Array(args, 0)));
      return true;
    case kLoadScenes:  // LoadScenes(array)
      hll::SetBool(result, scenes.Load(hll::Array(args, 0)));
      return true;
  }
  return false;
}
