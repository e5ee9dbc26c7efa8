// User notices: the three message boxes and the command logic of the two modal dialogs. Every box
// is shown through platform::ShowNotice with the caption and text converted to UTF-8 at this edge.
#include "foundation/usernotice.h"

#include <algorithm>

#include "foundation/engine_text.h"
#include "foundation/strings.h"
#include "foundation/system_helpers.h"
#include "platform/notice.h"

namespace usernotice {

namespace {

std::string& Caption() {
  static std::string caption;
  return caption;
}

platform::NoticeButton Show(const std::string& caption_utf8, const std::string& text_utf8,
                            std::vector<platform::NoticeButton> buttons,
                            platform::NoticeButton default_button) {
  platform::NoticeRequest request;
  request.caption_utf8 = caption_utf8;
  request.text_utf8 = text_utf8;
  request.buttons = std::move(buttons);
  request.default_button = default_button;
  return platform::ShowNotice(request);
}

platform::NoticeButton ShowBox(const std::string& text,
                               std::vector<platform::NoticeButton> buttons) {
  return Show(common::TextToUtf8(Caption()), common::TextToUtf8(text), std::move(buttons),
              platform::NoticeButton::Ok);
}

// The edit control of the VM error dialog works in a buffer of this size, terminator included.
constexpr size_t kEditBufferBytes = 4096;

}  // namespace

void SetOwnerWindow(void* window) {
  platform::SetNoticeOwnerWindow(window);
}

void SetCaption(const std::string& caption) {
  Caption() = caption;
}

const std::string& GetCaption() {
  return Caption();
}

bool ShowError(const std::string& text) {
  ShowBox(text, {platform::NoticeButton::Ok});
  return false;
}

int ShowOkCancel(const std::string& text) {
  const platform::NoticeButton answer =
      ShowBox(text, {platform::NoticeButton::Ok, platform::NoticeButton::Cancel});
  return answer == platform::NoticeButton::Ok ? IDOK : IDCANCEL;
}

int ShowInfo(const std::string& text) {
  ShowBox(text, {platform::NoticeButton::Ok});
  return IDOK;
}

int AskYesNo(const std::string& text, const std::string& caption) {
  const platform::NoticeButton answer =
      Show(common::TextToUtf8(caption), common::TextToUtf8(text),
           {platform::NoticeButton::Yes, platform::NoticeButton::No}, platform::NoticeButton::Yes);
  return answer == platform::NoticeButton::Yes ? IDYES : IDNO;
}

// ---- COpenWebDlg ----------------------------------------------------------------------------

const std::vector<DialogItem>& COpenWebDlg::Items() {
  static const std::vector<DialogItem> items = {
      {2001, std::string()},
      {1, ENGINE_TEXT_932("O  K")},
      {2, ENGINE_TEXT_932("ｷｬﾝｾﾙ")},
      {2002, ENGINE_TEXT_932("ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ")},
      {2003, ENGINE_TEXT_932("スタティック")},
  };
  return items;
}

bool COpenWebDlg::OnCommand(int id, int& result) {
  switch (id) {
    case 1:
      result = 1;
      return true;
    case 2:
      result = 0;
      return true;
    case 2002: {
      // Only the address goes to the clipboard; a clipboard that cannot be opened changes nothing.
      win32only::CClipboard clipboard;
      clipboard.SetText(address);
      return false;
    }
    default:
      return false;
  }
}

int COpenWebDlg::DoModal() {
  // Shown as a notice: the explanation, then the address on its own line. "O  K" is the default;
  // "ｷｬﾝｾﾙ" and closing both come back as command 2.
  std::string text = common::TextToUtf8(explanation);
  if (!text.empty()) text += "\n";
  text += common::TextToUtf8(address);
  const platform::NoticeButton answer = Show(
      common::TextToUtf8(title), text, {platform::NoticeButton::Ok, platform::NoticeButton::Cancel},
      platform::NoticeButton::Ok);
  int result = 0;
  OnCommand(answer == platform::NoticeButton::Ok ? 1 : 2, result);
  return result;
}

// ---- CVMErrorDialog -------------------------------------------------------------------------

const std::string& CVMErrorDialog::Title() {
  return ENGINE_TEXT_932("BrelVMｴﾗｰ");
}

const std::vector<DialogItem>& CVMErrorDialog::Items() {
  static const std::vector<DialogItem> items = {
      {-1, ENGINE_TEXT_932("関数呼び出しｽﾀｯｸ")},
      {1001, std::string()},
      {2, ENGINE_TEXT_932("停止")},
      {1002, std::string()},
      {1, ENGINE_TEXT_932("続行")},
      {1003, ENGINE_TEXT_932("ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ")},
      {1004, ENGINE_TEXT_932("次回以降このｴﾗｰはｽｷｯﾌﾟする")},
  };
  return items;
}

std::string CVMErrorDialog::EditText() const {
  // Each line feed becomes CR LF; a double-byte character is copied whole, so a trail byte of
  // 0x0A is not taken for a line feed. The result never passes 4095 bytes: a unit that does not
  // fit ends the text, and a character or a CR LF pair is never cut in half.
  constexpr size_t limit = kEditBufferBytes - 1;
  std::string out;
  out.reserve(std::min(limit, message.size() + 16));
  const size_t n = message.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if (common::IsLeadByte(c) && i + 1 < n) {
      if (out.size() + 2 > limit) break;
      out.append(message, i, 2);
      i += 2;
    } else if (c == '\n') {
      if (out.size() + 2 > limit) break;
      out += "\r\n";
      ++i;
    } else {
      if (out.size() + 1 > limit) break;
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

std::string CVMErrorDialog::ClipboardText() const {
  std::string text = message;
  text += "\n\n";
  text += ENGINE_TEXT("関数呼び出しスタック");
  text += ":\n";
  for (const std::string& line : callStack) {
    text += line;
    text += "\n";
  }
  return text;
}

bool CVMErrorDialog::OnCommand(int id, bool checked, int& result) {
  switch (id) {
    case 1:
      // "続行" is disabled when the error does not allow continuing.
      if (!allowContinue) return false;
      skipNextTime = checked;
      result = 1;
      return true;
    case 2:
      result = 0;
      return true;
    case 1003: {
      win32only::CClipboard clipboard;
      clipboard.SetText(ClipboardText());
      return false;
    }
    default:
      return false;
  }
}

int CVMErrorDialog::DoModal() {
  // Shown as a notice: the message, then the call stack, as the copy button would put them on the
  // clipboard. "停止" is the default; "続行" is offered only when continuing is allowed. The
  // "skip next time" box cannot be ticked here, so it reads as unticked.
  std::string text = common::TextToUtf8(ClipboardText());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<platform::NoticeButton> buttons = {platform::NoticeButton::Stop};
  if (allowContinue) buttons.push_back(platform::NoticeButton::Continue);
  const platform::NoticeButton answer =
      Show("BrelVMｴﾗｰ", text, std::move(buttons), platform::NoticeButton::Stop);
  int result = 0;
  if (!OnCommand(answer == platform::NoticeButton::Continue ? 1 : 2, false, result)) result = 0;
  return result;
}

}  // namespace usernotice
