// The ADV engine: the one object behind the built-in script library "ADVEngine". In debug mode a
// script loads a scenario source file (".plx"), picks a function, decides its "if" conditions,
// builds its lines and walks them; a function that does not build shows a notice and opens the
// scenario in the outside editor at the failing line. Outside debug mode every load fails.
#pragma once

#include <cstdint>
#include <string>

#include "adv/scenario_function.h"
#include "foundation/interface.h"
#include "foundation/ref.h"

class IDebugFile;

namespace advengine {

class CADVEngine : public common::RefCounted<IInterface> {
 public:
  CADVEngine() = default;

  // Clears the scenario, then reads RemoveExtension(name) + ".plx" under the game folder. Fails
  // outside debug mode, without the debug file, for a name that leaves the folder, a file that
  // cannot be read and a text that does not parse (then no function is left). No notice.
  bool LoadScenarioFile(const std::string& name);
  void ClearScenario() { scenario_.Clear(); }
  const CFuncFile& GetScenario() const { return scenario_; }
  CFunctionSyntax* Find(const std::string& name) const { return scenario_.Find(name); }

  // Builds the function's lines. When the function is missing or does not build, in debug mode,
  // shows the parse-error notice and then opens the editor at the error token.
  bool BuildFunctionLines(const std::string& name, const std::string& marks);
  // In debug mode, opens the scenario in the editor at the line's position (1, 1 when the
  // function or the line is missing).
  void OpenLineInEditor(const std::string& name, int32_t line);

  bool IsDebug() const { return debug_; }
  IDebugFile* GetDebugFile() const { return debugFile_; }
  // The process id of the editor started last, -1 when none has started.
  int32_t GetLastEditorProcess() const { return lastEditor_; }

 protected:
  ~CADVEngine() override = default;

 private:
  void OpenEditor(int32_t line, int32_t column);

  bool debug_ = false;
  CFuncFile scenario_;
  IDebugFile* debugFile_ = nullptr;  // the main system's, not counted
  int32_t lastEditor_ = -1;
};

// Releases the engine there is and makes a new one. False when it could not be made (then there
// is none, and the library's functions fail).
bool CreateADVEngine();
// The component teardown's release; nothing when there is none.
void ReleaseADVEngine();
CADVEngine* GetADVEngine();

// The library's dispatch: functions 0 to 19 (false for any other number, and while there is no
// engine).
bool ADVEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result);
bool RegisterADVEngineLibrary();

}  // namespace advengine
