// The VM's reports: the fatal VM error dialog that stops the script, the warnings that let the
// player continue, the list of active functions shown with them, and the display form of
// compiled function names.
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "vm/pellix_vm.h"

namespace brelvm {

bool CPellixVM::InstructionError(const char* name, const std::string& detail) {
  return ReportVMError(FormatToString(ENGINE_TEXT("【 %s 】命令\n%s"), name, detail));
}

// The result is false on both paths, so a caller can return it directly as its own failure. Once
// the run has ended, no dialog opens and stoppedOnError_ keeps its value.
bool CPellixVM::ReportVMError(const std::string& message) {
  if (runState_ == kEnded) return false;
  stoppedOnError_ = true;
  return ReportStop(message);
}

// Unlike ReportVMError, this leaves stoppedOnError_ alone, so a normal end of main is not marked
// as an error.
bool CPellixVM::ReportMainEnd() {
  if (runState_ == kEnded) return false;
  return ReportStop(ENGINE_TEXT("main関数の処理が終わりました"));
}

bool CPellixVM::ReportStop(const std::string& message) {
  usernotice::CVMErrorDialog dialog;
  dialog.message = message;
  dialog.allowContinue = false;
  GetFunctionStackNames(dialog.callStack);
  dialog.DoModal();
  // Cleared only after the modal dialog closes. NestedRun's loop then leaves, and StoppedLoop
  // pumps messages instead of executing instructions.
  executing_ = false;
  // Only a running VM becomes stopped; a kEnded set while the dialog was open must survive, or Run
  // would not return.
  if (runState_ == kRunning) runState_ = kStopped;
  return false;
}

bool CPellixVM::ReportVMWarning(const std::string& message) {
  return warnings_.ReportVMWarning(message);
}

bool CPellixVM::ReportResumeWarning(const std::string& message) {
  return warnings_.ReportResumeWarning(message);
}

void CPellixVM::RequestStop() {
  executing_ = false;
  if (runState_ == kRunning) runState_ = kStopped;
}

void CPellixVM::GetFunctionStackNames(std::vector<std::string>& names) const {
  if (!IsDebugMode()) return;
  // Walks from the innermost call outwards. The unsigned counter stays one above the index, so an
  // empty stack ends the loop at once.
  for (uint32_t i = localPages_.Size(); i > 0; --i) {
    const CPage* page = pages_.GetPage(int32_t(localPages_.At(i - 1)));
    // Skips entries with no local page, such as the -1 beneath main.
    if (page == nullptr || page->kind != kPageLocal) continue;
    const CFunction* function = plb_.GetFunction(page->ownerIndex);
    if (function == nullptr) continue;
    names.push_back(FormatFunctionName(function->name));
  }
}

// "Foo@Bar" becomes "Foo::Bar", "Foo@0" "Foo::Foo", "Foo@1" "Foo::~Foo" and "Foo@2" "Foo::!Foo".
std::string CPellixVM::FormatFunctionName(const std::string& compiled) {
  std::string out;
  const size_t n = compiled.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(compiled[i]);
    // Two-byte characters are copied whole, so a second byte equal to '@' is not taken for a
    // separator.
    if (common::IsLeadByte(c)) {
      out.append(compiled, i, std::min<size_t>(2, n - i));
      i += 2;
      continue;
    }
    if (c != '@') {
      out.push_back(char(c));
      ++i;
      continue;
    }
    const char next = i + 1 < n ? compiled[i + 1] : '\0';
    if (next == '0' || next == '1' || next == '2') {
      // Copied before "::" is appended, since the owner's name is needed again after it.
      const std::string owner = out;
      out += "::";
      if (next == '1') out += "~";
      if (next == '2') out += "!";
      out += owner;
      return out;
    }
    out += "::";
    ++i;
  }
  return out;
}

}  // namespace brelvm
