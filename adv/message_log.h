// The ADV message log (backlog): the message text of the scenes, entry by entry, as the script
// feeds it, read back by entry index and kept in the script's saves as a "TDL" image in an int
// array.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class IVMArray;

namespace brusk {

// One entry: its lines and the strings the script attached to it. A new entry has one empty
// line and no attachments.
class CADVLog {
 public:
  CADVLog() : lines(1) {}
  virtual ~CADVLog() = default;

  // The lines without the last one when that one is empty; an entry loaded without lines has 0.
  int32_t LineCount() const;

  std::vector<std::string> lines;
  std::vector<std::string> attachments;
};

// The log. It always holds at least one entry: the one the next text goes into.
class CADVLogList {
 public:
  static constexpr int32_t kMaximumEntries = 1000;
  static constexpr int32_t kNoId = -99;

  CADVLogList();
  virtual ~CADVLogList() = default;

  // One new entry and recording on; the last message id stays.
  void Reset();
  // Appends `text` to the last line of the last entry; a new message id starts a new entry
  // first unless the last one has no text yet.
  void AddText(const std::string& text, int32_t id);
  void AddLine();
  // A new entry after the last one when the last one has text; the oldest entries go beyond
  // the maximum.
  void NewEntry();
  void AddAttachment(const std::string& text);

  void SetRecording(bool on) { recording_ = on; }
  bool IsRecording() const { return recording_; }
  int32_t LastMessageId() const { return lastMessageId_; }

  // Entries as the script sees them: the last one not counted while it has no line.
  int32_t EntryCount() const;
  // Entries held, the last one included.
  size_t HeldEntryCount() const { return entries_.size(); }
  // The readers by index answer 0 or an empty text for any index outside what is held.
  int32_t LineCount(int32_t entry) const;
  std::string Line(int32_t entry, int32_t line) const;
  int32_t AttachmentCount(int32_t entry) const;
  std::string Attachment(int32_t entry, int32_t index) const;
  const CADVLog* Entry(int32_t entry) const;

  // The TDL image into the array (re-allocated); false when the array refuses.
  bool Save(IVMArray* array) const;
  // Replaces the log from a TDL image. The whole image is read and checked before anything
  // changes: on failure the log is exactly as it was.
  bool Load(IVMArray* array);

 private:
  std::deque<CADVLog> entries_;
  bool recording_ = true;
  int32_t lastMessageId_ = kNoId;
};

}  // namespace brusk
