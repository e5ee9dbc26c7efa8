// The LobrinLogViewer library's table and dispatch, and its one viewer object.
#include "debugger/logviewer/lobrin_log_viewer.h"

#include <memory>

#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/strings.h"
#include "foundation/window_interfaces.h"
#include "platform/host_path.h"
#include "vm/hll.h"
#include "vm/vm_interfaces.h"

namespace lobrin_functions {

namespace t = hll::type;

// The functions of LobrinLogViewer: number, name, result type, parameter types.
#define LOBRIN_LOG_VIEWER_FUNCTIONS(F) \
  F(0, Open, t::kBool)                 \
  F(1, Close, t::kBool)                \
  F(2, IsOpen, t::kBool)               \
  F(3, SetTitle, t::kVoid, t::kString) \
  F(4, AddText, t::kBool, t::kString)  \
  F(5, Clear, t::kBool)                \
  F(6, SetSaveFolder, t::kVoid, t::kString)

enum Number : int32_t { LOBRIN_LOG_VIEWER_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {LOBRIN_LOG_VIEWER_FUNCTIONS(HLL_FUNCTION_ROW)};
// The enum, the rows and this table expand from the same list, so a function's number, name and
// types are changed in one place. The switch in LobrinLogViewer_Dispatch is written by hand and
// needs a matching case for a new entry.
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef LOBRIN_LOG_VIEWER_FUNCTIONS

// The text of a string argument; null when the argument is missing.
const char* TextOf(IString* string) {
  // Callers test the pointer and not the text: null skips the call, while "" goes through, so
  // SetTitle with an empty string does set an empty title.
  if (string == nullptr) return nullptr;
  const char* text = string->GetText();
  return text != nullptr ? text : "";
}

}  // namespace lobrin_functions

namespace lobrin {

namespace {

// Sole owner of the viewer, built on first use. CreateLogViewer, DestroyLogViewer and GetLogViewer
// work on this one pointer.
std::unique_ptr<CLobrinLogViewer>& Viewer() {
  static std::unique_ptr<CLobrinLogViewer> viewer;
  return viewer;
}

// "X:..." or a leading separator: a name that does not lean on the current folder.
bool IsAbsoluteName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  // A lead byte owns the byte after it, so a ':' there is half of a character and not a drive
  // mark. "C:log" counts as absolute too, since no separator is asked for.
  return name.size() >= 2 && name[1] == ':' && !common::IsLeadByte(uint8_t(name[0]));
}

}  // namespace

std::string ResolveSaveFolder(const std::string& folder) {
  if (folder.empty()) return std::string();
  auto* paths = mainsystem::QueryMain<IDorvPath>(IID_IDorvPath);
  const char* root = paths != nullptr ? paths->GetSaveRoot() : nullptr;
  // Without a root there is nothing to measure the folder against, so even a well-formed one is
  // refused.
  if (root == nullptr || *root == '\0') return std::string();
  if (IsAbsoluteName(folder)) {
    const std::string hostRoot = platform::EngineToHostPath(root);
    const std::string hostFolder = platform::EngineToHostPath(folder);
    if (hostRoot.empty() || hostFolder.empty() || hostFolder[0] != '/') return std::string();
    // The comparison needs host paths, but the answer keeps the engine spelling, because the save
    // dialog converts the folder to a host path itself.
    return platform::IsInsideFolder(hostRoot, hostFolder) ? folder : std::string();
  }
  if (!common::IsNameInsideFolder(folder)) return std::string();
  return common::AddSeparator(root) + folder;
}

CLobrinLogViewer::CLobrinLogViewer(void* instance)
    : finalizer_(this), title_(ENGINE_TEXT("ログビューワ")), instance_(instance) {}

CLobrinLogViewer::~CLobrinLogViewer() {
  // The window was given pointers to log_ and settings_, so it is closed here, while every member
  // still exists.
  window_.Destroy();
}

bool CLobrinLogViewer::Open() {
  if (mainsystem::GetMainSystem() == nullptr) return false;
  auto* callbacks = mainsystem::QueryMain<ISetCallback>(IID_ISetCallback);
  if (callbacks == nullptr) return false;
  callbacks->SetCallback(&finalizer_);
  // Only whether the main window answers matters: the viewer's window is its own.
  if (mainsystem::QueryMain<void>(IID_IWindow) == nullptr) return false;
  // Both pointers go in before Create, because the screen reads the settings and the line count
  // while it is being created.
  window_.SetLog(&log_);
  window_.SetSettings(&settings_);
  // Title and folder are handed over here. SetTitle and SetSaveFolder change just the viewer's own
  // fields and do not notify an open window.
  return window_.Create(instance_, title_, saveFolder_);
}

bool CLobrinLogViewer::Close() {
  return window_.Destroy();
}

bool CLobrinLogViewer::AddText(const std::string& text) {
  // The log belongs to the viewer and not to the window, so text added while no window is open is
  // kept and shows at the next Open.
  log_.AddText(text);
  window_.Refresh();
  return true;
}

bool CLobrinLogViewer::Clear() {
  log_.Clear();
  window_.Refresh();
  return true;
}

void CLobrinLogViewer::SetSaveFolder(const std::string& folder) {
  // A refused folder comes back empty and so also wipes one accepted earlier.
  saveFolder_ = ResolveSaveFolder(folder);
}

void CLobrinLogViewer::Finalize() {
  window_.Destroy();
}

bool CreateLogViewer(void* instance) {
  // The old viewer goes first, closing its window, so two viewers never exist side by side.
  Viewer().reset();
  Viewer() = std::make_unique<CLobrinLogViewer>(instance);
  return true;
}

void DestroyLogViewer() {
  Viewer().reset();
}

CLobrinLogViewer* GetLogViewer() {
  // The pointer is borrowed: the next CreateLogViewer or DestroyLogViewer ends its life.
  return Viewer().get();
}

bool RegisterLobrinLogViewerLibrary() {
  return hllbinder::RegisterBuiltinDispatch("LobrinLogViewer", LobrinLogViewer_Dispatch,
                                            lobrin_functions::kTable);
}

}  // namespace lobrin

bool LobrinLogViewer_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace lobrin_functions;
  // The return value says whether the call was handled; what the function itself answers goes into
  // `result`. The number is checked before the cast to Number below.
  if (!hll::IsFunction(kTable, function)) return false;
  lobrin::CLobrinLogViewer* viewer = lobrin::GetLogViewer();
  if (viewer == nullptr) return false;
  switch (Number(function)) {
    case kOpen:
      hll::SetBool(result, viewer->Open());
      return true;
    case kClose:
      hll::SetBool(result, viewer->Close());
      return true;
    case kIsOpen:
      hll::SetBool(result, viewer->IsOpen());
      return true;
    case kSetTitle:  // SetTitle(text)
      if (const char* text = TextOf(hll::String(args, 0))) viewer->SetTitle(text);
      return true;
    case kAddText:  // AddText(text)
      if (const char* text = TextOf(hll::String(args, 0))) viewer->AddText(text);
      hll::SetBool(result, true);
      return true;
    case kClear:
      hll::SetBool(result, viewer->Clear());
      return true;
    case kSetSaveFolder:  // SetSaveFolder(folder)
      if (const char* text = TextOf(hll::String(args, 0))) viewer->SetSaveFolder(text);
      return true;
  }
  return false;
}
