// The log list. Saving builds the whole file in memory and hands it to the file layer, which
// writes a temporary file and renames it: a failed write leaves no cut file and never reports
// success.
#include "debugger/logviewer/log_list.h"

#include <cstring>

#include "foundation/filesystem.h"
#include "foundation/strings.h"

namespace lobrin {

namespace {

// True when one of the 8 bytes of `word` is a line feed or has its top bit set (a possible lead
// byte): only then does the word need a byte-by-byte look.
bool MayHoldLineFeedOrLeadByte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t feeds = word ^ (kOnes * '\n');
  return ((word | ((feeds - kOnes) & ~feeds)) & kHighs) != 0;
}

}  // namespace

CLogList::CLogList() : starts_{0} {}

void CLogList::RaiseWidest() {
  const size_t length = text_.size() - starts_.back();
  if (length > size_t(widest_)) {
    widest_ = length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length);
  }
}

// Runs of bytes between line feeds go onto the last line in one append each; a lead byte skips
// its second byte, so that byte is never looked at as a line feed.
void CLogList::AddText(std::string_view text) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t start = 0;
  size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (!MayHoldLineFeedOrLeadByte(word)) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (common::IsLeadByte(c) && i + 1 < size) {
      i += 2;
      continue;
    }
    if (c == '\n') {
      text_.append(data + start, i - start);
      RaiseWidest();
      starts_.push_back(text_.size());
      start = ++i;
      continue;
    }
    ++i;
  }
  text_.append(data + start, size - start);
  RaiseWidest();
}

void CLogList::Clear() {
  // The block of a long log is given back, not kept for the next.
  std::string().swap(text_);
  std::vector<size_t>{0}.swap(starts_);
  widest_ = 0;
}

std::string_view CLogList::GetLine(int32_t index) const {
  if (index < 0 || size_t(index) >= starts_.size()) return std::string_view();
  const size_t start = starts_[size_t(index)];
  const size_t end = size_t(index) + 1 < starts_.size() ? starts_[size_t(index) + 1] : text_.size();
  return std::string_view(text_).substr(start, end - start);
}

std::string CLogList::TextFileBytes() const {
  std::string bytes;
  bytes.reserve(text_.size() + 2 * starts_.size());
  for (int32_t i = 0; i < GetNumofLine(); ++i) {
    bytes += GetLine(i);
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
