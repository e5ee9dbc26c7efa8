// User notices: an SDL message box when someone can see it, otherwise the standard-error sink
// (one "notice: " line per notice, answered at once so that nothing waits for a person).

#include "platform/notice.h"

#include <SDL.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::atomic<void*> g_owner_window{nullptr};

bool EnvEquals(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool Offered(const NoticeRequest& request, NoticeButton b) {
  return std::find(request.buttons.begin(), request.buttons.end(), b) != request.buttons.end();
}

// The default answer, always one of the offered buttons.
NoticeButton DefaultAnswer(const NoticeRequest& request) {
  if (request.buttons.empty() || Offered(request, request.default_button))
    return request.default_button;
  return request.buttons.front();
}

// The answer for closing the box without choosing a button (Escape, the close box).
NoticeButton DismissAnswer(const NoticeRequest& request) {
  for (NoticeButton b : {NoticeButton::Cancel, NoticeButton::No, NoticeButton::Stop})
    if (Offered(request, b)) return b;
  return DefaultAnswer(request);
}

bool ParseAnswer(const char* text, NoticeButton& out) {
  static const struct {
    const char* name;
    NoticeButton button;
  } kNames[] = {{"ok", NoticeButton::Ok},       {"cancel", NoticeButton::Cancel},
                {"yes", NoticeButton::Yes},     {"no", NoticeButton::No},
                {"retry", NoticeButton::Retry}, {"continue", NoticeButton::Continue},
                {"stop", NoticeButton::Stop}};
  if (text == nullptr) return false;
  for (const auto& n : kNames) {
    if (strcasecmp(text, n.name) == 0) {
      out = n.button;
      return true;
    }
  }
  return false;
}

const char* ButtonLabel(NoticeButton b) {
  switch (b) {
    case NoticeButton::Ok:
      return "OK";
    case NoticeButton::Cancel:
      return "Cancel";
    case NoticeButton::Yes:
      return "Yes";
    case NoticeButton::No:
      return "No";
    case NoticeButton::Retry:
      return "Retry";
    case NoticeButton::Continue:
      return "Continue";
    case NoticeButton::Stop:
      return "Stop";
  }
  return "OK";
}

NoticeButton AnswerFromSink(const NoticeRequest& request) {
  const std::string line = NoticeSinkLine(request.text_utf8) + "\n";
  {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  NoticeButton chosen;
  if (ParseAnswer(std::getenv("PLAYHOST_NOTICE_ANSWER"), chosen)) {
    if (request.buttons.empty() ? chosen == request.default_button : Offered(request, chosen))
      return chosen;
  }
  return DefaultAnswer(request);
}

// Shows an SDL message box; false when SDL could not show one.
bool AnswerFromBox(const NoticeRequest& request, NoticeButton& answer) {
  std::vector<NoticeButton> buttons = request.buttons;
  if (buttons.empty()) buttons.push_back(request.default_button);
  const NoticeButton def = DefaultAnswer(request);
  const NoticeButton dismiss = DismissAnswer(request);
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    SDL_MessageBoxButtonData d{};
    if (buttons[i] == def) d.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (buttons[i] == dismiss) d.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    d.buttonid = int(i);
    d.text = ButtonLabel(buttons[i]);
    data.push_back(d);
  }
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = static_cast<SDL_Window*>(g_owner_window.load());
  box.title = request.caption_utf8.c_str();
  box.message = request.text_utf8.c_str();
  box.numbuttons = int(data.size());
  box.buttons = data.data();
  int hit = -1;
  if (SDL_ShowMessageBox(&box, &hit) != 0) return false;
  answer = hit >= 0 && size_t(hit) < buttons.size() ? buttons[size_t(hit)] : dismiss;
  return true;
}

}  // namespace

bool NoticesGoToSink() {
  if (EnvEquals("PLAYHOST_NOTICE", "stderr")) return true;
  if (EnvEquals("SDL_VIDEODRIVER", "offscreen") || EnvEquals("SDL_VIDEODRIVER", "dummy"))
    return true;
  return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

std::string NoticeSinkLine(const std::string& text_utf8) {
  // Every line break (LF, CR LF, or a lone CR) becomes the two characters \n, so one notice is
  // always exactly one line; every backslash becomes \\, so that a path such as SaveData\nodir
  // reads back as itself and not as a line break.
  std::string line = "notice: ";
  line.reserve(line.size() + text_utf8.size());
  for (size_t i = 0; i < text_utf8.size(); ++i) {
    const char c = text_utf8[i];
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\r') {
      if (i + 1 < text_utf8.size() && text_utf8[i + 1] == '\n') ++i;
      line += "\\n";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line.push_back(c);
    }
  }
  return line;
}

NoticeButton ShowNotice(const NoticeRequest& request) {
  if (!NoticesGoToSink()) {
    NoticeButton answer;
    if (AnswerFromBox(request, answer)) return answer;
  }
  return AnswerFromSink(request);
}

void SetNoticeOwnerWindow(void* window) {
  g_owner_window.store(window);
}

}  // namespace platform
