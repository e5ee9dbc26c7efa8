// The save-file dialog over platform::ChooseSaveFile.

#include "foundation/win32_file_dialog.h"

#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/strings.h"
#include "platform/codepage.h"
#include "platform/file_chooser.h"
#include "platform/host_path.h"

namespace win32only {
namespace {

// The filter list's pairs, names converted to UTF-8 and patterns split at ';'.
std::vector<platform::FileFilter> ParseFilters(const char* list, uint32_t length) {
  std::vector<platform::FileFilter> filters;
  std::vector<std::string> parts;
  size_t at = 0;
  // An empty string ends the list, as does reaching `length`. When the last string fills the
  // buffer without a NUL, `at` ends up one past `length` and the loop stops.
  while (at < length && list[at] != '\0') {
    const size_t end = ::strnlen(list + at, length - at);
    parts.emplace_back(list + at, end);
    at += end + 1;
  }
  // The strings are taken two at a time; a last name with no pattern string after it is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    platform::FileFilter filter;
    filter.name = platform::ToUtf8(parts[i], platform::CodePage::ShiftJis);
    const std::string& patterns = parts[i + 1];
    // For "*.bmp;*.jpg" (11 characters) the first ';' is at 5, giving "*.bmp", and `from` becomes
    // 6; the second search finds none, so `semi` is 11, "*.jpg" is added and `from` = 12 ends the
    // loop. Empty pieces, as in ";;", are skipped.
    for (size_t from = 0; from <= patterns.size();) {
      size_t semi = patterns.find(';', from);
      if (semi == std::string::npos) semi = patterns.size();
      if (semi > from) filter.patterns.push_back(patterns.substr(from, semi - from));
      from = semi + 1;
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

void CSaveFileNameDlg::Init() {
  ofn = OpenFileName{};
  std::memset(fileName, 0, sizeof fileName);
  std::memset(filter, 0, sizeof filter);
  ofn.structSize = kRecordSize;
  // The record points into this object's own buffers, so a copied record would still refer to this
  // object.
  ofn.filter = filter;
  ofn.filterIndex = 1;
  ofn.file = fileName;
  ofn.maxFile = kFileSize;
  ofn.flags =
      OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  // Must be reset together with the zeroed `filter`: AddBitmapFilter appends at this offset and
  // relies on the bytes after it being zero.
  filterLength = 0;
}

bool CSaveFileNameDlg::AddBitmapFilter() {
  const std::string& name = ENGINE_TEXT_932("ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ (*.bmp)");
  static constexpr char kPattern[] = "*.bmp";
  const uint32_t needed = uint32_t(name.size() + 1 + sizeof kPattern);
  // One byte stays zero after the last pair: the list's end.
  if (filterLength + needed >= kFilterSize) return false;
  std::memcpy(filter + filterLength, name.data(), name.size());
  filter[filterLength + name.size()] = '\0';
  std::memcpy(filter + filterLength + name.size() + 1, kPattern, sizeof kPattern);
  filterLength += needed;
  return true;
}

std::string CSaveFileNameDlg::ChangeExtensionForFilter(const std::string& path,
                                                       uint32_t filterIndex) {
  std::string name = common::RemoveExtension(common::GetFileName(path));
  if (filterIndex == 1) name += ".bmp";
  if (filterIndex == 2) name += ".jpg";
  return name;
}

bool CSaveFileNameDlg::Run(platform::HWND owner) {
  ofn.owner = owner;
  platform::SaveFileRequest request;
  if (ofn.title != nullptr) request.title = platform::ToUtf8(ofn.title);
  if (ofn.initialDir != nullptr && *ofn.initialDir != '\0')
    request.initialFolder = platform::ResolveHostPath(ofn.initialDir);
  if (ofn.file != nullptr) {
    const std::string proposed(ofn.file, ::strnlen(ofn.file, ofn.maxFile));
    // A bare file name is only converted to UTF-8; one with a folder part is an engine path and
    // has to be mapped to the host's.
    if (common::GetFileName(proposed) == proposed) {
      request.proposedName = platform::ToUtf8(proposed);
    } else {
      request.proposedName = platform::ResolveHostPath(proposed);
    }
  }
  if (ofn.filter != nullptr) {
    // A caller's own list has no known size, so its closing empty string is what stops the parse.
    const uint32_t length = ofn.filter == filter ? kFilterSize : uint32_t(-1) / 2;
    request.filters = ParseFilters(ofn.filter, length);
  }
  if (ofn.defExt != nullptr) request.defaultExtension = ofn.defExt;

  const auto chosen = platform::ChooseSaveFile(request);
  if (!chosen) return false;
  const std::string engine = platform::HostToEnginePath(chosen->path);
  // The terminator counts too: with `maxFile` 260 the longest path accepted is 259 bytes. The
  // record's buffer and filter index are written only after this check, so a cancelled or failed
  // run keeps the proposed name.
  if (ofn.file == nullptr || engine.empty() || engine.size() + 1 > ofn.maxFile) return false;
  std::memcpy(ofn.file, engine.c_str(), engine.size() + 1);
  ofn.filterIndex = chosen->filterIndex;
  return true;
}

}  // namespace win32only
