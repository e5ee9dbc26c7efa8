// Reader of the binary EX form (layout in ex_binary.h).
#include "data/ex_binary.h"

#include <bit>
#include <memory>

#include "foundation/codec.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/format_constants.h"
#include "foundation/ref.h"

namespace exfile {

namespace {

// Turns a binary image into definitions in the store handed to the analyser. Analyse reads the
// header for the entry count, then ReadData unscrambles and inflates the one data chunk, and
// ReadEntries walks the resulting body. ReadValue is the hub for values: tables, arrays and tree
// nodes call back into it for their contents, and the shared depth_ counter bounds that recursion.
// The readers advance one cursor, so fields must be read in layout order, even those whose content
// is dropped. A false result travels straight up and ends the load, while entries stored before it
// stay in the store.
const std::string& HeaderMessage() {
  return ENGINE_TEXT("外部定義ファイル\nヘッダの読み込みに失敗しました。");
}
const std::string& DataMessage() {
  return ENGINE_TEXT("外部定義ファイル\nデータの読み込みに失敗しました。");
}
// "外部定義ファイル\nデータの読み込みに失敗しました。【%s】" with the name.
std::string ValueMessage(const std::string& name) {
  // Plain joining puts a name of any length, or one holding a percent sign, into the message
  // unchanged.
  return DataMessage() + ENGINE_TEXT("【") + name + ENGINE_TEXT("】");
}

// Counts the nesting of values and tree nodes while it lives.
class CNestingGuard {
 public:
  // Going up in the constructor and down in the destructor keeps the count right on every early
  // return of the guarded function.
  explicit CNestingGuard(int& depth) : depth_(depth) { ++depth_; }
  ~CNestingGuard() { --depth_; }
  // The guard's own level is already counted, so depth 128 passes and 129 is refused. A top-level
  // tree uses level 1 for its value and 2 for its root node, which leaves room for 126 levels of
  // children below the root.
  bool TooDeep() const { return depth_ > CEXBinaryAnalyser::kMaxNesting; }

 private:
  int& depth_;
};

}  // namespace

// Rotating a byte does not change how many of its bits are set, so the scrambled byte itself tells
// which rotation to undo. The table is indexed by that count, 0 to 8. If the entry for 2 were 3,
// the byte 0x03 would become 0x60, which still has two bits set.
void CEXBinaryAnalyser::Unscramble(uint8_t* bytes, size_t size) {
  const auto& rotation = formatconst::Get().exBodyRotation;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    bytes[i] = std::rotr(b, rotation[size_t(std::popcount(b))] & 7);
  }
}

// Null or empty input fails without a log message. The header has to come first because it
// supplies the count that ReadData needs.
bool CEXBinaryAnalyser::Analyse(const uint8_t* data, size_t size) {
  if (!data || size == 0) return false;
  Reader in(data, size);
  int32_t count = 0;
  if (!ReadHeader(in, count)) return false;
  return ReadData(in, count);
}

// Only a header that does not fit in the image is logged; a wrong magic, a wrong version or a
// missing count fails silently.
bool CEXBinaryAnalyser::ReadHeader(Reader& in, int32_t& count) {
  uint32_t headSize = 0;
  if (in.GetRemaining() < 8 || !in.Skip(4) || !in.ReadUInt(headSize) ||
      in.GetRemaining() < headSize) {
    log_.AppendError(HeaderMessage());
    return false;
  }
  // The header gets a reader of its own, limited to its stated size, while the outer one moves
  // past all of it. With a size of 16, the 4 bytes after the count are ignored and the data chunk
  // is still found.
  Reader head(in.GetPosition(), headSize);
  in.Skip(headSize);
  std::string magic;
  uint32_t version = 0;
  if (!head.ReadFixedString(magic, 4) || magic != "EXTF") return false;
  if (!head.ReadUInt(version) || version != 1) return false;
  return head.ReadInt(count);
}

bool CEXBinaryAnalyser::ReadData(Reader& in, int32_t count) {
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  if (in.GetRemaining() < 8 || !in.Skip(4) || !in.ReadUInt(packedSize)) {
    log_.AppendError(DataMessage());
    return false;
  }
  if (!in.ReadUInt(unpackedSize)) return false;
  if (in.GetRemaining() < packedSize) {
    log_.AppendError(DataMessage());
    return false;
  }
  // The input is const and unscrambling works in place, so the packed bytes are copied first.
  std::vector<uint8_t> packed(in.GetPosition(), in.GetPosition() + packedSize);
  in.Skip(packedSize);

  // The body must inflate to exactly its stated size; a size no stream of this length could
  // produce is refused before anything is allocated for it.
  if (unpackedSize > kMaxUnpackedSize ||
      uint64_t(unpackedSize) > uint64_t(packedSize) * uint64_t(kDeflateMostInflation) + 64) {
    log_.AppendError(DataMessage());
    return false;
  }
  // Must come before inflating, since the zlib stream is readable only after the rotation is
  // undone.
  Unscramble(packed.data(), packed.size());
  std::vector<uint8_t> body(unpackedSize);
  // One zlib decompressor per data chunk, released when the chunk is done.
  const auto zlib = common::AdoptRef(sprock::CreateDecompressor());
  if (!zlib || !zlib->Decompress(body.data(), unpackedSize, packed.data(), packedSize)) {
    log_.AppendError(DataMessage());
    return false;
  }
  // Checked only after inflating, so a file that declares no entries still needs a valid data
  // chunk.
  if (count < 1) return true;
  Reader entries(body.data(), body.size());
  return ReadEntries(entries, count);
}

// The stated entry size does not move the cursor; the value's own lengths do. The size only has to
// be non-zero and fit in what is left of the body, counted from just after the size field.
bool CEXBinaryAnalyser::ReadEntries(Reader& body, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    uint32_t entrySize = 0;
    if (body.GetRemaining() < 8) {
      log_.AppendError(DataMessage());
      return false;
    }
    // The check for 8 remaining bytes covers both reads, so their results are not tested.
    body.ReadUInt(kind);
    body.ReadUInt(entrySize);
    if (entrySize == 0) return false;
    if (body.GetRemaining() < entrySize) {
      log_.AppendError(DataMessage());
      return false;
    }
    std::string name;
    if (!ReadName(body, name)) return false;
    // A dotted name is stored as it stands but found by name lookups only as a tree path, so
    // the exact name is checked too.
    if (store_.FindDefinition(name) || store_.Contains(name)) {
      log_.AppendError(ENGINE_TEXT("定義名が重複しています"));
      return false;
    }
    // The definition is created before its value is read, so a failing value leaves a partly
    // filled definition in the store.
    if (!ReadValue(body, kind, *store_.GetOrCreate(name))) {
      log_.AppendError(ValueMessage(name));
      return false;
    }
  }
  return true;
}

// Also used for string values, which share the form of a length followed by bytes: "ab" with
// length 2 takes 6 bytes.
bool CEXBinaryAnalyser::ReadName(Reader& in, std::string& name) {
  uint32_t length = 0;
  return in.ReadUInt(length) && in.ReadFixedString(name, length);
}

// An unknown kind must fail, because the length of its value, and so the start of the next one,
// cannot be known. Nothing is logged here; the entry or tree node that asked for the value adds
// the name.
bool CEXBinaryAnalyser::ReadValue(Reader& in, uint32_t kind, CDefineData& target) {
  CNestingGuard nesting(depth_);
  if (nesting.TooDeep()) return false;
  switch (kind) {
    case kEXInt:
      return ReadInt(in, target);
    case kEXFloat:
      return ReadFloat(in, target);
    case kEXString:
      return ReadString(in, target);
    case kEXTable:
      return ReadTable(in, target);
    case kEXArray:
      return ReadArray(in, target);
    case kEXTree:
      return ReadTree(in, target);
    default:
      return false;
  }
}

// The number is read before the target is touched, so a failed read leaves its kind and value as
// they were.
bool CEXBinaryAnalyser::ReadInt(Reader& in, CDefineData& target) {
  int32_t value = 0;
  if (!in.ReadInt(value)) return false;
  target.SetKind(kEXInt);
  target.SetInt(value);
  return true;
}

bool CEXBinaryAnalyser::ReadFloat(Reader& in, CDefineData& target) {
  float value = 0.0f;
  if (!in.ReadFloat(value)) return false;
  target.SetKind(kEXFloat);
  target.SetFloat(value);
  return true;
}

bool CEXBinaryAnalyser::ReadString(Reader& in, CDefineData& target) {
  std::string value;
  if (!ReadName(in, value)) return false;
  target.SetKind(kEXString);
  target.SetString(value);
  return true;
}

bool CEXBinaryAnalyser::ReadTable(Reader& in, CDefineData& target) {
  target.SetKind(kEXTable);
  CDefineDataTable& table = target.GetTable();
  // The order matters: the key index needs the key column's kind and position as well as all the
  // rows.
  return ReadColumns(in, table) && ReadRows(in, table) && table.BuildKeyIndex(log_);
}

bool CEXBinaryAnalyser::ReadColumns(Reader& in, CDefineDataTable& table) {
  int32_t count = 0;
  if (!in.ReadInt(count)) return false;
  CFormatDataList& columns = table.GetColumns();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    uint32_t hasDefault = 0;
    uint32_t key = 0;
    std::string name;
    if (!in.ReadUInt(kind) || !ReadName(in, name) || !in.ReadUInt(hasDefault) ||
        !in.ReadUInt(key)) {
      return false;
    }
    // GetOrAddColumn would hand back the existing column and let this one overwrite it, so a
    // repeated name is refused first. A second key column is refused too, which leaves
    // BuildKeyIndex one candidate.
    if (columns.HasColumn(name)) return false;
    if (key == 1 && columns.HasKeyColumn()) return false;
    CFormatData* column = columns.GetOrAddColumn(name);
    if (hasDefault == 1 && !ReadColumnDefault(in, kind, *column)) return false;
    column->SetKind(int32_t(kind));
    column->SetHasDefault(hasDefault == 1);
    column->SetKey(key == 1);
  }
  return true;
}

// A default has no kind word of its own; the column's kind decides how its bytes are read. Only
// int, float and string columns can have one.
bool CEXBinaryAnalyser::ReadColumnDefault(Reader& in, uint32_t kind, CFormatData& column) {
  switch (kind) {
    case kEXInt:
      return ReadDefaultInt(in, column);
    case kEXFloat:
      return ReadDefaultFloat(in, column);
    case kEXString:
      return ReadDefaultString(in, column);
    default:
      return false;
  }
}

bool CEXBinaryAnalyser::ReadDefaultInt(Reader& in, CFormatData& column) {
  int32_t value = 0;
  if (!in.ReadInt(value)) return false;
  column.SetDefaultInt(value);
  return true;
}

bool CEXBinaryAnalyser::ReadDefaultFloat(Reader& in, CFormatData& column) {
  float value = 0.0f;
  if (!in.ReadFloat(value)) return false;
  column.SetDefaultFloat(value);
  return true;
}

bool CEXBinaryAnalyser::ReadDefaultString(Reader& in, CFormatData& column) {
  std::string value;
  if (!ReadName(in, value)) return false;
  column.SetDefaultString(value);
  return true;
}

bool CEXBinaryAnalyser::ReadRows(Reader& in, CDefineDataTable& table) {
  int32_t rowCount = 0;
  int32_t cellCount = 0;
  if (!in.ReadInt(rowCount) || !in.ReadInt(cellCount)) return false;
  // Rows without cells take no bytes; a count far beyond the body cannot be real data and is
  // refused rather than allocated.
  if (cellCount < 1 && rowCount > 0 && uint64_t(rowCount) > in.GetRemaining() + 65536) {
    return false;
  }
  // With one or more cells per row no separate limit is needed, as each cell takes at least the 4
  // bytes of its kind and the end of the body stops the loop.
  for (int32_t r = 0; r < rowCount; ++r) {
    CDefineDataArray* row = table.AddRow();
    for (int32_t c = 0; c < cellCount; ++c) {
      uint32_t kind = 0;
      if (!in.ReadUInt(kind)) return false;
      // Each cell carries its own kind, which is not compared with the column's.
      if (!ReadValue(in, kind, *row->AddElement())) return false;
    }
  }
  return true;
}

bool CEXBinaryAnalyser::ReadArray(Reader& in, CDefineData& target) {
  target.SetKind(kEXArray);
  int32_t count = 0;
  if (!in.ReadInt(count)) return false;
  CDefineDataArray& array = target.GetArray();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    // Covers the kind and the 4 skipped bytes together, so an int element takes 12 bytes in all.
    if (in.GetRemaining() < 8) return false;
    in.ReadUInt(kind);
    in.Skip(4);
    if (!ReadValue(in, kind, *array.AddElement())) return false;
  }
  return true;
}

bool CEXBinaryAnalyser::ReadTree(Reader& in, CDefineData& target) {
  target.SetKind(kEXTree);
  std::string rootName;  // the root takes the definition's name
  // The name is dropped but must still be read to bring the cursor to the root node.
  if (!ReadName(in, rootName)) return false;
  return ReadTreeNode(in, *target.GetTree());
}

// Reads depth first: the node's value, then each child with its whole subtree. The smallest node
// is 8 bytes, a has-value of 0 and a child count of 0.
bool CEXBinaryAnalyser::ReadTreeNode(Reader& in, CDefineDataTree& node) {
  CNestingGuard nesting(depth_);
  if (nesting.TooDeep()) return false;
  uint32_t hasValue = 0;
  if (!in.ReadUInt(hasValue)) return false;
  if (hasValue == 1) {
    uint32_t kind = 0;
    uint32_t valueSize = 0;
    std::string valueName;  // the value takes the node's name
    if (!in.ReadUInt(kind) || !in.ReadUInt(valueSize) || valueSize == 0 ||
        !ReadName(in, valueName)) {
      return false;
    }
    if (!ReadValue(in, kind, *node.GetOrCreateValue())) {
      // The entry that holds the tree logs its own message as well, so one bad value can be
      // reported under both the node's and the definition's name.
      log_.AppendError(ValueMessage(node.GetName()));
      return false;
    }
  }
  int32_t childCount = 0;
  if (!in.ReadInt(childCount)) return false;
  for (int32_t i = 0; i < childCount; ++i) {
    std::string name;
    if (!ReadName(in, name)) return false;
    if (!ReadTreeNode(in, *node.AddChild(name))) return false;
  }
  return true;
}

}  // namespace exfile
