// The FileDialog script library.
#include "host/file_dialog_library.h"

#include <optional>
#include <string>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/strings.h"
#include "host/window_interfaces.h"
#include "platform/host_path.h"
#include "vm/hll.h"
#include "vm/vm_interfaces.h"

namespace filedialog_functions {

namespace t = hll::type;

// The functions of FileDialog, one row each: number, name, result type, parameter types.
#define FILEDIALOG_FUNCTIONS(F)                                                          \
  F(0, ShowOpenDialog, t::kBool, t::kRefString, t::kString, t::kString, t::kArrayString, \
    t::kArrayString)                                                                     \
  F(1, ShowSaveDialog, t::kBool, t::kRefString, t::kString, t::kString, t::kArrayString, \
    t::kArrayString)

// The enum and the rows expand from the same list, so a function's number and its row can't drift
// apart. A new function needs a new row there and a case in the dispatch.
enum Number : int32_t { FILEDIALOG_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {FILEDIALOG_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef FILEDIALOG_FUNCTIONS

}  // namespace filedialog_functions

namespace filedialog {
namespace {

std::string TextOf(IString* text) {
  const char* chars = text ? text->GetText() : nullptr;
  return chars ? chars : "";
}

// At most `bytes - 1` bytes, never splitting a two-byte character.
std::string Clip(const std::string& text, size_t bytes) {
  size_t end = 0;
  while (end < text.size()) {
    // A lead byte counts as two bytes only when a second one follows. With a limit of 4 and two
    // two-byte characters, the first brings end to 2; the second would make 4, more than the 3
    // allowed, so 2 bytes remain. The limit must be at least 1, or the subtraction below wraps.
    const size_t step = common::IsLeadByte(uint8_t(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + step > bytes - 1) break;
    end += step;
  }
  return text.substr(0, end);
}

// Empty pieces are dropped: "*.png;;*.jpg" gives two patterns, and an empty text gives none.
// Spaces around a pattern are kept.
std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    if (end > start) out.push_back(patterns.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// The request is reset first, so nothing from an earlier use survives. After a false result it may
// be partly filled and must not be used.
bool BuildRequest(const uint64_t* args, bool forOpening, platform::SaveFileRequest& request) {
  request = {};
  request.forOpening = forOpening;
  request.cancelWithoutChooser = true;
  const std::string folder = TextOf(hll::String(args, 2));
  if (!folder.empty()) {
    // Clipping comes before the conversion, so the limit counts bytes of the engine's text and not
    // of the host path.
    request.initialFolder =
        platform::ResolveHostPath(Clip(common::RemoveSeparator(folder), kFolderBytes));
  }
  const std::string name = Clip(TextOf(hll::String(args, 0)), kNameBytes);
  if (!name.empty()) {
    // A bare file name is only converted to UTF-8; a name with a folder part is resolved to a host
    // path.
    request.proposedName = common::GetFolder(name).empty() ? common::TextToUtf8(name)
                                                           : platform::ResolveHostPath(name);
  }
  const std::string title = TextOf(hll::String(args, 1));
  if (!title.empty()) request.title = common::TextToUtf8(title);

  IVMArray* descriptions = hll::Array(args, 3);
  IVMArray* patterns = hll::Array(args, 4);
  const uint32_t count = descriptions ? descriptions->GetNumof() : 0;
  // A missing list counts as empty, so two missing lists pass and simply give no filters.
  if ((patterns ? patterns->GetNumof() : 0) != count) return false;
  size_t used = 1;  // the closing terminator
  for (uint32_t i = 0; i < count; ++i) {
    IString* description = descriptions->GetString(int32_t(i));
    IString* pattern = patterns->GetString(int32_t(i));
    if (description == nullptr || pattern == nullptr) return false;
    const std::string d = TextOf(description), p = TextOf(pattern);
    // Entries that no longer fit the filter text are left out.
    if (used + d.size() + 1 + p.size() + 1 > kFilterBytes) continue;
    used += d.size() + 1 + p.size() + 1;
    request.filters.push_back({common::TextToUtf8(d), SplitPatterns(common::TextToUtf8(p))});
  }
  return true;
}

}  // namespace filedialog

namespace {

bool ShowDialog(uint64_t* args, bool forOpening) {
  // The chooser is the game window's; without it there is nothing to show it over.
  if (mainsystem::QueryMain<IMainWindow>(IID_IMainWindow) == nullptr) return false;
  platform::SaveFileRequest request;
  if (!filedialog::BuildRequest(args, forOpening, request)) return false;
  const std::optional<platform::SaveFileResult> chosen = platform::ChooseSaveFile(request);
  if (!chosen || chosen->path.empty()) return false;
  const std::string path = common::TextFromUtf8(platform::HostToEnginePath(chosen->path));
  // A path of 511 bytes passes and one of 512 is refused. It is not clipped, since a shortened
  // path would name a different file; the script's name argument stays as it was.
  if (path.empty() || path.size() >= filedialog::kNameBytes) return false;
  IString* name = hll::String(args, 0);
  if (name != nullptr) name->Set(path.c_str());
  return true;
}

}  // namespace

bool FileDialog_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace filedialog_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  // The return value says whether the number is known, while the user's choice goes into result.
  // After the check above, a number other than kShowOpenDialog can only be the save dialog.
  hll::SetBool(result, ShowDialog(args, function == kShowOpenDialog));
  return true;
}

namespace tarn {

bool RegisterFileDialogLibrary() {
  return hllbinder::RegisterBuiltinDispatch("FileDialog", FileDialog_Dispatch,
                                            filedialog_functions::kTable);
}

}  // namespace tarn
