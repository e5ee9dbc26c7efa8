// Consistency checks of a loaded script file. Everything that the VM later uses as a table index
// or a jump target is checked once here, so that a damaged file is refused with a notice instead of
// sending the interpreter outside its tables or its code.
//
// The code is also walked instruction by instruction (a 16-bit opcode and 0, 1 or 2 operand words,
// by the opcode table). When the walk gets through the whole code, function entries, switch targets
// and jump operands must fall on instruction starts. When it meets an opcode it does not know (code
// from a newer compiler), only the range checks apply: such an opcode is reported when it runs.
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "vm/detail/plb_tables.h"
#include "vm/opcodes.h"

namespace brelvm {

namespace {

// Most argument words a call can pass.
constexpr int32_t kMaxArgumentWords = 256;

uint32_t ReadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A code operand found by the walk: the instruction's name and position, and the target.
struct CodeTarget {
  std::string name;
  uint32_t at;
  uint32_t target;
};

enum class WalkResult { kComplete, kUnknownOpcode, kCutOff };

struct CodeWalk {
  WalkResult result = WalkResult::kComplete;
  uint32_t cutOffAt = 0;
  std::vector<bool> starts;  // one flag per code byte: an instruction starts here
  std::vector<CodeTarget> targets;
};

CodeWalk WalkCode(const uint8_t* code, uint32_t size) {
  CodeWalk walk;
  walk.starts.assign(size, false);
  uint32_t at = 0;
  while (at < size) {
    if (size - at < 2) {
      walk.result = WalkResult::kCutOff;
      walk.cutOffAt = at;
      return walk;
    }
    const OpcodeInfo* info = FindOpcode(uint16_t(code[at] | code[at + 1] << 8));
    if (info == nullptr) {
      walk.result = WalkResult::kUnknownOpcode;
      return walk;
    }
    const uint32_t length = info->size();
    if (size - at < length) {
      walk.result = WalkResult::kCutOff;
      walk.cutOffAt = at;
      return walk;
    }
    walk.starts[at] = true;
    for (uint32_t i = 0; i < info->operandCount; ++i) {
      if (info->operands[i] == OperandKind::kCodeOffset) {
        walk.targets.push_back({std::string(info->name), at, ReadWord(code + at + 2 + 4 * i)});
      }
    }
    at += length;
  }
  return walk;
}

bool HoldsStructNumber(int32_t type) {
  return type == kTypeStruct || type == kTypeArrayStruct || type == kTypeRefStruct ||
         type == kTypeRefArrayStruct;
}

class TableChecker {
 public:
  TableChecker(PlbTables& tables, const std::string& path) : t_(tables), path_(path) {}

  bool Run() {
    walk_ = WalkCode(t_.code.GetData(), t_.codeSize);
    if (walk_.result == WalkResult::kCutOff) {
      return Fail(FormatToString(ENGINE_TEXT("コードの最後の命令が途中で切れています（位置 %d）"),
                                 int32_t(walk_.cutOffAt)));
    }
    return CheckFunctions() && CheckStructs() && CheckGlobals() && CheckSingleNumbers() &&
           CheckSwitches() && CheckJumps();
  }

 private:
  bool Fail(const std::string& detail) {
    usernotice::ShowError(FormatToString(
        ENGINE_TEXT("Ｐｌｂファイル【 %s 】\nの解析に失敗しました\n%s"), path_, detail));
    return false;
  }

  bool Walked() const { return walk_.result == WalkResult::kComplete; }
  bool IsTarget(uint32_t offset) const {
    return offset < t_.codeSize && (!Walked() || walk_.starts[offset]);
  }
  bool IsFunction(int32_t number) const {
    return number >= 0 && number < int32_t(t_.functions.size());
  }

  bool CheckVariable(const VariableRecord& v) {
    if (HoldsStructNumber(v.type) &&
        (v.structType < 0 || v.structType >= int32_t(t_.structs.size()))) {
      return Fail(FormatToString(ENGINE_TEXT("変数【 %s 】の構造体番号【 %d 】が範囲外です"),
                                 v.name, v.structType));
    }
    return true;
  }

  // Shared by functions, function types and delegate types.
  bool CheckSignature(const CFunction& f) {
    if (f.argumentCount < 0 || f.argumentCount > f.variableCount) {
      return Fail(FormatToString(
          ENGINE_TEXT("関数【 %s 】の引数の数【 %d 】が変数の数【 %d 】に合いません"), f.name,
          f.argumentCount, f.variableCount));
    }
    // The argument count is in value-stack words (a reference pair counts two, and takes two
    // variable slots); a call copies them through a buffer of fixed size.
    if (f.argumentCount > kMaxArgumentWords) {
      return Fail(FormatToString(ENGINE_TEXT("関数【 %s 】の引数が多すぎます【 %d 】ワード"),
                                 f.name, f.argumentCount));
    }
    if (HoldsStructNumber(f.returnType) &&
        (f.returnStructType < 0 || f.returnStructType >= int32_t(t_.structs.size()))) {
      return Fail(
          FormatToString(ENGINE_TEXT("関数【 %s 】の戻り値の構造体番号【 %d 】が範囲外です"),
                         f.name, f.returnStructType));
    }
    for (const VariableRecord& v : f.variables) {
      if (!CheckVariable(v)) return false;
    }
    return true;
  }

  bool CheckFunctions() {
    for (const CFunction& f : t_.functions) {
      if (f.codeOffset >= t_.codeSize) {
        return Fail(
            FormatToString(ENGINE_TEXT("関数【 %s 】の開始位置【 %d 】がコードの外にあります"),
                           f.name, int32_t(f.codeOffset)));
      }
      if (!IsTarget(f.codeOffset)) {
        return Fail(
            FormatToString(ENGINE_TEXT("関数【 %s 】の開始位置【 %d 】が命令の途中を指しています"),
                           f.name, int32_t(f.codeOffset)));
      }
      if (!CheckSignature(f)) return false;
    }
    for (const CFunction& f : t_.functionTypes) {
      if (!CheckSignature(f)) return false;
    }
    for (const CFunction& f : t_.delegateTypes) {
      if (!CheckSignature(f)) return false;
    }
    return true;
  }

  bool CheckStructs() {
    for (const StructRecord& s : t_.structs) {
      if (s.constructor != -1 && !IsFunction(s.constructor)) {
        return Fail(
            FormatToString(ENGINE_TEXT("構造体【 %s 】のコンストラクタ番号【 %d 】が範囲外です"),
                           s.name, s.constructor));
      }
      if (s.destructor != -1 && s.destructor != -2 && !IsFunction(s.destructor)) {
        return Fail(
            FormatToString(ENGINE_TEXT("構造体【 %s 】のデストラクタ番号【 %d 】が範囲外です"),
                           s.name, s.destructor));
      }
      for (const VariableRecord& v : s.members) {
        if (!CheckVariable(v)) return false;
      }
    }
    return CheckStructNesting();
  }

  // A struct member of struct type is built together with its owner, so a struct that contains
  // itself, directly or through other members, would be built without end.
  bool CheckStructNesting() {
    enum : uint8_t { kNew, kOpen, kDone };
    std::vector<uint8_t> state(t_.structs.size(), kNew);
    struct Frame {
      int32_t structNumber;
      size_t member;
    };
    std::vector<Frame> stack;
    for (size_t root = 0; root < t_.structs.size(); ++root) {
      if (state[root] != kNew) continue;
      state[root] = kOpen;
      stack.push_back({int32_t(root), 0});
      while (!stack.empty()) {
        Frame& top = stack.back();
        const StructRecord& s = t_.structs[size_t(top.structNumber)];
        if (top.member == s.members.size()) {
          state[size_t(top.structNumber)] = kDone;
          stack.pop_back();
          continue;
        }
        const VariableRecord& m = s.members[top.member++];
        if (m.type != kTypeStruct) continue;
        const size_t inner = size_t(m.structType);
        if (state[inner] == kOpen) {
          return Fail(
              FormatToString(ENGINE_TEXT("構造体【 %s 】が自分自身をメンバーとして含んでいます"),
                             t_.structs[inner].name));
        }
        if (state[inner] == kNew) {
          state[inner] = kOpen;
          stack.push_back({int32_t(inner), 0});
        }
      }
    }
    return true;
  }

  bool CheckGlobals() {
    const int32_t count = int32_t(t_.globals.size());
    for (const VariableRecord& v : t_.globals) {
      if (!CheckVariable(v)) return false;
    }
    for (const GlobalInitValue& g : t_.globalInits) {
      if (g.global < 0 || g.global >= count) {
        return Fail(FormatToString(
            ENGINE_TEXT("グローバル変数初期化情報の変数番号【 %d 】が範囲外です"), g.global));
      }
      // A reference's value names the global it refers to (-1: none).
      const int32_t target = int32_t(g.value);
      if (IsReferenceType(g.type) && target != -1 && (target < 0 || target >= count)) {
        return Fail(FormatToString(
            ENGINE_TEXT("グローバル変数初期化情報の参照先【 %d 】が範囲外です"), target));
      }
    }
    return true;
  }

  bool CheckSingleNumbers() {
    if (t_.mainFunction != -1 && !IsFunction(t_.mainFunction)) {
      return Fail(FormatToString(ENGINE_TEXT("MAIN関数番号【 %d 】が範囲外です"), t_.mainFunction));
    }
    if (t_.msgfFunction != -1 && !IsFunction(t_.msgfFunction)) {
      return Fail(FormatToString(ENGINE_TEXT("MSGF関数番号【 %d 】が範囲外です"), t_.msgfFunction));
    }
    return true;
  }

  bool CheckSwitches() {
    for (size_t i = 0; i < t_.switches.size(); ++i) {
      const SwitchTable& s = t_.switches[i];
      auto bad = [&](int32_t offset) {
        return Fail(FormatToString(ENGINE_TEXT("switchテーブル【 %d 】の飛び先【 %d 】が不正です"),
                                   int32_t(i), offset));
      };
      if (s.defaultOffset != -1 && !IsTarget(uint32_t(s.defaultOffset))) {
        return bad(s.defaultOffset);
      }
      for (const auto& [value, offset] : s.cases) {
        if (!IsTarget(uint32_t(offset))) return bad(offset);
      }
    }
    return true;
  }

  bool CheckJumps() {
    if (!Walked()) return true;
    for (const CodeTarget& j : walk_.targets) {
      if (!IsTarget(j.target)) {
        return Fail(FormatToString(ENGINE_TEXT("命令【 %s 】（位置 %d）の飛び先【 %d 】が不正です"),
                                   j.name, int32_t(j.at), int32_t(j.target)));
      }
    }
    return true;
  }

  PlbTables& t_;
  const std::string& path_;
  CodeWalk walk_;
};

}  // namespace

bool CheckTables(PlbTables& tables, const std::string& path) {
  return TableChecker(tables, path).Run();
}

}  // namespace brelvm
