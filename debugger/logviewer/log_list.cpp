// The log list. Saving builds the whole file in memory and hands it to the file layer, which
// writes a temporary file and renames it: a failed write leaves no cut file and never reports
// success.
#include "debugger/logviewer/log_list.h"

#include "foundation/filesystem.h"
#include "foundation/strings.h"

namespace lobrin {

CLogList::CLogList() {
  lines_.push_back(std::make_unique<CLogLine>());
}

void CLogList::AppendToLast(const std::string& pending) {
  if (pending.empty()) return;
  std::string& last = lines_.back()->text;
  last += pending;
  if (last.size() > size_t(widest_)) {
    widest_ = last.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(last.size());
  }
}

void CLogList::AddText(std::string_view text) {
  std::string pending;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (common::IsLeadByte(c) && i + 1 < text.size()) {
      pending.append(text.substr(i, 2));
      ++i;
      continue;
    }
    if (c == '\n') {
      AppendToLast(pending);
      pending.clear();
      lines_.push_back(std::make_unique<CLogLine>());
      continue;
    }
    pending.push_back(char(c));
  }
  AppendToLast(pending);
}

void CLogList::Clear() {
  lines_.clear();
  lines_.push_back(std::make_unique<CLogLine>());
  widest_ = 0;
}

const std::string& CLogList::GetLine(int32_t index) const {
  static const std::string kEmpty;
  if (index < 0 || size_t(index) >= lines_.size()) return kEmpty;
  return lines_[size_t(index)]->text;
}

std::string CLogList::TextFileBytes() const {
  size_t size = 0;
  for (const auto& line : lines_) size += line->text.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const auto& line : lines_) {
    bytes += line->text;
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
