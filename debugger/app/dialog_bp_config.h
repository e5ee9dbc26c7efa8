// The breakpoint condition dialog's model: the "condition" check box (3001), the condition text
// (3002, at most kMaxText bytes, cut at a character boundary), the two radio buttons (3003 stop
// when true, 3004 stop when the value changed), and what OK and Cancel store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace xvanalysis {

class CDialogBPConfig {
 public:
  static constexpr int32_t kResource = 214;
  static constexpr uint32_t kCheckId = 3001;
  static constexpr uint32_t kEditId = 3002;
  static constexpr uint32_t kTrueRadioId = 3003;
  static constexpr uint32_t kChangedRadioId = 3004;
  static constexpr size_t kMaxText = 16383;

  virtual ~CDialogBPConfig() = default;

  // Fields in order: the condition kind (0 none, 1 stop when true, 2 stop when changed) and the
  // condition text. Fill them before OnInitDialog; read them after the dialog ended.
  int32_t kind = 0;
  std::string text;

  // The controls from the fields: the box is on for a kind; the changed radio for kind 2.
  void OnInitDialog();
  // The box clicked: the edit field and the radios follow its state.
  void OnCheckClicked();
  // Text typed or pasted into the edit field, replacing it; cut to the limit.
  void SetEditText(std::string_view engineText);
  void SelectRadio(uint32_t id);
  // OK: the fields from the controls; returns 1. Cancel: empty text, kind 0; returns 0.
  int32_t OnOK();
  int32_t OnCancel();

  bool checked = false;
  bool controlsEnabled = false;
  uint32_t radio = kTrueRadioId;  // 0: neither
  std::string editText;
};

// `text` cut to at most `limit` bytes without splitting a double-byte character.
std::string CutAtCharacter(std::string_view text, size_t limit);

// How the modal dialog is run over its owner: returns the end code (1 OK, 0 Cancel) with the
// dialog's fields set; null restores the dialog window.
using DialogRunner = std::function<int32_t(CDialogBPConfig&)>;
void SetDialogRunner(DialogRunner runner);
// Runs the dialog: OnInitDialog, then the installed runner; without one the dialog window
// (dialog_bp_config_wnd.h), except headless, where the dialog ends as cancelled at once.
int32_t RunDialogBPConfig(CDialogBPConfig& dialog);

}  // namespace xvanalysis
