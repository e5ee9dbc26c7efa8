// The VM's continuable warnings and the error box that libraries report through.
#include "vm/error_box.h"

#include "foundation/usernotice.h"

namespace brelvm {

CVMWarningReport::CVMWarningReport(IVMWarningHost* host)
    : host_(host), runner_([](usernotice::CVMErrorDialog& dialog) { return dialog.DoModal(); }) {}

void CVMWarningReport::SetDialogRunner(DialogRunner runner) {
  runner_ = std::move(runner);
}

bool CVMWarningReport::IsSkipped(uint32_t code_offset, const std::string& message) const {
  const auto it = skipped_.find(code_offset);
  return it != skipped_.end() && it->second.count(message) != 0;
}

// Both public reports go through here and differ only in how they map the answer to a bool.
CVMWarningReport::Answer CVMWarningReport::Report(const std::string& message) {
  if (host_ == nullptr || !host_->IsExecuting()) return Answer::kNotShown;
  const uint32_t offset = host_->GetCurrentCodeOffset();
  // A skipped message counts as not shown, so both public reports return false while the script
  // runs on.
  if (IsSkipped(offset, message)) return Answer::kNotShown;

  usernotice::CVMErrorDialog dialog;
  dialog.message = message;
  dialog.allowContinue = true;
  if (host_->IsDebugMode()) host_->GetFunctionStackNames(dialog.callStack);
  if (runner_(dialog) == 1) {
    // Marks pair the offset with the exact text: after skipping "A" at offset 16, "B" at 16 or "A"
    // at 40 still opens the dialog. A skip ticked before stopping is not kept.
    if (dialog.skipNextTime) skipped_[offset].insert(message);
    return Answer::kContinue;
  }
  // Any runner result other than 1 ends up here.
  host_->StopExecution();
  return Answer::kStop;
}

bool CVMWarningReport::ReportVMWarning(const std::string& message) {
  return Report(message) != Answer::kNotShown;
}

bool CVMWarningReport::ReportResumeWarning(const std::string& message) {
  return Report(message) == Answer::kContinue;
}

void CErrorMsgBox::Show(const char* text) {
  // The result is dropped because a stop has already reached the host inside the report.
  if (report_ != nullptr) report_->ReportVMWarning(text != nullptr ? text : "");
}

}  // namespace brelvm
