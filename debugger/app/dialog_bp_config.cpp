// The breakpoint condition dialog.
#include "debugger/app/dialog_bp_config.h"

#include "debugger/app/dialog_bp_config_wnd.h"
#include "debugger/framework/text_view.h"
#include "platform/notice.h"

namespace xvanalysis {

namespace {
// Runs the condition dialog's logic without needing a window: OnInitDialog loads the control state
// from kind and text, clicks and edits change only that control state, and OnOK or OnCancel writes
// the outcome back. RunDialogBPConfig joins these steps and picks who drives them. The installed
// runner lives in a function-local static, so it exists from its first use.
DialogRunner& Runner() {
  static DialogRunner runner;
  return runner;
}
}  // namespace

std::string CutAtCharacter(std::string_view text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t bytes = CharacterBytes(text, end);
    // With a limit of 3 and two double-byte characters, end stops at 2, because 2 + 2 exceeds 3.
    if (end + bytes > limit) break;
    end += bytes;
  }
  return std::string(text.substr(0, end));
}

void CDialogBPConfig::OnInitDialog() {
  checked = kind != 0;
  controlsEnabled = checked;
  editText = CutAtCharacter(text, kMaxText);
  radio = kind == 2 ? kChangedRadioId : kTrueRadioId;
}

void CDialogBPConfig::OnCheckClicked() {
  checked = !checked;
  controlsEnabled = checked;
}

void CDialogBPConfig::SetEditText(std::string_view engineText) {
  if (!controlsEnabled) return;
  editText = CutAtCharacter(engineText, kMaxText);
}

void CDialogBPConfig::SelectRadio(uint32_t id) {
  if (!controlsEnabled) return;
  if (id == kTrueRadioId || id == kChangedRadioId) radio = id;
}

int32_t CDialogBPConfig::OnOK() {
  text = editText;
  // An unticked box stores kind 0 but keeps the edited text.
  if (text.empty() || !checked) {
    kind = 0;
  } else if (radio == kTrueRadioId) {
    kind = 1;
  } else if (radio == kChangedRadioId) {
    kind = 2;
  } else {
    kind = 0;
  }
  return 1;
}

int32_t CDialogBPConfig::OnCancel() {
  text.clear();
  kind = 0;
  return 0;
}

void SetDialogRunner(DialogRunner runner) {
  Runner() = std::move(runner);
}

int32_t RunDialogBPConfig(CDialogBPConfig& dialog) {
  dialog.OnInitDialog();
  if (Runner()) return Runner()(dialog);
  // Nobody can answer a headless run: the dialog ends as cancelled at once.
  if (platform::NoticesGoToSink()) return dialog.OnCancel();
  return RunDialogWindow(dialog);
}

}  // namespace xvanalysis
