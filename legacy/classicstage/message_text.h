// The message text: the line buffer that collects the host's text between MessageNewLine and the
// next output, and how the message exports reach the text sprites they write into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "legacy/classicstage/text_writer.h"

namespace classicstage {

class CMessageBuffer {
 public:
  // Appended to the last line, or the first line when there is none.
  void Append(const std::string& text);
  void AddEmptyLine() { lines_.emplace_back(); }
  void ClearLines() { lines_.clear(); }
  bool IsEmpty() const { return lines_.empty(); }
  int32_t Count() const { return int32_t(lines_.size()); }
  const std::string& Line(int32_t i) const { return lines_[size_t(i)]; }

 private:
  std::vector<std::string> lines_;
};

CMessageBuffer& GetMessageBuffer();

// A sprite as the message exports use it, one reference held: the text sprites (type 100) write
// text, break lines and clear; the others only answer that they are not text sprites.
class IMessageSprite {
 public:
  virtual bool IsTextSprite() = 0;
  virtual void WriteText(const std::string& line, int32_t size, int32_t red, int32_t green,
                         int32_t blue, int32_t face, int32_t wait, int32_t centre) = 0;
  virtual void WriteRubyText(const std::string& line, const RubyTextParams& params) = 0;
  virtual void NewLine(int32_t gap) = 0;
  virtual void RaiseLineHeight(int32_t height) = 0;
  virtual void ClearText() = 0;
  virtual void Release() = 0;

 protected:
  ~IMessageSprite() = default;
};

// The sprite manager registers how a sprite number becomes a message sprite: a new reference, or
// null for a missing sprite (which the manager has reported). Until then every sprite is missing.
using MessageSpriteQuery = IMessageSprite* (*)(int32_t sprite);
void SetMessageSpriteQuery(MessageSpriteQuery query);

}  // namespace classicstage
