// The ADV engine object: loading a scenario, building a function with the parse-error notice, and
// the one engine of the process.
//
// Where the plain rules would misbehave: making the engine reports a failed allocation instead of
// answering true with no engine, and the library then fails its calls; a scenario name that
// leaves the game folder fails the load.
#include "adv/adv_engine.h"

#include <new>
#include <vector>

#include "adv/adv_engine_editor.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"

namespace advengine {

namespace {

CADVEngine* g_engine = nullptr;

}  // namespace

bool CADVEngine::LoadScenarioFile(const std::string& name) {
  scenario_.Clear();
  if (mainsystem::GetMainSystem() == nullptr) return false;
  auto* mode = mainsystem::QueryMain<IDebugMode>(IID_IDebugMode);
  debug_ = mode != nullptr && mode->IsDebugMode();
  if (!debug_) return false;
  if (debugFile_ == nullptr) {
    debugFile_ = mainsystem::QueryMain<IDebugFile>(IID_IDebugFile);
    if (debugFile_ == nullptr) return false;
  }
  // A name from the script stays inside the game folder.
  if (!common::IsNameInsideFolder(name)) return false;
  const std::string path = common::RemoveExtension(name) + ".plx";
  filesystem::CFilePath full;
  full.SetBaseFolder();
  full.AddSeparator();
  full.Append(path);
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(full.GetPath(), bytes)) return false;

  const char* begin = reinterpret_cast<const char*>(bytes.data());
  CTokenAnalyser tokenizer(begin, begin + bytes.size());
  if (!scenario_.Parse(tokenizer)) {
    scenario_.Clear();
    return false;
  }
  scenario_.SetPath(path);
  return true;
}

bool CADVEngine::BuildFunctionLines(const std::string& name, const std::string& marks) {
  CToken error;
  if (CFunctionSyntax* function = Find(name); function != nullptr) {
    if (function->BuildLines(marks, error)) return true;
  }
  if (!debug_) return false;
  const std::string text =
      FormatToString(ENGINE_TEXT("【ＡＤＶエンジン】\n%s\n"), scenario_.GetPath()) +
      FormatToString(ENGINE_TEXT("関数[%s]の解析に失敗しました。"), name) +
      ENGINE_TEXT("ダイアログを閉じると解析失敗箇所を開きます。");
  usernotice::ShowInfo(text);
  OpenEditor(error.line, error.column);
  return false;
}

void CADVEngine::OpenLineInEditor(const std::string& name, int32_t line) {
  if (!debug_) return;
  int32_t line_number = 1;
  int32_t column = 1;
  if (const CFunctionSyntax* function = Find(name); function != nullptr) {
    function->GetLinePosition(line, line_number, column);
  }
  OpenEditor(line_number, column);
}

void CADVEngine::OpenEditor(int32_t line, int32_t column) {
  const int32_t pid = StartOutsideEditor(scenario_.GetPath(), line, column);
  if (pid > 0) lastEditor_ = pid;
}

bool CreateADVEngine() {
  ReleaseADVEngine();
  g_engine = new (std::nothrow) CADVEngine();
  return g_engine != nullptr;
}

void ReleaseADVEngine() {
  if (g_engine == nullptr) return;
  CADVEngine* engine = g_engine;
  g_engine = nullptr;
  engine->Release();
}

CADVEngine* GetADVEngine() {
  return g_engine;
}

}  // namespace advengine
