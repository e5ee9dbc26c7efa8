// The script file loader: reads the "QV2" container, unpacks the chunk sequence, hands it to the
// chunk readers, checks the tables and builds the derived ones. Container layout:
//
//   offset 0   "QV2"
//   offset 3   one byte, not read
//   offset 4   u32, must be 0
//   offset 8   u32 unpacked size
//   offset 12  u32 packed size (at most the file size - 16)
//   offset 16  zlib stream of the chunk sequence
#include "vm/plb_file.h"

#include <cstring>
#include <vector>

#include "foundation/codec.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/format_constants.h"
#include "foundation/usernotice.h"
#include "vm/detail/plb_tables.h"

namespace brelvm {

namespace {

// The check that a file has at least this many bytes must come before any header field is read and
// before this value is subtracted from the file size.
constexpr size_t kContainerHeaderSize = 16;
// Deflate cannot expand data by more than about 1032 to 1, so a larger unpacked size is a lie that
// must not be allocated.
constexpr uint64_t kInflateSlack = 1024;

// Assembles a little-endian u32 byte by byte, so neither the alignment of `p` nor the host's byte
// order matters. The bytes 10 27 00 00 (hex) give 0x2710, that is 10000. Each byte is widened
// before its shift because a promoted signed int could overflow at the shift by 24.
uint32_t ReadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Puts back the values that stand when a file lacks the matching chunk, such as -1 for the MAIN
// function and 100 for the game version. The binder is left alone, so it survives from one load to
// the next.
void PlbTables::Reset() {
  code.Resize(0);
  codeSize = 0;
  messages.Clear();
  strings.Clear();
  fileNames.Clear();
  functions.clear();
  functionTypes.clear();
  delegateTypes.clear();
  structs.clear();
  libraries.clear();
  globals.clear();
  globalInits.clear();
  owners.clear();
  switches.clear();
  objectGroups.clear();
  functionByName.clear();
  structByName.clear();
  functionByCodeOffset.clear();
  structOwnerByName.clear();
  keyCode = 0;
  formatVersion = 0;
  mainFunction = -1;
  msgfFunction = -1;
  gameVersion = 100;
  functionCount = 0;
  globalOwnerIndex = -1;
}

// For case type 4 the case values are string numbers, which this resolves to texts. It has to run
// after the whole chunk sequence is read, since the strings may follow the switches. With string
// 12 being "yes", the case (12, 340) becomes stringCases["yes"] = 340.
bool BuildSwitchMaps(PlbTables& t) {
  for (SwitchTable& s : t.switches) {
    if (s.caseType != 4) continue;
    s.stringCases.clear();
    for (const auto& [value, offset] : s.cases) {
      const char* text = t.strings.Get(value);
      // A string number outside the table fails the load here, before the null could be turned
      // into a map key.
      if (text == nullptr) {
        usernotice::ShowError(ENGINE_TEXT("switchテーブル生成に失敗しました"));
        return false;
      }
      // If two cases have the same text, the later one wins.
      s.stringCases[text] = offset;
    }
  }
  return true;
}

// Lays the owners out so that an index can be computed: with 100 functions and 20 structs,
// function n is entry n, struct n is entry 100 + n and the global list is entry 120. The entries
// point into the table's own vectors, so functions and structs must not be added or removed
// afterwards without building this again.
void BuildOwnerTable(PlbTables& t) {
  t.owners.clear();
  t.owners.reserve(t.functions.size() + t.structs.size() + 1);
  for (const CFunction& f : t.functions) {
    OwnerEntry e;
    e.kind = OwnerEntry::kFunction;
    e.function = &f;
    t.owners.push_back(e);
  }
  for (const StructRecord& s : t.structs) {
    OwnerEntry e;
    e.kind = OwnerEntry::kStruct;
    e.structRecord = &s;
    t.owners.push_back(e);
  }
  OwnerEntry globals;
  globals.kind = OwnerEntry::kGlobals;
  globals.globals = &t.globals;
  t.owners.push_back(globals);
  t.functionCount = int32_t(t.functions.size());
  t.globalOwnerIndex = int32_t(t.functions.size() + t.structs.size());

  t.structOwnerByName.clear();
  for (size_t i = 0; i < t.owners.size(); ++i) {
    if (t.owners[i].structRecord != nullptr) {
      t.structOwnerByName[t.owners[i].structRecord->name] = int32_t(i);
    }
  }
}

// Deriving from PlbTables lets the chunk readers and table builders take the object directly,
// while the header needs only the forward declaration.
struct CPlbFile::Impl : PlbTables {};

CPlbFile::CPlbFile() : impl_(new Impl) {}

CPlbFile::~CPlbFile() {
  delete impl_;
}

// A file that cannot be loaded leaves the earlier tables as they were, because they are reset only
// in ParseImage.
bool CPlbFile::Parse(const std::string& path) {
  std::vector<uint8_t> file;
  if (!filesystem::LoadFile(path, file)) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("Ｐｌｂファイル【 %s 】\nの読み込みに失敗しました"), path));
    return false;
  }
  return ParseImage(file.data(), file.size(), path);
}

// The tables are cleared first and filled in place, so after a failure they may hold part of the
// new file and nothing of the old one. Pointers handed out by the getters do not outlast this
// call.
bool CPlbFile::ParseImage(const uint8_t* data, size_t size, const std::string& path) {
  Impl& t = *impl_;
  t.Reset();

  // The size test stands first so that the magic and the word at offset 4 are read only when they
  // are present.
  if (size < kContainerHeaderSize || std::memcmp(data, "QV2", 3) != 0 || ReadWord(data + 4) != 0) {
    usernotice::ShowError(FormatToString(
        ENGINE_TEXT("Ｐｌｂファイル【 %s "
                    "】\nの解析に失敗しました\n旧バージョンのファイルの可能性があります"),
        path));
    return false;
  }

  const uint32_t unpacked_size = ReadWord(data + 8);
  const uint32_t packed_size = ReadWord(data + 12);
  std::vector<uint8_t> unpacked;
  // The subtraction cannot wrap because the size was checked above, and the 64-bit product cannot
  // overflow. Both limits are tested before the resize, so a false header costs no allocation; a
  // packed size of 0 still permits up to 1024 unpacked bytes.
  bool unpacked_ok = packed_size <= size - kContainerHeaderSize &&
                     unpacked_size <= uint64_t(packed_size) * uint64_t(kDeflateMostInflation) + kInflateSlack;
  if (unpacked_ok) {
    unpacked.resize(unpacked_size);
    sprock::CZlibDecompressor inflater;
    unpacked_ok = inflater.Decompress(unpacked.data(), unpacked_size, data + kContainerHeaderSize,
                                      packed_size);
  }
  if (!unpacked_ok) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("Ｐｌｂファイル【 %s 】\nの展開に失敗しました"), path));
    return false;
  }

  if (!ReadChunks(t, unpacked.data(), unpacked.size(), path)) return false;
  if (!BuildSwitchMaps(t)) return false;
  if (!CheckTables(t, path)) return false;
  // The owner table is built before the binder runs, so a binder may read every table.
  BuildOwnerTable(t);
  if (t.binder && !t.binder(*this)) return false;
  return true;
}

// Takes effect at the next load, so it must be set before Parse or ParseImage.
void CPlbFile::SetLibraryBinder(std::function<bool(CPlbFile&)> binder) {
  impl_->binder = std::move(binder);
}

const uint8_t* CPlbFile::GetCode() const {
  return impl_->code.GetData();
}
// Leaves out the zero padding that the chunk reader keeps behind the code.
uint32_t CPlbFile::GetCodeSize() const {
  return impl_->codeSize;
}

int32_t CPlbFile::GetFunctionCount() const {
  return int32_t(impl_->functions.size());
}

const CFunction* CPlbFile::GetFunction(int32_t number) const {
  if (number < 0 || size_t(number) >= impl_->functions.size()) return nullptr;
  return &impl_->functions[size_t(number)];
}

// `number` is left unchanged when the name is unknown.
bool CPlbFile::FindFunction(const std::string& name, int32_t& number) const {
  const auto it = impl_->functionByName.find(name);
  if (it == impl_->functionByName.end()) return false;
  number = it->second;
  return true;
}

int32_t CPlbFile::FindFunctionIndex(const std::string& name) const {
  int32_t number = -1;
  return FindFunction(name, number) ? number : -1;
}

// Finds the function with the greatest start offset not above `offset`. With functions starting at
// 0, 100 and 250, offset 180 stops at 250 and steps back to 100, while 250 itself gives the one at
// 250. There is no upper limit: an offset beyond the code still gives the last function.
const CFunction* CPlbFile::FindFunctionByCodeOffset(uint32_t offset) const {
  const auto& map = impl_->functionByCodeOffset;
  auto it = map.upper_bound(offset);  // first entry above the offset
  if (it == map.begin()) return nullptr;
  --it;
  return GetFunction(it->second);
}

int32_t CPlbFile::GetFunctionTypeCount() const {
  return int32_t(impl_->functionTypes.size());
}

// These records have code offset 0 and are not entered in the name or offset maps, so they can be
// reached only by number.
const CFunction* CPlbFile::GetFunctionType(int32_t number) const {
  if (number < 0 || size_t(number) >= impl_->functionTypes.size()) return nullptr;
  return &impl_->functionTypes[size_t(number)];
}

int32_t CPlbFile::GetDelegateTypeCount() const {
  return int32_t(impl_->delegateTypes.size());
}

const CFunction* CPlbFile::GetDelegateType(int32_t number) const {
  if (number < 0 || size_t(number) >= impl_->delegateTypes.size()) return nullptr;
  return &impl_->delegateTypes[size_t(number)];
}

int32_t CPlbFile::GetStructCount() const {
  return int32_t(impl_->structs.size());
}

const StructRecord* CPlbFile::GetStruct(int32_t number) const {
  if (number < 0 || size_t(number) >= impl_->structs.size()) return nullptr;
  return &impl_->structs[size_t(number)];
}

int32_t CPlbFile::FindStructIndex(const std::string& name) const {
  const auto it = impl_->structByName.find(name);
  return it == impl_->structByName.end() ? -1 : it->second;
}

const std::vector<VariableRecord>& CPlbFile::GetGlobals() const {
  return impl_->globals;
}

const std::vector<GlobalInitValue>& CPlbFile::GetGlobalInitValues() const {
  return impl_->globalInits;
}

int32_t CPlbFile::GetLibraryCount() const {
  return int32_t(impl_->libraries.size());
}

// The record is writable, which lets a binder fill it in during the load.
LibraryRecord* CPlbFile::GetLibrary(int32_t number) {
  if (number < 0 || size_t(number) >= impl_->libraries.size()) return nullptr;
  return &impl_->libraries[size_t(number)];
}

const LibraryFunctionRecord* CPlbFile::GetLibraryFunction(int32_t library, int32_t function) const {
  if (library < 0 || size_t(library) >= impl_->libraries.size()) return nullptr;
  const auto& functions = impl_->libraries[size_t(library)].functions;
  if (function < 0 || size_t(function) >= functions.size()) return nullptr;
  return &functions[size_t(function)];
}

int32_t CPlbFile::GetSwitchCount() const {
  return int32_t(impl_->switches.size());
}

const SwitchTable* CPlbFile::GetSwitch(int32_t number) const {
  if (number < 0 || size_t(number) >= impl_->switches.size()) return nullptr;
  return &impl_->switches[size_t(number)];
}

int32_t CPlbFile::GetStringCount() const {
  return impl_->strings.GetCount();
}
const char* CPlbFile::GetString(int32_t number) const {
  return impl_->strings.Get(number);
}

int32_t CPlbFile::GetFileNameCount() const {
  return impl_->fileNames.GetCount();
}

// `out` is emptied for a bad number; the result tells that apart from an empty name.
bool CPlbFile::GetFileName(int32_t number, std::string& out) const {
  const char* text = impl_->fileNames.Get(number);
  out = text != nullptr ? text : "";
  return text != nullptr;
}

int32_t CPlbFile::GetMessageCount() const {
  return impl_->messages.GetCount();
}

bool CPlbFile::GetMessage(int32_t number, std::string& out) const {
  return impl_->messages.Get(number, out);
}

const CMessageTextList& CPlbFile::GetMessageTexts() const {
  return impl_->messages;
}

const std::vector<std::string>& CPlbFile::GetObjectGroups() const {
  return impl_->objectGroups;
}

// The first match wins here, unlike the name maps, where the last one does. An empty name is never
// found, even if the list contains one.
int32_t CPlbFile::FindObjectGroup(const std::string& name) const {
  if (name.empty()) return -1;
  const auto& groups = impl_->objectGroups;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] == name) return int32_t(i);
  }
  return -1;
}

const OwnerEntry* CPlbFile::GetOwnerEntry(int32_t index) const {
  if (index < 0 || size_t(index) >= impl_->owners.size()) return nullptr;
  return &impl_->owners[size_t(index)];
}

int32_t CPlbFile::GetOwnerEntryCount() const {
  return int32_t(impl_->owners.size());
}
int32_t CPlbFile::GetGlobalOwnerIndex() const {
  return impl_->globalOwnerIndex;
}

// The result is an index into the owner table, not a struct number: with 100 functions, struct 3
// gives 103.
int32_t CPlbFile::FindStructOwnerIndex(const std::string& name) const {
  const auto it = impl_->structOwnerByName.find(name);
  return it == impl_->structOwnerByName.end() ? -1 : it->second;
}

int32_t CPlbFile::GetMainFunction() const {
  return impl_->mainFunction;
}
int32_t CPlbFile::GetMsgfFunction() const {
  return impl_->msgfFunction;
}
uint32_t CPlbFile::GetGameVersion() const {
  return impl_->gameVersion;
}
// After a successful load this is 7, or 0 if the file had no VERS chunk, since the reader rejects
// other versions.
uint32_t CPlbFile::GetFormatVersion() const {
  return impl_->formatVersion;
}
uint32_t CPlbFile::GetKeyCode() const {
  return impl_->keyCode;
}

}  // namespace brelvm
