// The chunk readers of the script file. The unpacked data is a sequence of 4-byte tags, each
// followed by content whose length follows from its own rules (all numbers u32 little-endian,
// texts zero-terminated):
//
//   CODE  n; n bytes of bytecode
//   MSG1  count; 0; count x (length; length scrambled bytes)
//   FUNC  count; count x (code offset; name; return type; return struct; argument count;
//         variable count; crc; variable-count x variable)
//   STRT  count; count x (name; constructor; destructor; member count; members x variable)
//   MAIN, MSGF, GVER, VERS, KEYC  one number
//   GLOB  count; count x (variable; group number, present only after a VERS of 5 or more)
//   GSET  count; count x (global number; type; u32 for 10, 47, 18-25, 51, 52 / float for 11 /
//         string for 12)
//   HLL0  count; count x (name; function count; functions x (name; return type; argument count;
//         arguments x (name; type)))
//   SWI0  count; count x (case type; default offset; case count; cases x (value; offset))
//   STR0, FNAM, OBJG  count; count x string
//   FNCT, DELG  unused word; count; count x (name; return type; return struct; argument count;
//         variable count; variable-count x variable)
//
// A variable is: name; type; struct number; array rank.
//
// Every count is checked against the bytes that are left before anything is reserved, so a file
// that lies about a count fails at once instead of allocating for it.
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "vm/detail/plb_tables.h"

namespace brelvm {

namespace {

// Smallest encoded size of each record kind: an empty text is one byte, a number four.
constexpr size_t kMinVariable = 1 + 3 * 4;
constexpr size_t kMinFunction = 4 + 1 + 5 * 4;
constexpr size_t kMinFunctionType = 1 + 4 * 4;
constexpr size_t kMinStruct = 1 + 3 * 4;
constexpr size_t kMinGlobalInit = 2 * 4 + 1;
constexpr size_t kMinLibrary = 1 + 4;
constexpr size_t kMinLibraryFunction = 1 + 2 * 4;
constexpr size_t kMinLibraryArgument = 1 + 4;
constexpr size_t kMinSwitch = 3 * 4;
constexpr size_t kMinSwitchCase = 2 * 4;
constexpr size_t kMinText = 1;
constexpr size_t kMinMessage = 4;

// Library functions take at most this many arguments (the size of the call's argument block).
constexpr uint32_t kMaxLibraryArguments = 26;

// Bytes kept zero after the code, so that reading the operands of a cut-off last instruction
// never leaves the buffer.
constexpr uint32_t kCodePadding = 16;

class ChunkReader {
 public:
  ChunkReader(PlbTables& tables, const uint8_t* data, size_t size, const std::string& path)
      : t_(tables), in_(data, size), path_(path) {}

  bool Run() {
    t_.formatVersion = 0;
    while (!in_.IsEnd()) {
      char tag[4];
      if (!in_.ReadBytes(tag, 4)) {
        usernotice::ShowError(FormatToString(
            ENGINE_TEXT("Ｐｌｂファイル【 %s 】でチャンク解析に失敗しました"), path_));
        return false;
      }
      if (!ReadChunk(tag)) return false;
    }
    return true;
  }

 private:
  bool ReadChunk(const char* tag) {
    auto is = [tag](const char* name) { return std::memcmp(tag, name, 4) == 0; };
    if (is("CODE")) return ReadCode();
    if (is("MSG1")) return ReadMessages();
    if (is("FUNC")) return ReadFunctions();
    if (is("STRT")) return ReadStructs();
    if (is("MAIN")) return in_.ReadInt(t_.mainFunction);
    if (is("MSGF")) return in_.ReadInt(t_.msgfFunction);
    if (is("GLOB")) return ReadGlobals();
    if (is("GSET")) return ReadGlobalInits();
    if (is("HLL0")) return ReadLibraries();
    if (is("SWI0")) return ReadSwitches();
    if (is("STR0")) return ReadTexts(t_.strings);
    if (is("FNAM")) return ReadTexts(t_.fileNames);
    if (is("GVER")) return in_.ReadUInt(t_.gameVersion);
    if (is("VERS")) return ReadVersion();
    if (is("FNCT")) return ReadFunctionTypes(t_.functionTypes);
    if (is("DELG")) return ReadFunctionTypes(t_.delegateTypes);
    if (is("KEYC")) return in_.ReadUInt(t_.keyCode);
    if (is("OBJG")) return ReadObjectGroups();

    std::string name(tag, 4);
    name.resize(std::strlen(name.c_str()));
    usernotice::ShowError(FormatToString(
        ENGINE_TEXT("Ｐｌｂファイル【 %s 】の中に解析不能なチャンク【 %s 】が現れました"), path_,
        name));
    return false;
  }

  // A count of records that each take at least `min_size` bytes; false when they cannot fit.
  bool ReadCount(uint32_t& count, size_t min_size) {
    return in_.ReadUInt(count) && count <= in_.GetRemaining() / min_size;
  }

  bool ReadCode() {
    uint32_t size = 0;
    if (!in_.ReadUInt(size) || size > in_.GetRemaining()) return false;
    if (size == 0) return true;
    if (size > UINT32_MAX - kCodePadding || !t_.code.Resize(size + kCodePadding)) return false;
    if (!in_.ReadBytes(t_.code.GetData(), size)) return false;
    std::memset(t_.code.GetData() + size, 0, kCodePadding);
    t_.codeSize = size;
    return true;
  }

  bool ReadMessages() {
    uint32_t count = 0;
    uint32_t zero = 0;
    if (!in_.ReadUInt(count) || !in_.ReadUInt(zero) || zero != 0) return false;
    if (count > in_.GetRemaining() / kMinMessage) return false;
    // A later chunk with messages replaces the earlier list (a failure ends the load anyway).
    if (count > 0) t_.messages.Clear();
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (!in_.ReadUInt(length) || length > in_.GetRemaining()) return false;
      std::vector<uint8_t> bytes(length);
      if (!in_.ReadBytes(bytes.data(), length)) return false;
      t_.messages.Add(std::move(bytes));
    }
    return true;
  }

  bool ReadVariable(VariableRecord& v, bool with_group) {
    if (!in_.ReadString(v.name) || !in_.ReadInt(v.type) || !in_.ReadInt(v.structType) ||
        !in_.ReadInt(v.rank)) {
      return false;
    }
    v.group = -1;
    return !with_group || in_.ReadInt(v.group);
  }

  bool ReadVariables(CFunction& f) {
    const uint32_t count = uint32_t(f.variableCount);
    if (f.variableCount < 0 || count > in_.GetRemaining() / kMinVariable) return false;
    f.variables.resize(count);
    for (VariableRecord& v : f.variables) {
      if (!ReadVariable(v, false)) return false;
    }
    return true;
  }

  bool ReadFunctions() {
    uint32_t count = 0;
    if (!ReadCount(count, kMinFunction)) return false;
    std::vector<CFunction> read(count);
    for (uint32_t i = 0; i < count; ++i) {
      CFunction& f = read[i];
      f.number = int32_t(i);
      if (!in_.ReadUInt(f.codeOffset) || !in_.ReadString(f.name) || !in_.ReadInt(f.returnType) ||
          !in_.ReadInt(f.returnStructType) || !in_.ReadInt(f.argumentCount) ||
          !in_.ReadInt(f.variableCount) || !in_.ReadUInt(f.crc) || !ReadVariables(f)) {
        return false;
      }
    }
    if (count == 0) return true;
    t_.functions = std::move(read);
    t_.functionCount = int32_t(t_.functions.size());
    t_.functionByName.clear();
    t_.functionByCodeOffset.clear();
    for (const CFunction& f : t_.functions) {
      t_.functionByName[f.name] = f.number;  // a later function of the same name wins
      t_.functionByCodeOffset[f.codeOffset] = f.number;
    }
    return true;
  }

  bool ReadFunctionTypes(std::vector<CFunction>& table) {
    uint32_t unused = 0;
    uint32_t count = 0;
    if (!in_.ReadUInt(unused) || !ReadCount(count, kMinFunctionType)) return false;
    std::vector<CFunction> read(count);
    for (uint32_t i = 0; i < count; ++i) {
      CFunction& f = read[i];
      f.number = int32_t(i);
      f.codeOffset = 0;
      if (!in_.ReadString(f.name) || !in_.ReadInt(f.returnType) ||
          !in_.ReadInt(f.returnStructType) || !in_.ReadInt(f.argumentCount) ||
          !in_.ReadInt(f.variableCount) || !ReadVariables(f)) {
        return false;
      }
    }
    if (count > 0) table = std::move(read);
    return true;
  }

  bool ReadStructs() {
    t_.structs.clear();
    t_.structByName.clear();
    uint32_t count = 0;
    if (!ReadCount(count, kMinStruct)) return false;
    t_.structs.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      StructRecord& s = t_.structs[i];
      uint32_t members = 0;
      if (!in_.ReadString(s.name) || !in_.ReadInt(s.constructor) || !in_.ReadInt(s.destructor) ||
          !ReadCount(members, kMinVariable)) {
        return false;
      }
      s.members.resize(members);
      for (VariableRecord& v : s.members) {
        if (!ReadVariable(v, false)) return false;
      }
      t_.structByName[s.name] = int32_t(i);
    }
    return true;
  }

  bool ReadGlobals() {
    t_.globals.clear();
    // Group numbers exist from format version 5 on; the version must have been read already.
    const bool with_group = t_.formatVersion >= 5;
    uint32_t count = 0;
    if (!ReadCount(count, kMinVariable + (with_group ? 4 : 0))) return false;
    t_.globals.resize(count);
    for (VariableRecord& v : t_.globals) {
      if (!ReadVariable(v, with_group)) return false;
    }
    return true;
  }

  bool ReadGlobalInits() {
    uint32_t count = 0;
    if (!ReadCount(count, kMinGlobalInit)) return false;
    std::vector<GlobalInitValue> read(count);
    for (GlobalInitValue& g : read) {
      if (!in_.ReadInt(g.global) || !in_.ReadInt(g.type)) return false;
      const int32_t type = g.type;
      if (type == kTypeInt || type == kTypeBool ||
          (type >= kTypeRefInt && type <= kTypeRefArrayStruct) || type == kTypeRefBool ||
          type == kTypeRefArrayBool) {
        if (!in_.ReadUInt(g.value)) return false;
      } else if (type == kTypeFloat) {
        float f = 0;
        if (!in_.ReadFloat(f)) return false;
        std::memcpy(&g.value, &f, 4);
      } else if (type == kTypeString) {
        if (!in_.ReadString(g.text)) return false;
      } else {
        usernotice::ShowError(FormatToString(
            ENGINE_TEXT("グローバル変数初期化情報内に無効な型【 %d 】が現れました"), type));
        return false;
      }
    }
    if (count > 0) t_.globalInits = std::move(read);
    return true;
  }

  bool ReadLibraries() {
    uint32_t count = 0;
    if (!ReadCount(count, kMinLibrary)) return false;
    std::vector<LibraryRecord> read(count);
    for (LibraryRecord& library : read) {
      uint32_t functions = 0;
      if (!in_.ReadString(library.name) || !ReadCount(functions, kMinLibraryFunction)) return false;
      library.functions.resize(functions);
      for (LibraryFunctionRecord& f : library.functions) {
        uint32_t arguments = 0;
        if (!in_.ReadString(f.name) || !in_.ReadInt(f.returnType) ||
            !ReadCount(arguments, kMinLibraryArgument)) {
          return false;
        }
        f.argumentTypes.resize(arguments);
        std::string argument_name;
        for (int32_t& type : f.argumentTypes) {
          if (!in_.ReadString(argument_name) || !in_.ReadInt(type)) return false;
        }
      }
    }
    // Every library function with too many arguments is named, all in one notice.
    std::string over;
    for (const LibraryRecord& library : read) {
      for (const LibraryFunctionRecord& f : library.functions) {
        if (f.argumentTypes.size() > kMaxLibraryArguments) {
          over += FormatToString("HLL [%s] Function [%s] Over NumofParameter [%d]\n", library.name,
                                 f.name, int32_t(f.argumentTypes.size()));
        }
      }
    }
    if (!over.empty()) {
      usernotice::ShowError(over);
      return false;
    }
    if (count > 0) t_.libraries = std::move(read);
    return true;
  }

  bool ReadSwitches() {
    uint32_t count = 0;
    if (!ReadCount(count, kMinSwitch)) return false;
    std::vector<SwitchTable> read(count);
    for (SwitchTable& s : read) {
      uint32_t cases = 0;
      if (!in_.ReadInt(s.caseType) || !in_.ReadInt(s.defaultOffset) ||
          !ReadCount(cases, kMinSwitchCase)) {
        return false;
      }
      s.cases.resize(cases);
      for (auto& [value, offset] : s.cases) {
        if (!in_.ReadInt(value) || !in_.ReadInt(offset)) return false;
        s.intCases[value] = offset;
      }
    }
    if (count > 0) t_.switches = std::move(read);
    return true;
  }

  bool ReadTexts(PackedTexts& table) {
    uint32_t count = 0;
    if (!ReadCount(count, kMinText)) return false;
    PackedTexts read;
    read.offsets.reserve(count);
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
      if (!in_.ReadString(text)) return false;
      read.Add(text);
    }
    if (count > 0) table = std::move(read);
    return true;
  }

  bool ReadObjectGroups() {
    uint32_t count = 0;
    if (!ReadCount(count, kMinText)) return false;
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
      if (!in_.ReadString(text)) return false;
      t_.objectGroups.push_back(text);
    }
    return true;
  }

  bool ReadVersion() {
    if (!in_.ReadUInt(t_.formatVersion)) return false;
    if (t_.formatVersion == 7) return true;
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("このPLBファイルのバージョン【 %d 】は対応していません"),
                       int32_t(t_.formatVersion)));
    return false;
  }

  PlbTables& t_;
  fileimage::CFileImageAnalyser in_;
  const std::string& path_;
};

}  // namespace

bool ReadChunks(PlbTables& tables, const uint8_t* data, size_t size, const std::string& path) {
  return ChunkReader(tables, data, size, path).Run();
}

}  // namespace brelvm
