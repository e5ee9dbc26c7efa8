// The shared frame of the component shared objects.
#include "components/common/component_frame.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/notice.h"
#include "platform/shared_library.h"

namespace componentcommon {

void* AnswerInterface(const ComponentId* id, const InterfaceRow* rows, size_t count) noexcept {
  if (id == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (SameId(*id, rows[i].id)) return rows[i].answer();
  }
  return nullptr;
}

BoundComponent BindLoadedComponent(const char* windowsModuleName) noexcept {
  BoundComponent bound;
  if (windowsModuleName == nullptr) return bound;
  try {
    std::string name = windowsModuleName;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos) {
      name.erase(dot);
    }
    bound.module = platform::FindLoadedModule(name);
    if (bound.module != nullptr) {
      bound.createInterface = reinterpret_cast<CreateInterfaceFunction>(
          platform::FindExport(bound.module, "CreateInterface"));
    }
  } catch (...) {
    bound = {};
  }
  return bound;
}

void ShowComponentError(const char* caption, const char* format, ...) noexcept {
  char text[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer text at the buffer's end and always ends it with a NUL.
  const int written = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (written < 0) text[0] = '\0';
  try {
    platform::NoticeRequest request;
    request.caption_utf8 = platform::ToUtf8(caption, platform::CodePage::ShiftJis);
    request.text_utf8 = platform::ToUtf8(text, platform::CodePage::ShiftJis);
    request.buttons = {platform::NoticeButton::Ok};
    platform::ShowNotice(request);
  } catch (...) {
    // A message that cannot be shown is dropped: nothing leaves the component.
  }
}

std::string Cp932Text(const char* utf8) {
  return platform::FromUtf8(utf8, platform::CodePage::ShiftJis);
}

}  // namespace componentcommon
