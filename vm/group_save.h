// Group saves: the values of one group of the script's globals written to a file, and put back
// into the running script's globals by name and type.
//
// Entry points for the system calls (system.GroupSave / system.GroupLoad):
//
//   uint32_t count = 0;
//   bool ok = brelvm::GroupSave(vm, key, path, group, count);  // count: values written
//   bool ok = brelvm::GroupLoad(vm, key, path, group, count);  // count: values read
//
// `path` is the full engine path of the file (save folder + file name), `key` the text that a
// load must find at the start of the file, `group` the name of an object group of the script.
// Both return false on failure; the only notices they show themselves are the key, version and
// array-page notices listed in CGlobalLoader below, every other failure is a plain false for the
// caller to report. A load of a file saved for another group name is true with count 0. The
// overloads taking the script file and the page manager do the same without a VM object.
//
// A save never destroys an older file: the bytes are complete in memory before they are written,
// and the write goes through the compressed container's atomic save (temporary file, fsync,
// rename). A load reads and checks the whole file, and checks every restore it is going to do
// against the running globals, before it changes anything: a file that fails anywhere leaves
// every global as it was.
//
// File layout (the bytes inside the "GD" container; integers u32 little-endian, texts
// zero-terminated, offsets are byte positions from the start of these bytes):
//
//   key          the key text
//   header       14 u32: format 1000, version 7, header size 56, number of the script's globals,
//                then (offset, count) of A, B, C, D and E
//   group name   text
//   A  struct records   per record: struct type (index into the struct-type table, -1 for the
//                       root record), n, n u32 indices. The first (root) record lists the value
//                       records of the saved globals, the others member-value indices.
//   B  value records    per record: type, value, name text
//   C  text table       per text: the text
//   D  array records    per record: rank r; r sizes (innermost first); leaf count L; L leaves,
//                       each: count k, element type, k values
//   E  member values    u32 values
//   struct types        T; T entries, each: name text, member count m, m x (type, name text)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/memory_file.h"

namespace brelvm {

class CPellixVM;
class CPlbFile;
class CPageManager;
class CPage;

bool GroupSave(CPellixVM& vm, const std::string& key, const std::string& path,
               const std::string& group, uint32_t& count);
bool GroupLoad(CPellixVM& vm, const std::string& key, const std::string& path,
               const std::string& group, uint32_t& count);
bool GroupSave(const CPlbFile& plb, CPageManager& pages, const std::string& key,
               const std::string& path, const std::string& group, uint32_t& count);
bool GroupLoad(const CPlbFile& plb, CPageManager& pages, const std::string& key,
               const std::string& path, const std::string& group, uint32_t& count);

namespace groupsave {

constexpr uint32_t kFormat = 1000;
constexpr uint32_t kVersion = 7;
constexpr uint32_t kHeaderSize = 56;
// Stored for an empty text (a string whose page holds no characters).
constexpr uint32_t kEmptyText = 0x7FFFFFFF;
// Stored for "no page" and for references.
constexpr uint32_t kNone = 0xFFFFFFFF;
// Deepest array a file may rebuild.
constexpr int32_t kMaxArrayRank = 4;

// The script struct number of a struct page (kept as the page's owner index), -1 when the page
// is no struct page of this script.
int32_t StructNumberOf(const CPage& page, const CPlbFile& plb);

struct StructRecord {
  int32_t structType = -1;  // saver: script struct number; loader: struct-type table index
  std::vector<uint32_t> indices;
};

struct ValueRecord {
  uint32_t type = 0;
  uint32_t value = 0;
  std::string name;
};

struct ArrayLeaf {
  uint32_t elementType = 0;
  std::vector<uint32_t> values;  // the count is values.size()
};

struct ArrayRecord {
  int32_t rank = 0;
  std::vector<int32_t> sizes;  // innermost first, one per dimension (none for a rank below 1)
  std::vector<ArrayLeaf> leaves;
};

struct StructTypeMember {
  uint32_t type = 0;
  std::string name;
};

struct StructTypeEntry {
  std::string name;
  std::vector<StructTypeMember> members;
};

}  // namespace groupsave

// The tables both directions share.
class CGlobalSaveTables {
 public:
  virtual ~CGlobalSaveTables() = default;

  void ClearTables();

  std::vector<groupsave::StructRecord> structRecords;  // the first is the root record
  std::vector<groupsave::ValueRecord> valueRecords;
  std::vector<std::string> texts;
  std::vector<groupsave::ArrayRecord> arrayRecords;
  std::vector<uint32_t> memberValues;
  std::string groupName;
  uint32_t count = 0;

 protected:
  CMemoryFileCompress file_{1, 1};
};

class CGlobalSaver : public CGlobalSaveTables {
 public:
  ~CGlobalSaver() override = default;

  // Writes the globals of `groupName` (all globals when `groupFlag` is false) to `path`. The
  // count is that of the values written. Nothing reaches the disk when any step fails.
  bool Save(const std::string& key, const std::string& path, uint32_t& out_count,
            const CPlbFile& plb, CPageManager& pages);

  // The file bytes (before compression) of the globals, without writing them anywhere.
  bool Build(const std::string& key, const CPlbFile& plb, CPageManager& pages, CWriteFile& out);

  // How a slot value of a variable of `type` is stored; false for a value that cannot be saved
  // (a page number that names no page of the right kind, an unknown type code).
  bool ConvertValue(int32_t type, uint32_t value, uint32_t& stored, CPageManager& pages);

  bool groupFlag = true;
  // Script struct numbers used by struct records, in the order of the struct-type table.
  std::vector<int32_t> structTypes;

 private:
  bool ConvertStruct(const CPage& page, uint32_t& stored, CPageManager& pages, int32_t depth);
  bool ConvertArray(const CPage& page, uint32_t& stored, CPageManager& pages, int32_t depth);
  bool ConvertValueAt(int32_t type, uint32_t value, uint32_t& stored, CPageManager& pages,
                      int32_t depth);
  bool WriteBytes(const std::string& key, const CPlbFile& plb, CWriteFile& out);

  const CPlbFile* plb_ = nullptr;
};

// Notices of a load (exact texts): "セーブファイル【 %s 】の読み込みに失敗しました\nキーが違います"
// (key differs, with the path), "このセーブデータのバージョン【 %d 】は未対応です" (version not 7),
// "WriteArray error" (an array value names no array record), "CGlobalLoader::WriteArray()\n
// ページエラー" (the global's array page is missing). Every other failure is a plain false.
class CGlobalLoader : public CGlobalSaveTables {
 public:
  ~CGlobalLoader() override = default;

  // Puts the saved values back into the globals they match by name and type; `out_count` is the
  // count of globals restored. Checked completely first: a failure changes no global.
  bool Load(const std::string& key, const std::string& path, uint32_t& out_count,
            const CPlbFile& plb, CPageManager& pages);
  // The same from file bytes already unpacked (what Load does after reading the container);
  // `path` is only named in the key notice.
  bool LoadBytes(const std::string& key, const std::string& path, const uint8_t* data,
                 uint32_t size, uint32_t& out_count, const CPlbFile& plb, CPageManager& pages);

  // Reads the container at `path` and parses its bytes into the tables.
  bool ParseFile(const std::string& key, const std::string& path);
  bool ParseBytes(const std::string& key, const std::string& path, const uint8_t* data,
                  uint32_t size);

  // Restores one slot (in place) from its stored value of the parsed tables; `slot` is the
  // variable's current value. Checked first: a refused value changes nothing.
  bool RestoreValue(int32_t type, uint32_t& slot, uint32_t stored, const CPlbFile& plb,
                    CPageManager& pages);

  std::string fileGroupName;
  std::vector<groupsave::StructTypeEntry> structTypes;

 private:
  struct Restorer;
  bool Apply(const CPlbFile& plb, CPageManager& pages);

  uint32_t fileSize_ = 0;
};

}  // namespace brelvm
