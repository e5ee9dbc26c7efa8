// The log list. Saving builds the whole file in memory and hands it to the file layer, which
// writes a temporary file and renames it: a failed write leaves no cut file and never reports
// success.
#include "debugger/logviewer/log_list.h"

#include "foundation/filesystem.h"
#include "foundation/strings.h"

namespace lobrin {

CLogList::CLogList() {
  lines_.emplace_back();
}

void CLogList::RaiseWidest(const std::string& line) {
  if (line.size() > size_t(widest_)) {
    widest_ = line.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(line.size());
  }
}

// Runs of bytes between line feeds go onto the last line in one append each; a lead byte skips
// its second byte, so that byte is never looked at as a line feed.
void CLogList::AddText(std::string_view text) {
  std::string* last = &lines_.back().text;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (common::IsLeadByte(c) && i + 1 < text.size()) {
      i += 2;
      continue;
    }
    if (c == '\n') {
      last->append(text.data() + start, i - start);
      RaiseWidest(*last);
      lines_.emplace_back();
      last = &lines_.back().text;
      start = ++i;
      continue;
    }
    ++i;
  }
  last->append(text.data() + start, text.size() - start);
  RaiseWidest(*last);
}

void CLogList::Clear() {
  lines_.clear();
  lines_.emplace_back();
  widest_ = 0;
}

const std::string& CLogList::GetLine(int32_t index) const {
  static const std::string kEmpty;
  if (index < 0 || size_t(index) >= lines_.size()) return kEmpty;
  return lines_[size_t(index)].text;
}

std::string CLogList::TextFileBytes() const {
  size_t size = 0;
  for (const auto& line : lines_) size += line.text.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const auto& line : lines_) {
    bytes += line.text;
    bytes += "\r\n";
  }
  return bytes;
}

bool CLogList::SaveAsText(const std::string& path) const {
  if (path.empty()) return false;
  const std::string bytes = TextFileBytes();
  if (bytes.size() > size_t(INT32_MAX)) return false;
  return filesystem::SaveFile(path, bytes.data(), int32_t(bytes.size()));
}

}  // namespace lobrin
