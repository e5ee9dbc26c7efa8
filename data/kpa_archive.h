// One archive set: the merged tables of contents of every KPA archive added to it, the lookup of
// entries by name and the reading of an entry's bytes from its archive file.
//
// A KPA file (all integers little-endian u32):
//   0   8  not examined
//   8   8  "VareArch"
//   16  4  version, 2
//   20  4  rebuilt flag (1 = rebuilt)
//   24  4  data base: every entry offset is relative to it
//   28  4  not examined
//   32  4  info size S = 16 + packed table length
//   36  4  unpacked table size U
//   40  4  entry count N (signed; below 1 = none)
//   44  S-16  the table as one zlib stream
// Each table entry: name length L, name field length P, P bytes of name field (the first L bytes
// are the name), two stored words, entry offset, entry size. The entries' bytes lie unchanged at
// data base + offset.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/common.h"
#include "foundation/interface.h"

class IKPAFile : public IInterface {
 public:
  // A new block holding the entry's bytes, owned by the caller; null when the entry is missing or
  // cannot be read.
  virtual IMemory* LoadEntry(const char* name) = 0;
  virtual bool ExistEntry(const char* name) = 0;
  virtual int32_t GetEntryCount() = 0;
  // The lookup key of the entry at `index`; the empty text when out of range.
  virtual const char* GetEntryName(int32_t index) = 0;
  // Each empties the found list and fills it with the keys that match; returns its size.
  virtual int32_t FindEntries(const char* filter) = 0;
  virtual int32_t FindEntriesByPrefix(const char* filter) = 0;
  virtual int32_t FindEntriesBySuffix(const char* filter) = 0;
  virtual int32_t GetFoundCount() = 0;
  virtual const char* GetFoundName(int32_t index) = 0;
};

namespace kpafactory {

// Where one entry's bytes lie. The offset is the 64-bit sum of data base and entry offset, so a
// table cannot make it wrap onto other bytes of the file.
struct KPAEntryInfo {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t word1 = 0;  // the two stored words: kept, never interpreted
  uint32_t word2 = 0;
  std::shared_ptr<const std::string> archivePath;
  std::string rawName;
};

// The lookup key of a name: the extension cut at the last '.' after the last '\', ASCII letters
// lowered, '/' turned into '\'. Double-byte characters pass through whole.
std::string NormalizeEntryName(std::string_view name);

// The entry's bytes as a new block (one reference), read from its archive file; null when the
// file cannot be opened, is shorter than offset + size, or the block cannot be filled.
IMemory* ReadEntryData(const KPAEntryInfo& entry);

// Message numbers of ReportArchiveError.
enum class ArchiveError { kOpen = 1, kHeader = 2, kFileInfo = 3 };
// The message with the archive path in it, as one line to the debug output. Nothing is shown.
void ReportArchiveError(ArchiveError message, const std::string& path);

// The engine path an archive name stands for: base folder, '\', the name without its extension,
// ".kpa". Empty when the name does not stay inside the base folder (an absolute path, a drive or
// a ".." component).
std::string ArchivePathOf(const std::string& name);

class CKPAFile : public common::RefCounted<IKPAFile> {
 public:
  CKPAFile() = default;
  CKPAFile(const CKPAFile&) = delete;
  CKPAFile& operator=(const CKPAFile&) = delete;

  // Adds the archive the name stands for (see ArchivePathOf). A name already added, compared
  // byte for byte, is not read again.
  bool AddArchive(const std::string& name);
  // Reads the archive at the engine path and appends its entries to the index. On a failure the
  // matching message is reported; entries read before a bad table entry stay.
  bool Open(const std::string& path);

  bool IsRebuilt() const { return rebuilt_; }
  const std::vector<std::string>& GetArchiveNames() const { return archives_; }
  // The entry record of the first index entry with the name's key, or null.
  const KPAEntryInfo* FindEntry(std::string_view name) const;

  IMemory* LoadEntry(const char* name) override;
  bool ExistEntry(const char* name) override;
  int32_t GetEntryCount() override { return int32_t(index_.size()); }
  const char* GetEntryName(int32_t index) override;
  int32_t FindEntries(const char* filter) override;
  int32_t FindEntriesByPrefix(const char* filter) override;
  int32_t FindEntriesBySuffix(const char* filter) override;
  int32_t GetFoundCount() override { return int32_t(found_.size()); }
  const char* GetFoundName(int32_t index) override;

 private:
  struct IndexEntry {
    std::string key;
    KPAEntryInfo info;
  };
  enum class Match { kContains, kPrefix, kSuffix };

  int32_t Find(const char* filter, Match match);
  void Append(std::string key, KPAEntryInfo info);

  bool rebuilt_ = true;
  // A deque keeps every key in place as the index grows, so the lookup table can point at them.
  std::deque<IndexEntry> index_;
  // Key to the first index entry that has it: the archive added first wins, and within one
  // archive the first entry.
  std::unordered_map<std::string_view, uint32_t> firstByKey_;
  std::vector<std::string> archives_;
  std::vector<std::string> found_;
};

}  // namespace kpafactory
