// Every user-facing message of the engine: the error notice, the OK/Cancel question, the
// information box, and the two modal dialogs (web-open confirmation, VM error with call stack).
// Texts are engine text (code page 936 bytes); they are shown through platform::ShowNotice, so a
// headless run writes each one to the notice sink and takes the default answer.
#pragma once

#include <string>
#include <vector>

namespace usernotice {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The owner window (opaque platform window) and the caption (the game's name, engine text).
void SetOwnerWindow(void* window);
void SetCaption(const std::string& caption);
const std::string& GetCaption();

// Always false, so that a failing operation can return its result.
bool ShowError(const std::string& text);
int ShowOkCancel(const std::string& text);
int ShowInfo(const std::string& text);
// A yes/no question with its own caption (engine text); Yes is the default. IDYES or IDNO.
int AskYesNo(const std::string& text, const std::string& caption);

// One control of a dialog template: its id (-1 for a label without one) and its text as engine
// bytes (the dialog templates are Japanese: code page 932). Kept for the dialog layer that draws
// them.
struct DialogItem {
  int id;
  std::string text;
};

// The web-open confirmation (dialog 170). Result 1 for "O  K", 0 otherwise.
class COpenWebDlg {
 public:
  virtual ~COpenWebDlg() = default;
  int DoModal();

  // The controls of the template, in template order.
  static const std::vector<DialogItem>& Items();

  // Dialog behaviour, also driven directly by tests.
  // Returns true when the command ends the dialog, with its result in `result`.
  bool OnCommand(int id, int& result);

  std::string title;
  std::string address;
  std::string explanation;
};

// The VM error dialog (dialog 150). Result 1 for "続行", 0 for "停止" or closing.
class CVMErrorDialog {
 public:
  virtual ~CVMErrorDialog() = default;
  int DoModal();

  // "BrelVMｴﾗｰ" (code page 932) and the controls of the template, in template order.
  static const std::string& Title();
  static const std::vector<DialogItem>& Items();

  // The message as the edit control shows it: every line feed becomes CR LF (double-byte aware),
  // limited to 4095 bytes.
  std::string EditText() const;
  // What the copy button puts on the clipboard.
  std::string ClipboardText() const;
  // Returns true when the command ends the dialog, with its result in `result`. `checked` is the
  // state of the "skip next time" box.
  bool OnCommand(int id, bool checked, int& result);

  std::string message;
  std::vector<std::string> callStack;  // innermost first
  bool allowContinue = true;
  bool skipNextTime = false;
};

}  // namespace usernotice
