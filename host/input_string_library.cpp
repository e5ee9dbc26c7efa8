// The InputString script library and its process-wide object.
#include "host/input_string_library.h"

#include <memory>
#include <string>

#include "foundation/common.h"
#include "foundation/interface_registry.h"
#include "host/input_string.h"
#include "host/window_interfaces.h"
#include "platform/window.h"
#include "vm/hll.h"

namespace inputstring_functions {

namespace t = hll::type;

// The functions of InputString, one row each: number, name, result type, parameter types.
#define INPUTSTRING_FUNCTIONS(F)                        \
  F(0, SetFont, t::kVoid, t::kInt, t::kString, t::kInt) \
  F(1, SetPosition, t::kVoid, t::kInt, t::kInt)         \
  F(2, ClearInputText, t::kVoid)                        \
  F(3, EndInput, t::kVoid)                              \
  F(4, Begin, t::kVoid)                                 \
  F(5, CloseIME, t::kVoid)                              \
  F(6, GetResultText, t::kString)                       \
  F(7, ClearResultText, t::kVoid)                       \
  F(8, IsComposing, t::kBool)                           \
  F(9, UpdateCandidateList, t::kBool)

// The row list is expanded twice, here into the numbers the dispatch switches on and below into
// the rows of the table, so a function added to the list appears in both. A new row still needs
// its own case in the dispatch.
enum Number : int32_t { INPUTSTRING_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {INPUTSTRING_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef INPUTSTRING_FUNCTIONS

}  // namespace inputstring_functions

namespace inputstring {
namespace {

// Null before CreateInputString and after DestroyInputString. The dispatch accepts that state and
// falls back to empty results.
std::unique_ptr<CApp> g_app;

// The text GetResultText hands out: one wrapper for the whole process, overwritten by each call.
class CResultText : public IString {
 public:
  const char* GetText() override { return text_.c_str(); }
  // Keeps its own copy, so clearing the window's text later does not change a result already set;
  // a null text becomes "".
  void Set(const char* text) override { text_ = text ? text : ""; }

 private:
  std::string text_;
};

CResultText& ResultText() {
  static CResultText* text = new CResultText;  // kept to the end: the VM may still read it
  return *text;
}

}  // namespace

tarn::CInputString* CApp::GetInputString() {
  if (input_ == nullptr) input_ = mainsystem::QueryMain<tarn::CInputString>(IID_IInputString);
  return input_;
}

bool CreateInputString() {
  // The earlier object goes before the new one is built, so two never exist at once, and the new
  // one starts without a remembered input text.
  g_app.reset();
  g_app = std::make_unique<CApp>();
  return true;
}

void DestroyInputString() {
  g_app.reset();
}

CApp* GetApp() {
  return g_app.get();
}

}  // namespace inputstring

namespace {

// The game window whose input method the text belongs to.
platform::HWND InputWindow(tarn::CInputString& input) {
  // The window stored in the input text wins; the main system is asked only while that field is
  // null. The result may be null, and callers then skip the platform call.
  if (input.window != nullptr) return input.window;
  IWindow* window = mainsystem::QueryMain<IWindow>(IID_IWindow);
  return window ? window->GetHWND() : nullptr;
}

// Gives "" for a missing string object or a null text, because SetFont takes a std::string, which
// must not be built from null.
const char* TextArgument(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text ? text->GetText() : nullptr;
  return chars ? chars : "";
}

}  // namespace

bool InputString_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace inputstring_functions;
  // Checked before the input text is looked up, so an unknown number leaves the result alone in
  // either case.
  if (!hll::IsFunction(kTable, function)) return false;
  inputstring::CApp* app = inputstring::GetApp();
  tarn::CInputString* input = app ? app->GetInputString() : nullptr;
  if (input == nullptr) {
    if (function == kGetResultText) hll::SetString(result, &inputstring::ResultText());
    // The wrapper outlives the library object and may still hold an earlier call's text, so it is
    // emptied here.
    if (function == kGetResultText) inputstring::ResultText().Set("");
    if (function == kIsComposing || function == kUpdateCandidateList) hll::SetBool(result, false);
    // A known number counts as handled even with nothing to act on.
    return true;
  }
  switch (Number(function)) {
    case kSetFont:
      input->SetFont(hll::Int(args, 0), TextArgument(args, 1), hll::Int(args, 2));
      break;
    case kSetPosition:
      input->SetPosition(hll::Int(args, 0), hll::Int(args, 1));
      break;
    case kClearInputText:
      // Clearing also starts accepting. EndInput below stops accepting but keeps the text: after
      // ClearInputText, typing "ab" and EndInput, GetResultText still gives "ab".
      input->accepting = true;
      input->text.clear();
      break;
    case kEndInput:
      input->accepting = false;
      break;
    case kBegin:
      // Switches on the platform's text input only; whether typed characters are accepted is the
      // separate flag set by ClearInputText and EndInput.
      if (platform::HWND window = InputWindow(*input)) platform::SetTextInput(window, true);
      break;
    case kCloseIME:
      // Stopping text input drops the composition the input method holds, as cancelling it does.
      input->composing = false;
      if (platform::HWND window = InputWindow(*input)) platform::SetTextInput(window, false);
      break;
    case kGetResultText:
      inputstring::ResultText().Set(input->text.c_str());
      hll::SetString(result, &inputstring::ResultText());
      break;
    case kClearResultText:
      // Unlike ClearInputText, this leaves the accepting flag as it is.
      input->text.clear();
      break;
    case kIsComposing:
      hll::SetBool(result, input->composing);
      break;
    case kUpdateCandidateList:
      hll::SetBool(result, input->ReadCandidates());
      break;
  }
  return true;
}

namespace tarn {

bool RegisterInputStringLibrary() {
  return hllbinder::RegisterBuiltinDispatch("InputString", InputString_Dispatch,
                                            inputstring_functions::kTable);
}

}  // namespace tarn
