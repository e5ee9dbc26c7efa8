// The Clipboard script library and its clipboard object.
#include "host/clipboard_library.h"

#include <memory>
#include <string>

#include "foundation/common.h"
#include "foundation/system_helpers.h"
#include "vm/hll.h"

namespace clipboard_functions {

namespace t = hll::type;

// The functions of Clipboard, one row each: number, name, result type, parameter types.
#define CLIPBOARD_FUNCTIONS(F)        \
  F(0, SetText, t::kVoid, t::kString) \
  F(1, GetText, t::kVoid, t::kRefString)

// Connects the script functions to one process-wide clipboard object. The row list expands into
// the function numbers and the rows, and the table made from those rows serves both the
// dispatcher's number check and the registration. Calls have an effect only between
// CreateClipboard and DestroyClipboard.
enum Number : int32_t { CLIPBOARD_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {CLIPBOARD_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef CLIPBOARD_FUNCTIONS

}  // namespace clipboard_functions

namespace clipboard {
namespace {

std::unique_ptr<win32only::CClipboard> g_clipboard;

}  // namespace

bool CreateClipboard() {
  // The old object is destroyed before the new one is constructed; assignment alone would let both
  // exist for a moment.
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
  using namespace clipboard_functions;
  // Checked before the arguments are read, since an unknown number says nothing about what they
  // hold.
  if (!hll::IsFunction(kTable, function)) return false;
  IString* text = hll::String(args, 0);
  win32only::CClipboard* board = clipboard::GetClipboard();
  if (text == nullptr || board == nullptr) return true;
  if (function == kSetText) {
    const char* chars = text->GetText();
    board->SetText(chars ? chars : "");
  } else {
    // Every known number except SetText lands here, so a new row in the list needs its own branch.
    text->Set(board->GetText().c_str());
  }
  return true;
}

namespace tarn {

bool RegisterClipboardLibrary() {
  return hllbinder::RegisterBuiltinDispatch("Clipboard", Clipboard_Dispatch,
                                            clipboard_functions::kTable);
}

}  // namespace tarn
