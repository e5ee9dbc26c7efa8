// The log viewer's text: a list of lines that text is appended to, split at line feeds, with the
// widest line kept for the horizontal scroll range, and its form as a text file.
//
// Text only ever joins the last line, so the lines are kept one after another in one byte block
// with the offset at which each starts: appending is a copy onto the block's end, and a line costs
// one offset, not an allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lobrin {

class CLogList {
 public:
  // One empty line.
  CLogList();
  virtual ~CLogList() = default;
  CLogList(const CLogList&) = delete;
  CLogList& operator=(const CLogList&) = delete;

  // Appends to the last line; each line feed opens a new line. A byte from 0x81 to 0xFE takes the
  // byte after it along unexamined, so a second byte 0x0A never ends a line.
  void AddText(std::string_view text);
  // One empty line again, the widest width back to 0.
  void Clear();

  int32_t GetNumofLine() const { return int32_t(starts_.size()); }
  // The line's bytes, valid until the next change; empty for an index out of range.
  std::string_view GetLine(int32_t index) const;
  // The largest byte length a line has had since the last clearing.
  int32_t GetWidest() const { return widest_; }

  // Every line's bytes followed by carriage return and line feed.
  std::string TextFileBytes() const;
  // Writes TextFileBytes() to `path` (an engine path) whole or not at all; false when it could not
  // be written.
  bool SaveAsText(const std::string& path) const;

 private:
  void RaiseWidest();

  std::string text_;            // the lines' bytes, one after another, without line ends
  std::vector<size_t> starts_;  // where each line starts in text_
  int32_t widest_ = 0;
};

}  // namespace lobrin
