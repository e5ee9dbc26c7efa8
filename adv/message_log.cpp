// The message log and its TDL image.
//
// TDL image, little-endian bytes four to an int element, element 0 first:
//   "TDL" NUL | version i32 = 1 | entry count i32 (the empty last entry included) |
//   entries: line count u32, lines as bytes + NUL, attachment count u32, attachments likewise |
//   recording u8 (1 on) | last message id i32 | zero bytes up to a multiple of 4.
//
// Departures from the plain reading of the format, on purpose:
// - A load is parsed into a log of its own and swapped in only when the whole image reads, so a
//   damaged save never costs the log in memory.
// - A negative entry count fails, and so does any count larger than the bytes left could hold
//   (an entry takes at least 8 bytes, a line or attachment at least 1); nothing is reserved by
//   a count from the image.
#include "adv/message_log.h"

#include "adv/brusk_adv_engine_array.h"
#include "vm/vm_interfaces.h"

namespace brusk {

namespace {

constexpr int32_t kLogVersion = 1;
constexpr size_t kMinimumEntryBytes = 8;

// A count of texts, each at least one byte, that the rest of the image can hold.
bool ReadTexts(CArrayImageReader& reader, std::vector<std::string>& texts) {
  int32_t raw = 0;
  if (!reader.ReadInt32LE(raw)) return false;
  const uint32_t count = uint32_t(raw);
  if (count > reader.RemainingBytes()) return false;
  std::vector<std::string> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!reader.ReadCString(text)) return false;
    read.push_back(std::move(text));
  }
  texts = std::move(read);
  return true;
}

void WriteTexts(CByteImage& image, const std::vector<std::string>& texts) {
  image.I32(int32_t(uint32_t(texts.size())));
  for (const std::string& text : texts) image.CString(text);
}

}  // namespace

int32_t CADVLog::LineCount() const {
  if (lines.empty()) return 0;
  const size_t count = lines.back().empty() ? lines.size() - 1 : lines.size();
  return int32_t(count);
}

CADVLogList::CADVLogList() {
  entries_.emplace_back();
}

void CADVLogList::Reset() {
  entries_.clear();
  entries_.emplace_back();
  recording_ = true;
}

void CADVLogList::AddText(const std::string& text, int32_t id) {
  if (!recording_) return;
  if (lastMessageId_ != kNoId && lastMessageId_ != id) NewEntry();
  lastMessageId_ = id;
  CADVLog& last = entries_.back();
  // An entry loaded without lines gets the line the text goes into.
  if (last.lines.empty()) last.lines.emplace_back();
  last.lines.back() += text;
}

void CADVLogList::AddLine() {
  if (!recording_) return;
  entries_.back().lines.emplace_back();
}

void CADVLogList::NewEntry() {
  if (!recording_) return;
  const CADVLog& last = entries_.back();
  size_t length = 0;
  for (int32_t i = 0; i < last.LineCount(); ++i) length += last.lines[size_t(i)].size();
  if (length == 0) return;
  entries_.emplace_back();
  while (entries_.size() > size_t(kMaximumEntries)) entries_.pop_front();
}

void CADVLogList::AddAttachment(const std::string& text) {
  if (!recording_) return;
  entries_.back().attachments.push_back(text);
}

int32_t CADVLogList::EntryCount() const {
  size_t count = entries_.size();
  if (count > 0 && entries_.back().LineCount() == 0) --count;
  return int32_t(count);
}

const CADVLog* CADVLogList::Entry(int32_t entry) const {
  if (entry < 0 || size_t(entry) >= entries_.size()) return nullptr;
  return &entries_[size_t(entry)];
}

int32_t CADVLogList::LineCount(int32_t entry) const {
  const CADVLog* log = Entry(entry);
  return log != nullptr ? log->LineCount() : 0;
}

std::string CADVLogList::Line(int32_t entry, int32_t line) const {
  const CADVLog* log = Entry(entry);
  if (log == nullptr || line < 0 || size_t(line) >= log->lines.size()) return {};
  return log->lines[size_t(line)];
}

int32_t CADVLogList::AttachmentCount(int32_t entry) const {
  const CADVLog* log = Entry(entry);
  return log != nullptr ? int32_t(log->attachments.size()) : 0;
}

std::string CADVLogList::Attachment(int32_t entry, int32_t index) const {
  const CADVLog* log = Entry(entry);
  if (log == nullptr || index < 0 || size_t(index) >= log->attachments.size()) return {};
  return log->attachments[size_t(index)];
}

bool CADVLogList::Save(IVMArray* array) const {
  CByteImage image;
  image.CString("TDL");
  image.I32(kLogVersion);
  image.I32(int32_t(entries_.size()));
  for (const CADVLog& entry : entries_) {
    WriteTexts(image, entry.lines);
    WriteTexts(image, entry.attachments);
  }
  image.U8(recording_ ? 1 : 0);
  image.I32(lastMessageId_);
  image.Pad();
  return WriteBytesToArray(array, image.Bytes());
}

bool CADVLogList::Load(IVMArray* array) {
  if (!IsIntList(array) || array->GetNumof() == 0) return false;
  CArrayImageReader reader(array);
  std::string magic;
  int32_t version = 0;
  int32_t count = 0;
  if (!reader.ReadCString(magic) || magic != "TDL") return false;
  if (!reader.ReadInt32LE(version) || version != kLogVersion) return false;
  if (!reader.ReadInt32LE(count) || count < 0) return false;
  if (size_t(count) > reader.RemainingBytes() / kMinimumEntryBytes) return false;

  std::deque<CADVLog> entries;
  if (count == 0) entries.emplace_back();
  for (int32_t i = 0; i < count; ++i) {
    CADVLog entry;
    if (!ReadTexts(reader, entry.lines) || !ReadTexts(reader, entry.attachments)) return false;
    entries.push_back(std::move(entry));
  }
  uint8_t recording = 0;
  int32_t lastId = 0;
  if (!reader.ReadByte(recording) || !reader.ReadInt32LE(lastId)) return false;

  entries_ = std::move(entries);
  recording_ = recording == 1;
  lastMessageId_ = lastId;
  return true;
}

}  // namespace brusk
