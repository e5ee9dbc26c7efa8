// The log viewer's text: a list of lines that text is appended to, split at line feeds, with the
// widest line kept for the horizontal scroll range, and its form as a text file.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace lobrin {

class CLogLine {
 public:
  explicit CLogLine(std::string text = {}) : text(std::move(text)) {}
  virtual ~CLogLine() = default;

  std::string text;  // the line's bytes, without the line end
};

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

  int32_t GetNumofLine() const { return int32_t(lines_.size()); }
  // The line's text; empty for an index out of range.
  const std::string& GetLine(int32_t index) const;
  // The largest byte length a line has had since the last clearing.
  int32_t GetWidest() const { return widest_; }

  // Every line's bytes followed by carriage return and line feed.
  std::string TextFileBytes() const;
  // Writes TextFileBytes() to `path` (an engine path) whole or not at all; false when it could not
  // be written.
  bool SaveAsText(const std::string& path) const;

 private:
  void RaiseWidest(const std::string& line);

  // A deque keeps each line in place as lines are added and allocates them in blocks, not one
  // allocation per line.
  std::deque<CLogLine> lines_;
  int32_t widest_ = 0;
};

}  // namespace lobrin
