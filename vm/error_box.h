// The error box through which a script library reports a script error at the current script
// position, and the VM's warning report behind it: the VM error dialog with "続行" allowed, a
// per-position skip list, and a stop of the script when the player chooses "停止".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/interface.h"

namespace usernotice {
class CVMErrorDialog;
}

// Handed out by the VM for its ID; lives as long as the VM, no reference counting.
class IErrorMsgBox {
 public:
  // Shows the text (engine text) as a warning at the current script position.
  virtual void Show(const char* text) = 0;
  virtual ~IErrorMsgBox() = default;
};

constexpr InterfaceID IID_IErrorMsgBox = MakeInterfaceID("1B78EBFF-C05F-4298-BB76-8C3517E9C91B");

namespace brelvm {

// What the warning report needs of the VM.
class IVMWarningHost {
 public:
  virtual ~IVMWarningHost() = default;
  // Whether instructions are being executed; warnings outside a run are not shown.
  virtual bool IsExecuting() const = 0;
  // Code offset of the instruction being executed (the position a skip mark is kept for).
  virtual uint32_t GetCurrentCodeOffset() const = 0;
  virtual bool IsDebugMode() const = 0;
  // Display names of the active calls, innermost first.
  virtual void GetFunctionStackNames(std::vector<std::string>& names) const = 0;
  // The player chose to stop: execution off, a running state becomes stopped.
  virtual void StopExecution() = 0;
};

// The VM's warnings that let the player continue. The skip marks live as long as the object.
class CVMWarningReport {
 public:
  // Runs the dialog modally and returns 1 for "続行", 0 for "停止" or closing; reads
  // `skipNextTime` afterwards. The default runs the dialog itself.
  using DialogRunner = std::function<int(usernotice::CVMErrorDialog&)>;

  explicit CVMWarningReport(IVMWarningHost* host);
  virtual ~CVMWarningReport() = default;
  CVMWarningReport(const CVMWarningReport&) = delete;
  CVMWarningReport& operator=(const CVMWarningReport&) = delete;

  void SetDialogRunner(DialogRunner runner);

  // True whenever the dialog was shown.
  bool ReportVMWarning(const std::string& message);
  // True only when the player chose "続行".
  bool ReportResumeWarning(const std::string& message);

  // Whether this message is marked to be skipped at this code offset.
  bool IsSkipped(uint32_t code_offset, const std::string& message) const;

 private:
  enum class Answer { kNotShown, kContinue, kStop };
  Answer Report(const std::string& message);

  IVMWarningHost* host_;
  DialogRunner runner_;
  std::map<uint32_t, std::set<std::string>> skipped_;
};

class CErrorMsgBox : public IErrorMsgBox {
 public:
  explicit CErrorMsgBox(CVMWarningReport* report) : report_(report) {}
  void Show(const char* text) override;

 private:
  CVMWarningReport* report_;
};

}  // namespace brelvm
