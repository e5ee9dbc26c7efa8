// The Clipboard script library and its clipboard object.
#include "host/clipboard_library.h"

#include <memory>
#include <string>

#include "foundation/common.h"
#include "foundation/system_helpers.h"
#include "vm/hll.h"

namespace clipboard {
namespace {

std::unique_ptr<win32only::CClipboard> g_clipboard;

}  // namespace

bool CreateClipboard() {
  g_clipboard.reset();
  g_clipboard = std::make_unique<win32only::CClipboard>();
  return true;
}

void DestroyClipboard() {
  g_clipboard.reset();
}

win32only::CClipboard* GetClipboard() {
  return g_clipboard.get();
}

}  // namespace clipboard

bool Clipboard_Dispatch(int32_t function, uint64_t* args, uint64_t* /*result*/) {
  if (function < 0 || function > 1) return false;
  IString* text = hll::String(args, 0);
  win32only::CClipboard* board = clipboard::GetClipboard();
  if (text == nullptr || board == nullptr) return true;
  if (function == 0) {
    const char* chars = text->GetText();
    board->SetText(chars ? chars : "");
  } else {
    text->Set(board->GetText().c_str());
  }
  return true;
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kClipboardFunctions[] = {
    /* 0 SetText */ {t::kVoid, {t::kString}},
    /* 1 GetText */ {t::kVoid, {t::kRefString}},
};

}  // namespace

namespace tarn {

bool RegisterClipboardLibrary() {
  return hllbinder::RegisterBuiltinDispatch("Clipboard", Clipboard_Dispatch, kClipboardFunctions);
}

}  // namespace tarn
