// Reading KPA archives into an archive set, entry lookup and entry reading. The file layout is
// described in data/kpa_archive.h.
#include "data/kpa_archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/codec.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/ref.h"
#include "foundation/strings.h"

namespace kpafactory {

namespace {

constexpr uint32_t kHeaderSize = 28;
constexpr uint32_t kInfoSize = 16;
constexpr uint32_t kInfoOffset = kHeaderSize;
constexpr uint32_t kVersion = 2;
constexpr char kMagic[8] = {'V', 'a', 'r', 'e', 'A', 'r', 'c', 'h'};
// Deflate never packs better than 1032 to 1: a stated table size beyond that cannot be filled
// by the stream, so the buffer is never made larger than what the packed bytes can give.
// Fixed part of a table entry besides the name field: L, P, two stored words, offset, size.
constexpr uint32_t kEntryFixedSize = 24;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The unpacked table of contents. The buffer is sized by the stated size before inflating and
// left uninitialised: only the bytes the stream produced are ever read.
class Table {
 public:
  bool Allocate(size_t size) {
    bytes_.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    size_ = bytes_ != nullptr ? size : 0;
    return bytes_ != nullptr;
  }
  void SetSize(size_t size) { size_ = std::min(size, size_); }
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// The word at `pos` of the table, 0 when it would lie past the end.
uint32_t TableWord(const Table& table, uint64_t pos) {
  if (pos + 4 > table.size()) return 0;
  return Le32(table.data() + pos);
}

struct Header {
  bool rebuilt = false;
  uint32_t dataBase = 0;
  int32_t entryCount = 0;
  Table table;
};

// Header, info block and the inflated table. Any failed read or check fails.
bool ReadHeader(filesystem::CFile& file, Header& out) {
  uint8_t header[kHeaderSize];
  if (file.GetSize() < kHeaderSize || !file.Read(header, kHeaderSize)) return false;
  if (std::memcmp(header + 8, kMagic, sizeof kMagic) != 0) return false;
  if (Le32(header + 16) != kVersion) return false;
  out.rebuilt = Le32(header + 20) == 1;
  out.dataBase = Le32(header + 24);

  uint8_t info[kInfoSize];
  if (!file.Seek(kInfoOffset) || !file.Read(info, kInfoSize)) return false;
  const uint32_t infoSize = Le32(info + 4);
  const uint32_t unpackedSize = Le32(info + 8);
  out.entryCount = int32_t(Le32(info + 12));
  if (infoSize < kInfoSize) return false;
  const uint32_t packedSize = infoSize - kInfoSize;
  // Checked before anything is allocated: the packed table must lie inside the file.
  if (uint64_t(kInfoOffset) + kInfoSize + packedSize > file.GetSize()) return false;

  std::vector<uint8_t> packed;
  try {
    packed.resize(packedSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint64_t bound = uint64_t(packedSize) * uint64_t(kDeflateMostInflation) + 64;
  if (!out.table.Allocate(size_t(std::min<uint64_t>(unpackedSize, bound)))) return false;
  if (!file.Read(packed.data(), packedSize)) return false;

  sprock::CZlibDecompressor decompressor;
  uint32_t produced = 0;
  if (!decompressor.Decompress(out.table.data(), uint32_t(out.table.size()), packed.data(),
                               packedSize, &produced)) {
    return false;
  }
  // A stream shorter than the stated size leaves no bytes to invent: the table ends where the
  // stream does.
  out.table.SetSize(produced);
  return true;
}

// One table entry at `pos`; advances it past the entry. False when the entry does not fit.
bool ReadEntry(const Table& table, uint64_t& pos, uint32_t dataBase,
               const std::shared_ptr<const std::string>& path, KPAEntryInfo& out) {
  const uint64_t size = table.size();
  if (pos >= size) return false;
  const uint32_t nameLength = TableWord(table, pos);
  const uint32_t fieldLength = TableWord(table, pos + 4);
  const uint64_t field = pos + 8;
  if (pos + kEntryFixedSize + fieldLength > size) return false;
  // A name longer than its field would run into the words after it: such an entry is as broken
  // as one that does not fit.
  if (nameLength > fieldLength) return false;
  out.rawName.assign(reinterpret_cast<const char*>(table.data() + field), nameLength);
  const uint64_t words = field + fieldLength;
  out.word1 = Le32(table.data() + words);
  out.word2 = Le32(table.data() + words + 4);
  out.offset = uint64_t(dataBase) + Le32(table.data() + words + 8);
  out.size = Le32(table.data() + words + 12);
  out.archivePath = path;
  pos = words + 16;
  return true;
}

}  // namespace

namespace {

// NormalizeEntryName into a buffer the caller reuses, so a lookup allocates nothing.
void NormalizeInto(std::string_view name, std::string& key) {
  const size_t length = name.size();
  auto width = [&](size_t pos) {
    return common::IsLeadByte(static_cast<unsigned char>(name[pos])) && pos + 1 < length ? 2 : 1;
  };
  // The extension: the last '.' after the last '\'.
  size_t cut = length;
  for (size_t pos = 0; pos < length;) {
    const size_t w = width(pos);
    if (w == 1) {
      if (name[pos] == '\\') {
        cut = length;
      } else if (name[pos] == '.') {
        cut = pos;
      }
    }
    pos += w;
  }
  key.clear();
  for (size_t pos = 0; pos < cut;) {
    const size_t w = width(pos);
    if (w == 2) {
      key.append(name.data() + pos, 2);
    } else {
      char c = name[pos];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c == '/') c = '\\';
      key.push_back(c);
    }
    pos += w;
  }
}

}  // namespace

std::string NormalizeEntryName(std::string_view name) {
  std::string key;
  NormalizeInto(name, key);
  return key;
}

IMemory* ReadEntryData(const KPAEntryInfo& entry) {
  if (entry.archivePath == nullptr) return nullptr;
  filesystem::CFile file;
  if (!file.Open(*entry.archivePath)) return nullptr;
  // 64-bit: an offset and size that would wrap past 4 GiB never pass.
  if (entry.offset + entry.size > file.GetSize()) return nullptr;
  if (entry.size > uint32_t(INT32_MAX)) return nullptr;
  auto block = common::AdoptRef(new (std::nothrow) common::CIMemory);
  if (block == nullptr) return nullptr;
  if (!block->Alloc(int32_t(entry.size))) return nullptr;
  // An empty entry may sit exactly at the end of the file, where no seek is possible.
  if (entry.size > 0 &&
      (!file.Seek(uint32_t(entry.offset)) || !file.Read(block->GetData(), entry.size))) {
    return nullptr;
  }
  return block.Detach();
}

void ReportArchiveError(ArchiveError message, const std::string& path) {
  const std::string* format = nullptr;
  switch (message) {
    case ArchiveError::kOpen:
      format = &ENGINE_TEXT("KPAファイルのオープンに失敗しました。【%s】");
      break;
    case ArchiveError::kHeader:
      format = &ENGINE_TEXT("KPAファイルのヘッダ解析に失敗しました。【%s】");
      break;
    case ArchiveError::kFileInfo:
      format = &ENGINE_TEXT("KPAファイルのファイルインフォ解析に失敗しました。【%s】");
      break;
  }
  if (format == nullptr) return;
  DebugOutputLine(FormatToString(*format, path));
}

std::string ArchivePathOf(const std::string& name) {
  // A name from a script must stay inside the base folder: no root, no drive, no "..".
  if (!common::IsNameInsideFolder(name)) return {};
  filesystem::CFilePath path;
  path.SetBaseFolder();
  path.AddSeparator();
  path.Append(common::RemoveExtension(name) + ".kpa");
  return path.GetPath();
}

bool CKPAFile::AddArchive(const std::string& name) {
  if (std::find(archives_.begin(), archives_.end(), name) != archives_.end()) return true;
  const std::string path = ArchivePathOf(name);
  if (path.empty()) {
    ReportArchiveError(ArchiveError::kOpen, name);
    return false;
  }
  if (!Open(path)) return false;
  archives_.push_back(name);
  return true;
}

bool CKPAFile::Open(const std::string& path) {
  filesystem::CFile file;
  if (!file.Open(path)) {
    ReportArchiveError(ArchiveError::kOpen, path);
    return false;
  }
  Header header;
  if (!ReadHeader(file, header)) {
    ReportArchiveError(ArchiveError::kHeader, path);
    return false;
  }
  file.Close();
  // The flag of a set is that of the archive added to it last.
  rebuilt_ = header.rebuilt;
  const auto shared = std::make_shared<const std::string>(path);
  uint64_t pos = 0;
  for (int32_t i = 0; i < header.entryCount; ++i) {
    KPAEntryInfo info;
    if (!ReadEntry(header.table, pos, header.dataBase, shared, info)) {
      ReportArchiveError(ArchiveError::kFileInfo, path);
      return false;
    }
    std::string key = NormalizeEntryName(info.rawName);
    Append(std::move(key), std::move(info));
  }
  return true;
}

void CKPAFile::Append(std::string key, KPAEntryInfo info) {
  index_.push_back(IndexEntry{std::move(key), std::move(info)});
  // emplace keeps an earlier entry of the same key: the first one wins.
  firstByKey_.emplace(std::string_view(index_.back().key), uint32_t(index_.size() - 1));
}

const KPAEntryInfo* CKPAFile::FindEntry(std::string_view name) const {
  thread_local std::string key;
  NormalizeInto(name, key);
  const auto it = firstByKey_.find(std::string_view(key));
  return it == firstByKey_.end() ? nullptr : &index_[it->second].info;
}

IMemory* CKPAFile::LoadEntry(const char* name) {
  const KPAEntryInfo* entry = FindEntry(name != nullptr ? name : "");
  return entry != nullptr ? ReadEntryData(*entry) : nullptr;
}

bool CKPAFile::ExistEntry(const char* name) {
  return FindEntry(name != nullptr ? name : "") != nullptr;
}

const char* CKPAFile::GetEntryName(int32_t index) {
  if (index < 0 || size_t(index) >= index_.size()) return "";
  return index_[size_t(index)].key.c_str();
}

const char* CKPAFile::GetFoundName(int32_t index) {
  if (index < 0 || size_t(index) >= found_.size()) return "";
  return found_[size_t(index)].c_str();
}

int32_t CKPAFile::FindEntries(const char* filter) {
  return Find(filter, Match::kContains);
}

int32_t CKPAFile::FindEntriesByPrefix(const char* filter) {
  return Find(filter, Match::kPrefix);
}

int32_t CKPAFile::FindEntriesBySuffix(const char* filter) {
  return Find(filter, Match::kSuffix);
}

int32_t CKPAFile::Find(const char* filter, Match match) {
  found_.clear();
  const std::string_view text = filter != nullptr ? filter : "";
  if (text.empty()) {
    for (const IndexEntry& entry : index_) found_.push_back(entry.key);
    return GetFoundCount();
  }
  const std::string f = NormalizeEntryName(text);
  std::string n;
  for (const IndexEntry& entry : index_) {
    // The key is normalized once more: a key such as "a.b" loses another extension here.
    NormalizeInto(entry.key, n);
    if (n.size() < f.size()) continue;
    bool hit = false;
    switch (match) {
      case Match::kContains:
        hit = n.find(f) != std::string::npos;
        break;
      case Match::kPrefix:
        hit = n.compare(0, f.size(), f) == 0;
        break;
      case Match::kSuffix:
        hit = n.compare(n.size() - f.size(), f.size(), f) == 0;
        break;
    }
    if (hit) found_.push_back(entry.key);
  }
  return GetFoundCount();
}

}  // namespace kpafactory
