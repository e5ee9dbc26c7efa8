// The shadow opcode table of the dispatch loop (see vm/detail/fused_ops.h): every code offset gets
// the opcode found there, or the fused opcode of the longest known sequence that starts there.
// Sequences are read by instruction size from each offset, so an offset inside another
// instruction's operands gets whatever the loop would decode if a jump landed there.
#include <cstring>
#include <initializer_list>

#include "vm/detail/fused_ops.h"

namespace brelvm::fused {

namespace {

// The instructions that start at one offset, decoded lazily.
class Decoder {
 public:
  static constexpr int kMaxLength = 7;

  Decoder(const uint8_t* code, uint32_t size, uint32_t start) : code_(code), size_(size) {
    uint32_t at = start;
    for (int i = 0; i < kMaxLength; ++i) {
      if (at > size_ || size_ - at < 2) break;
      uint16_t op;
      std::memcpy(&op, code_ + at, 2);
      const OpcodeInfo* info = FindOpcode(op);
      if (info == nullptr || size_ - at < info->size()) break;
      ops_[i] = op;
      operands_[i] = at + 2;
      at += info->size();
      ++count_;
    }
  }

  // True when the instructions from the start have exactly these opcodes (a prefix match).
  bool Is(std::initializer_list<Op> sequence) const {
    if (int(sequence.size()) > count_) return false;
    int i = 0;
    for (Op op : sequence) {
      if (ops_[i++] != uint16_t(op)) return false;
    }
    return true;
  }
  Op At(int i) const { return i < count_ ? Op(ops_[i]) : Op(0xFFFF); }
  // The first operand of instruction i.
  uint32_t Operand(int i) const {
    uint32_t v;
    std::memcpy(&v, code_ + operands_[i], 4);
    return v;
  }
  bool ValidTarget(int i) const { return Operand(i) < size_; }
  // The operand of instruction i (a code offset) names a whole instruction `op` inside the code.
  bool TargetIs(int i, Op op) const {
    const uint32_t target = Operand(i);
    if (target >= size_ || size_ - target < 2) return false;
    uint16_t found;
    std::memcpy(&found, code_ + target, 2);
    const OpcodeInfo* info = FindOpcode(found);
    return found == uint16_t(op) && info != nullptr && size_ - target >= info->size();
  }
  // The first operands of instructions i and j are the same word.
  bool SameOperand(int i, int j) const { return Operand(i) == Operand(j); }
  // The first operand of the whole instruction at `offset` (as TargetIs found it).
  uint32_t OperandAt(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, code_ + offset + 2, 4);
    return v;
  }

 private:
  const uint8_t* code_;
  uint32_t size_;
  int count_ = 0;
  uint16_t ops_[kMaxLength] = {};
  uint32_t operands_[kMaxLength] = {};
};

// The int comparisons, in the order of their fused forms.
int ComparisonIndex(Op op) {
  switch (op) {
    case Op::kLT:
      return 0;
    case Op::kGT:
      return 1;
    case Op::kLTE:
      return 2;
    case Op::kGTE:
      return 3;
    case Op::kEQ:
      return 4;
    case Op::kNE:
      return 5;
    default:
      return -1;
  }
}

constexpr uint16_t kCompareIfz[6] = {kLT_IFZ, kGT_IFZ, kLTE_IFZ, kGTE_IFZ, kEQ_IFZ, kNE_IFZ};
constexpr uint16_t kPushCompareIfz[6] = {kPUSH_LT_IFZ,  kPUSH_GT_IFZ, kPUSH_LTE_IFZ,
                                         kPUSH_GTE_IFZ, kPUSH_EQ_IFZ, kPUSH_NE_IFZ};
constexpr uint16_t kPushCompare[6] = {kPUSH_LT, kPUSH_GT, kPUSH_LTE, kPUSH_GTE, kPUSH_EQ, kPUSH_NE};
constexpr uint16_t kLocalCompareIfz[6] = {kLREF_PUSH_LT_IFZ,  kLREF_PUSH_GT_IFZ, kLREF_PUSH_LTE_IFZ,
                                          kLREF_PUSH_GTE_IFZ, kLREF_PUSH_EQ_IFZ, kLREF_PUSH_NE_IFZ};
constexpr uint16_t kGlobalCompareIfz[6] = {kGREF_PUSH_LT_IFZ,  kGREF_PUSH_GT_IFZ,
                                           kGREF_PUSH_LTE_IFZ, kGREF_PUSH_GTE_IFZ,
                                           kGREF_PUSH_EQ_IFZ,  kGREF_PUSH_NE_IFZ};

// The delegate-call class of delegate type `type` (0 when the table has none for it).
uint8_t ClassOf(const std::vector<uint8_t>& classes, uint32_t type) {
  return type < classes.size() ? classes[type] : kNoDelegateCallClass;
}

// A delegate call's fused opcode: the form for the type's class when it has one. The begin forms
// only depend on the argument words (the classes 1 + 2n and 2 + 2n).
uint16_t DelegateForm(uint16_t general, uint16_t first_of_class, uint8_t delegate_class,
                      bool by_arguments) {
  if (delegate_class == kNoDelegateCallClass) return general;
  const uint16_t index = uint16_t(delegate_class - 1);
  return uint16_t(first_of_class + (by_arguments ? index / 2 : index));
}

// The fused opcode for the sequence at the decoder's start, or 0 for none.
uint16_t Match(const Decoder& d, const std::vector<uint8_t>& classes) {
  using enum Op;
  if (d.Is({kPUSHLOCALPAGE, kPUSH})) {
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kREF, kPUSH})) {
      const int compare = ComparisonIndex(d.At(4));
      if (compare >= 0 && d.At(5) == kIFZ && d.ValidTarget(5)) return kLocalCompareIfz[compare];
      const bool then_return = d.At(5) == kRETURN;
      if (d.At(4) == kPLUS) return then_return ? kLREF_PUSH_PLUS_RETURN : kLREF_PUSH_PLUS;
      if (d.At(4) == kMINUS) return then_return ? kLREF_PUSH_MINUS_RETURN : kLREF_PUSH_MINUS;
    }
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kREF, kDG_CALLBEGIN, kDG_CALL}) && d.SameOperand(3, 4)) {
      return DelegateForm(kLREF_DG_CALL, kLREF_DG_CALL_A0, ClassOf(classes, d.Operand(3)), true);
    }
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kREF, kIFZ}) && d.ValidTarget(3)) return kLREF_IFZ;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kREF, kIFNZ}) && d.ValidTarget(3)) return kLREF_IFNZ;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kREF, kRETURN})) return kLREF_RETURN;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kREF})) return kLREF;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kINC, kJUMP}) && d.ValidTarget(3)) return kLINC_JUMP;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kDEC, kJUMP}) && d.ValidTarget(3)) return kLDEC_JUMP;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kINC})) return kLINC;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kDEC})) return kLDEC;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kPUSH, kASSIGN, kPOP})) return kLSET_CONST;
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kPUSHLOCALPAGE, kPUSH, kREF, kPLUSA, kPOP})) {
      return kLADD_LOCAL;
    }
    if (d.Is({kPUSHLOCALPAGE, kPUSH, kPUSHLOCALPAGE, kPUSH, kREF})) return kLADDR_LREF;
    return kLADDR;
  }
  if (d.Is({kPUSHGLOBALPAGE, kPUSH})) {
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kREF, kPUSH})) {
      const int compare = ComparisonIndex(d.At(4));
      if (compare >= 0 && d.At(5) == kIFZ && d.ValidTarget(5)) return kGlobalCompareIfz[compare];
      if (d.At(4) == kPLUS) return kGREF_PUSH_PLUS;
      if (d.At(4) == kMINUS) return kGREF_PUSH_MINUS;
    }
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kREF, kDG_CALLBEGIN, kDG_CALL}) && d.SameOperand(3, 4)) {
      return DelegateForm(kGREF_DG_CALL, kGREF_DG_CALL_A0, ClassOf(classes, d.Operand(3)), true);
    }
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kREF, kIFZ}) && d.ValidTarget(3)) return kGREF_IFZ;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kREF, kIFNZ}) && d.ValidTarget(3)) return kGREF_IFNZ;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kREF})) return kGREF;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kINC, kJUMP}) && d.ValidTarget(3)) return kGINC_JUMP;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kDEC, kJUMP}) && d.ValidTarget(3)) return kGDEC_JUMP;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kINC})) return kGINC;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kDEC})) return kGDEC;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kPUSH, kASSIGN, kPOP})) return kGSET_CONST;
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kPUSHGLOBALPAGE, kPUSH, kREF, kPLUSA, kPOP})) {
      return kGADD_GLOBAL;
    }
    if (d.Is({kPUSHGLOBALPAGE, kPUSH, kPUSHGLOBALPAGE, kPUSH, kREF})) return kGADDR_GREF;
    return kGADDR;
  }
  if (d.Is({kPUSH})) {
    const int compare = ComparisonIndex(d.At(1));
    if (compare >= 0) {
      if (d.At(2) == kIFZ && d.ValidTarget(2)) return kPushCompareIfz[compare];
      return kPushCompare[compare];
    }
    switch (d.At(1)) {
      case kREF:
        return kPUSH_REF;
      case kCALLFUNC:
        return kPUSH_CALL;
      case kINC:
        return kPUSH_INC;
      case kDEC:
        return kPUSH_DEC;
      case kPLUS:
        return kPUSH_PLUS;
      case kMINUS:
        return kPUSH_MINUS;
      case kMUL:
        return kPUSH_MUL;
      default:
        return 0;
    }
  }
  if (d.At(0) == kJUMP && d.TargetIs(0, kDG_CALL)) {
    return DelegateForm(kJUMP_DG_CALL, kJUMP_DG_CALL_A0R0,
                        ClassOf(classes, d.OperandAt(d.Operand(0))), false);
  }
  if (d.Is({kDG_CALLBEGIN, kDG_CALL}) && d.SameOperand(0, 1)) {
    return DelegateForm(kDG_BEGIN_CALL, kDG_BEGIN_CALL_A0, ClassOf(classes, d.Operand(0)), true);
  }
  if (d.Is({kPLUS, kRETURN})) return kPLUS_RETURN;
  const int compare = ComparisonIndex(d.At(0));
  if (compare >= 0 && d.At(1) == kIFZ && d.ValidTarget(1)) return kCompareIfz[compare];
  if (d.At(1) == kPOP) {
    if (d.At(0) == kASSIGN) return kASSIGN_POP;
    if (d.At(0) == kPLUSA) return kPLUSA_POP;
    if (d.At(0) == kMINUSA) return kMINUSA_POP;
  }
  return 0;
}

}  // namespace

std::vector<uint16_t> BuildFastOpcodes(const uint8_t* code, uint32_t code_size,
                                       uint32_t guard_size,
                                       const std::vector<uint8_t>& delegate_classes) {
  std::vector<uint16_t> table(size_t(code_size) + guard_size, kUndefinedEntry);
  for (uint32_t at = 0; at + 2 <= code_size; ++at) {
    uint16_t op;
    std::memcpy(&op, code + at, 2);
    table[at] = op < kOpcodeLimit ? op : uint16_t(kUndefinedEntry);
    const uint16_t fused = Match(Decoder(code, code_size, at), delegate_classes);
    if (fused != 0) table[at] = fused;
  }
  return table;
}

}  // namespace brelvm::fused
