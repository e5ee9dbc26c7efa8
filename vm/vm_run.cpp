// The dispatch loop: a threaded interpreter over the 259 opcodes (GCC computed goto), with the
// instruction pointer and the value-stack top kept in registers. The small, hot instructions
// (stack, variables, integer and float arithmetic, comparisons, jumps) run inline; calls, returns
// and the instruction families run out of line, and only after those can the run state or the
// executing flag change, so only there is the loop's end condition looked at.
//
// Safety rules the loop keeps on every instruction:
// - the code sits in a buffer followed by undefined opcodes, so running off the end lands on the
//   undefined-opcode handler, which reports it as an instruction pointer outside the code;
//   instructions with operands check that their operand words lie inside the code first;
// - every pop is preceded by a depth check of the instruction's fixed arity;
// - every page and slot index is checked against the page table and the page's slot count.
//
// Integer semantics: all results wrap modulo 2^32; division and remainder by 0 give 0, and
// -2147483648 / -1 gives -2147483648 with remainder 0 (the wrapped result, never a trap); shift
// counts are taken modulo 32 (b AND 31), so no count is undefined. FTOI gives -2147483648 for NaN
// and for values outside the int range.
#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "platform/notice.h"
#include "vm/detail/fused_ops.h"
#include "vm/hll_binding.h"
#include "vm/opcodes.h"
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm {

namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline uint32_t AsWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

inline int32_t IntDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return int32_t(0u - uint32_t(a));  // -2147483648 / -1 wraps to itself
  return a / b;
}
inline int32_t IntMod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
inline float FloatDiv(float a, float b) {
  return b == 0.0f ? 0.0f : a / b;
}
inline int32_t FloatToInt(float f) {
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return int32_t(f);
}

const char* OpName(uint32_t op) {
  const OpcodeInfo* info = FindOpcode(uint16_t(op));
  return info != nullptr ? info->name.data() : "?";
}

// ---- cold error reports ----

[[gnu::cold, gnu::noinline]] bool RefError(CPellixVM& vm, int32_t page, int32_t index) {
  const CPage* p = vm.Pages().GetPage(page);
  if (p != nullptr && p->kind == kPageArray) {
    return vm.InstructionError(
        "REF", FormatToString(ENGINE_TEXT("配列への範囲外アクセスエラー\n(Page : %d, Index : %d)\n要素数 = %d"),
                              page, index, int32_t(p->GetSlotCount())));
  }
  return vm.InstructionError(
      "REF", FormatToString(ENGINE_TEXT("範囲外アクセスエラー\n(Page = %d, Index = %d)\n要素数 = %d"), page,
                            index, p != nullptr ? int32_t(p->GetSlotCount()) : -1));
}

[[gnu::cold, gnu::noinline]] bool RefRefError(CPellixVM& vm, int32_t page, int32_t index) {
  return vm.InstructionError(
      "REFREF", FormatToString(ENGINE_TEXT("取得範囲外エラー Page=%d,Index=%d,%d\n"), page, index,
                               int32_t(uint32_t(index) + 1)));
}

[[gnu::cold, gnu::noinline]] bool AssignError(CPellixVM& vm, int32_t page, int32_t index,
                                              uint32_t value) {
  const CPage* p = vm.Pages().GetPage(page);
  if (p != nullptr && p->kind == kPageArray) {
    return vm.InstructionError(
        "ASSIGN",
        FormatToString(ENGINE_TEXT("配列への範囲外代入エラー\nData(Page : %d, Index : %d) = %d\n要素数 = %d"),
                       page, index, int32_t(value), int32_t(p->GetSlotCount())));
  }
  return vm.InstructionError(
      "ASSIGN",
      FormatToString(ENGINE_TEXT("変数代入エラー\nData(Page : %d, Index : %d) = %d\nPageの最大インデックス = %d"),
                     page, index, int32_t(value), p != nullptr ? int32_t(p->GetSlotCount()) : -1));
}

// F_ASSIGN, INC, DEC and the compound assignments: a missing page or a bad index.
[[gnu::cold, gnu::noinline]] bool VariableError(CPellixVM& vm, uint32_t op, const CPage* page) {
  const char* format = page == nullptr ? "ページエラー：命令コード【 %s 】" : "変数エラー：命令コード【 %s 】";
  return vm.ReportVMError(FormatToString(common::TextFromUtf8(format), OpName(op)));
}

}  // namespace

bool CPellixVM::UndefinedOpcode(uint32_t opcode, const uint8_t* at) {
  if (at < codeBase_ || codeEnd_ - at < 2) return CodeOverrun(at);
  return ReportVMError(FormatToString(
      ENGINE_TEXT("未定義命令コード【 %d 】が現れました\nPlayHost.exeが最新かどうか確認してください"),
      int32_t(opcode)));
}

bool CPellixVM::CodeOverrun(const uint8_t* at) {
  return ReportVMError(FormatToString(
      ENGINE_TEXT("命令ポインタがコードの範囲外です (Offset = %d, コードサイズ = %d)"),
      int32_t(at - codeBase_), int32_t(CodeSize())));
}

template <int Mode>
void CPellixVM::Interpret() {
  const uint8_t* ip = ip_;
  const uint8_t* const code_base = codeBase_;
  const uint8_t* const code_end = codeEnd_;
  uint32_t* sp = sp_;
  uint32_t* base = stackBase_;
  uint32_t* end = stackEnd_;
  uint32_t op = 0;
  uint32_t need = 0;
  const uint8_t* at = ip;  // start of the current instruction (for reports)
  // The shadow opcode table, addressed by the instruction pointer: entry = fast_delta + 2 * ip.
  const uintptr_t fast_delta =
      reinterpret_cast<uintptr_t>(fastOps_.data()) - 2 * reinterpret_cast<uintptr_t>(code_base);
  // What a quick DG_CALL hands on to the walk over its targets (dg_call_scan).
  const DelegateShape* dg_shape = nullptr;
  uint32_t* dg_args = nullptr;
  const CPage* dg_page = nullptr;
  uint32_t dg_index = 0;

#define SYNC() (ip_ = ip, sp_ = sp)
#define RELOAD() (ip = ip_, sp = sp_, base = stackBase_, end = stackEnd_)
// A single step decodes the code itself, so the debugger steps through original instructions;
// the other loops read the shadow table, whose entries are already in range.
#define FAST_OP(p) \
  (*reinterpret_cast<const uint16_t*>(fast_delta + 2 * reinterpret_cast<uintptr_t>(p)))
#define DISPATCH()                              \
  do {                                          \
    at = ip;                                    \
    if constexpr (Mode == kLoopSingle) {        \
      op = Load16(ip);                          \
      if (op > kOpcodeLimit) op = kOpcodeLimit; \
    } else {                                    \
      op = FAST_OP(ip);                         \
    }                                           \
    ip += 2;                                    \
    goto* kLabels[op];                          \
  } while (0)
#define NEXT()                                      \
  do {                                              \
    if constexpr (Mode == kLoopSingle) goto leave;  \
    DISPATCH();                                     \
  } while (0)
#define NEED_OPERANDS(n) \
  if (__builtin_expect(code_end - ip < 4 * (n), 0)) goto operand_overrun
#define NEED_STACK(n)                                 \
  if (__builtin_expect(sp - base < (n), 0)) {         \
    need = (n);                                       \
    goto stack_underflow;                             \
  }
// Pushes with growth; only where the instruction pushes more than it popped.
#define PUSH_GROW(value)                              \
  do {                                                \
    const uint32_t pushed_ = (value);                 \
    if (__builtin_expect(sp + 1 >= end, 0)) {         \
      SYNC();                                         \
      GrowStack(1);                                   \
      RELOAD();                                       \
    }                                                 \
    *sp++ = pushed_;                                  \
  } while (0)
#define FAMILY(NAME, operands)  \
  op_##NAME : {                 \
    NEED_OPERANDS(operands);    \
    SYNC();                     \
    ops::NAME(*this);           \
    goto after_call;            \
  }
#define INT_BINARY(NAME, EXPR)                     \
  op_##NAME : {                                    \
    NEED_STACK(2);                                 \
    const int32_t b = int32_t(sp[-1]);             \
    const int32_t a = int32_t(sp[-2]);             \
    sp[-2] = uint32_t(EXPR);                       \
    --sp;                                          \
    NEXT();                                        \
  }
#define FLOAT_BINARY(NAME, EXPR)                   \
  op_##NAME : {                                    \
    NEED_STACK(2);                                 \
    const float b = AsFloat(sp[-1]);               \
    const float a = AsFloat(sp[-2]);               \
    sp[-2] = AsWord(EXPR);                         \
    --sp;                                          \
    NEXT();                                        \
  }
#define FLOAT_COMPARE(NAME, EXPR)                  \
  op_##NAME : {                                    \
    NEED_STACK(2);                                 \
    const float b = AsFloat(sp[-1]);               \
    const float a = AsFloat(sp[-2]);               \
    sp[-2] = (EXPR) ? 1u : 0u;                     \
    --sp;                                          \
    NEXT();                                        \
  }
// page, index, value -> the variable's new value.
// One word in, one stored: FROM turns a word into the operand type, TO the result back.
#define COMPOUND(NAME, T, FROM, TO, EXPR)                                 \
  op_##NAME : {                                                           \
    NEED_STACK(3);                                                        \
    const T b = FROM(sp[-1]);                                             \
    const uint32_t index = sp[-2];                                        \
    const int32_t page_number = int32_t(sp[-3]);                          \
    sp -= 3;                                                              \
    CPage* page = FastPage(page_number);                                  \
    if (__builtin_expect(page == nullptr || index >= page->GetSlotCount(), 0)) { \
      SYNC();                                                             \
      VariableError(*this, op, page);                                     \
      goto after_call;                                                    \
    }                                                                     \
    uint32_t* slot = page->Slots() + index;                               \
    const T a = FROM(*slot);                                              \
    *slot = TO(EXPR);                                                     \
    *sp++ = *slot;                                                        \
    NEXT();                                                               \
  }
#define INT_COMPOUND(NAME, EXPR) COMPOUND(NAME, int32_t, int32_t, uint32_t, EXPR)
#define FLOAT_COMPOUND(NAME, EXPR) COMPOUND(NAME, float, AsFloat, AsWord, EXPR)

#include "vm/detail/dispatch_table.inc"

  DISPATCH();

  // ---- stack ----
op_PUSH:
op_F_PUSH : {
  NEED_OPERANDS(1);
  const uint32_t value = Load32(ip);
  ip += 4;
  PUSH_GROW(value);
  NEXT();
}
op_POP:
  NEED_STACK(1);
  --sp;
  NEXT();
op_DUP:
  NEED_STACK(1);
  PUSH_GROW(sp[-1]);
  NEXT();
op_DUP2 : {
  NEED_STACK(2);
  const uint32_t a = sp[-2];
  const uint32_t b = sp[-1];
  PUSH_GROW(a);
  PUSH_GROW(b);
  NEXT();
}
op_DUP_X2 : {
  // [a, b, c] -> [c, a, b, c]
  NEED_STACK(3);
  const uint32_t c = sp[-1];
  PUSH_GROW(c);
  sp[-2] = sp[-3];
  sp[-3] = sp[-4];
  sp[-4] = c;
  NEXT();
}
op_OVER:
  NEED_STACK(2);
  PUSH_GROW(sp[-2]);
  NEXT();
op_SWAP : {
  NEED_STACK(2);
  const uint32_t b = sp[-1];
  sp[-1] = sp[-2];
  sp[-2] = b;
  NEXT();
}
op_PUSHGLOBALPAGE:
  PUSH_GROW(uint32_t(globalNumber_));
  NEXT();
op_PUSHLOCALPAGE:
  PUSH_GROW(uint32_t(curLocalNumber_));
  NEXT();
op_PUSHSTRUCTPAGE:
  PUSH_GROW(uint32_t(CurrentStructPage()));
  NEXT();

  // ---- variables ----
op_REF : {
  NEED_STACK(2);
  const uint32_t index = sp[-1];
  const int32_t page_number = int32_t(sp[-2]);
  sp -= 2;
  const CPage* page = FastPage(page_number);
  if (__builtin_expect(page == nullptr || index >= page->GetSlotCount(), 0)) {
    SYNC();
    RefError(*this, page_number, int32_t(index));
    goto after_call;
  }
  *sp++ = page->Slots()[index];
  NEXT();
}
op_REFREF : {
  NEED_STACK(2);
  const uint32_t index = sp[-1];
  const int32_t page_number = int32_t(sp[-2]);
  sp -= 2;
  const CPage* page = FastPage(page_number);
  if (__builtin_expect(page == nullptr || index >= page->GetSlotCount() ||
                           index + 1 >= page->GetSlotCount(),
                       0)) {
    SYNC();
    RefRefError(*this, page_number, int32_t(index));
    goto after_call;
  }
  sp[0] = page->Slots()[index];
  sp[1] = page->Slots()[index + 1];
  sp += 2;
  NEXT();
}
op_ASSIGN : {
  NEED_STACK(3);
  const uint32_t value = sp[-1];
  const uint32_t index = sp[-2];
  const int32_t page_number = int32_t(sp[-3]);
  sp -= 3;
  CPage* page = FastPage(page_number);
  if (__builtin_expect(page == nullptr || index >= page->GetSlotCount(), 0)) {
    SYNC();
    AssignError(*this, page_number, int32_t(index), value);
    goto after_call;
  }
  page->Slots()[index] = value;
  *sp++ = value;
  NEXT();
}
op_F_ASSIGN : {
  NEED_STACK(3);
  const uint32_t value = sp[-1];
  const uint32_t index = sp[-2];
  const int32_t page_number = int32_t(sp[-3]);
  sp -= 3;
  CPage* page = FastPage(page_number);
  if (__builtin_expect(page == nullptr || index >= page->GetSlotCount(), 0)) {
    SYNC();
    VariableError(*this, op, page);
    goto after_call;
  }
  page->Slots()[index] = value;
  *sp++ = value;
  NEXT();
}
op_INC:
op_DEC : {
  NEED_STACK(2);
  const uint32_t index = sp[-1];
  const int32_t page_number = int32_t(sp[-2]);
  sp -= 2;
  CPage* page = FastPage(page_number);
  if (__builtin_expect(page == nullptr || index >= page->GetSlotCount(), 0)) {
    SYNC();
    VariableError(*this, op, page);
    goto after_call;
  }
  page->Slots()[index] += (op == uint32_t(Op::kINC)) ? 1u : 0xFFFFFFFFu;
  NEXT();
}
op_R_ASSIGN : {
  NEED_STACK(4);
  const uint32_t ref_index = sp[-1];
  const uint32_t ref_page = sp[-2];
  const int32_t index = int32_t(sp[-3]);
  const int32_t page_number = int32_t(sp[-4]);
  sp -= 4;
  if (page_number != -1 && !pages_.SetSlotPairOfPage(page_number, index, ref_page, ref_index)) {
    SYNC();
    InstructionError("R_ASSIGN",
                     FormatToString(ENGINE_TEXT("変数範囲外エラー Page=%d,Index=%d,%d"), page_number,
                                    index, int32_t(uint32_t(index) + 1)));
    goto after_call;
  }
  sp[0] = ref_page;
  sp[1] = ref_index;
  sp += 2;
  NEXT();
}
op_R_EQ : {
  NEED_STACK(4);
  const uint32_t i2 = sp[-1], p2 = sp[-2], i1 = sp[-3], p1 = sp[-4];
  sp -= 3;
  sp[-1] = (p1 == p2 && i1 == i2) ? 1u : 0u;
  NEXT();
}
op_R_NE : {
  NEED_STACK(4);
  const uint32_t i2 = sp[-1], p2 = sp[-2], i1 = sp[-3], p1 = sp[-4];
  sp -= 3;
  sp[-1] = (p1 == p2 && (int32_t(p1) == -1 || i1 == i2)) ? 0u : 1u;
  NEXT();
}
op_LOCALCREATE : {
  NEED_OPERANDS(2);
  const uint32_t slot = Load32(ip);
  const uint32_t struct_number = Load32(ip + 4);
  ip += 8;
  SYNC();
  DoLocalCreate(slot, struct_number);
  goto after_call;
}
op_LOCALDELETE : {
  NEED_OPERANDS(1);
  const uint32_t slot = Load32(ip);
  ip += 4;
  SYNC();
  DoLocalDelete(slot);
  goto after_call;
}

  // ---- compound assignments ----
  INT_COMPOUND(PLUSA, uint32_t(a) + uint32_t(b))
  INT_COMPOUND(MINUSA, uint32_t(a) - uint32_t(b))
  INT_COMPOUND(MULA, uint32_t(a) * uint32_t(b))
  INT_COMPOUND(DIVA, IntDiv(a, b))
  INT_COMPOUND(MODA, IntMod(a, b))
  INT_COMPOUND(ANDA, a & b)
  INT_COMPOUND(ORA, a | b)
  INT_COMPOUND(XORA, a ^ b)
  INT_COMPOUND(LSHIFTA, uint32_t(a) << (b & 31))
  INT_COMPOUND(RSHIFTA, a >> (b & 31))
  FLOAT_COMPOUND(F_PLUSA, a + b)
  FLOAT_COMPOUND(F_MINUSA, a - b)
  FLOAT_COMPOUND(F_MULA, a * b)
  FLOAT_COMPOUND(F_DIVA, FloatDiv(a, b))

  // ---- integer arithmetic ----
op_NEG:
  NEED_STACK(1);
  sp[-1] = 0u - sp[-1];
  NEXT();
op_NOT:
  NEED_STACK(1);
  sp[-1] = sp[-1] == 0 ? 1u : 0u;
  NEXT();
op_COMPL:
  NEED_STACK(1);
  sp[-1] = ~sp[-1];
  NEXT();
op_ITOB:
  NEED_STACK(1);
  sp[-1] = sp[-1] != 0 ? 1u : 0u;
  NEXT();
  INT_BINARY(PLUS, uint32_t(a) + uint32_t(b))
  INT_BINARY(MINUS, uint32_t(a) - uint32_t(b))
  INT_BINARY(MUL, uint32_t(a) * uint32_t(b))
  INT_BINARY(DIV, IntDiv(a, b))
  INT_BINARY(MOD, IntMod(a, b))
  INT_BINARY(AND, a & b)
  INT_BINARY(OR, a | b)
  INT_BINARY(XOR, a ^ b)
  INT_BINARY(LSHIFT, uint32_t(a) << (b & 31))
  INT_BINARY(RSHIFT, a >> (b & 31))
  INT_BINARY(LT, a < b)
  INT_BINARY(GT, a > b)
  INT_BINARY(LTE, a <= b)
  INT_BINARY(GTE, a >= b)
  INT_BINARY(NE, a != b)
  INT_BINARY(EQ, a == b)

  // ---- floats and conversions ----
op_F_NEG:
  NEED_STACK(1);
  sp[-1] ^= 0x80000000u;
  NEXT();
op_FTOI:
  NEED_STACK(1);
  sp[-1] = uint32_t(FloatToInt(AsFloat(sp[-1])));
  NEXT();
op_ITOF:
  NEED_STACK(1);
  sp[-1] = AsWord(float(int32_t(sp[-1])));
  NEXT();
  FLOAT_BINARY(F_PLUS, a + b)
  FLOAT_BINARY(F_MINUS, a - b)
  FLOAT_BINARY(F_MUL, a * b)
  FLOAT_BINARY(F_DIV, FloatDiv(a, b))
  FLOAT_COMPARE(F_LT, a < b)
  FLOAT_COMPARE(F_GT, a > b)
  FLOAT_COMPARE(F_LTE, a <= b)
  FLOAT_COMPARE(F_GTE, a >= b)
  FLOAT_COMPARE(F_NE, !(a == b))
  FLOAT_COMPARE(F_EQ, a == b)

  // ---- jumps and calls ----
op_JUMP : {
  NEED_OPERANDS(1);
  const uint32_t target = Load32(ip);
  ip += 4;
  if (__builtin_expect(target >= uint32_t(code_end - code_base), 0)) goto bad_jump;
  ip = code_base + target;
  NEXT();
}
op_IFZ:
op_IFNZ : {
  NEED_OPERANDS(1);
  const uint32_t target = Load32(ip);
  ip += 4;
  NEED_STACK(1);
  const uint32_t value = *--sp;
  if ((value == 0) == (op == uint32_t(Op::kIFZ))) {
    if (__builtin_expect(target >= uint32_t(code_end - code_base), 0)) goto bad_jump;
    ip = code_base + target;
  }
  NEXT();
}
op_CALLFUNC : {
  NEED_OPERANDS(1);
  const uint32_t number = Load32(ip);
  ip += 4;
  // The usual call, inline: a function with plain locals, a cached page object and a free page
  // number at hand, room on the call stacks and the profiler off. Everything is checked before
  // anything changes; otherwise DoCallFunction does it all (and reports what fails).
  if (__builtin_expect(number < inlineCalls_.size(), 1)) {
    const InlineCall& call = inlineCalls_[number];
    const uint32_t count = call.argumentCount;
    if (__builtin_expect(call.usable && !profiling_, 1) && uint32_t(sp - base) >= count &&
        EnterPlainFrame(call.layout, call.localCount, sp - count, count,
                        uint32_t(ip - code_base))) {
      // The deepest argument word is the first argument, slot 0.
      sp -= count;
      ip = code_base + call.codeOffset;
      NEXT();
    }
  }
  SYNC();
  DoCallFunction(number);
  goto after_frame;
}
op_CALLMETHOD : {
  NEED_OPERANDS(1);
  const uint32_t number = Load32(ip);
  ip += 4;
  SYNC();
  DoCallMethod(number);
  goto after_frame;
}
op_RETURN : {
  // The usual return, inline: from a plain call to a script caller, the callee's page holding
  // only plain values and counted by nothing else. Checked first as in op_CALLFUNC; DoReturn
  // does every other case.
  const uint32_t kinds = frameKinds_.Size();
  const uint32_t locals = localPages_.Size();
  const uint32_t returns = returnAddresses_.Size();
  if (__builtin_expect(kinds != 0 && frameKinds_.At(kinds - 1) == kFrameCall && !profiling_, 1) &&
      locals >= 2 && returns != 0) {
    const uint32_t address = returnAddresses_.At(returns - 1);
    const int32_t number = int32_t(localPages_.At(locals - 1));
    const int32_t caller_number = int32_t(localPages_.At(locals - 2));
    CPage* page = number == curLocalNumber_ ? curLocal_ : pages_.GetPage(number);
    CPage* caller = pages_.GetPage(caller_number);
    if (address < uint32_t(code_end - code_base) && page != nullptr && page->kind == kPageLocal &&
        page->plainSlots && page->refCount == 1 && page->busy == 0 && caller_number != number &&
        (caller != nullptr || caller_number == -1)) {
      frameKinds_.DropFrom(kinds);
      localPages_.DropFrom(locals);
      returnAddresses_.DropFrom(returns);
      pages_.ReleasePlainLocalPage(number, page);
      // The global page stays where it is, as long as the freed page was not it.
      if (__builtin_expect(number == globalNumber_, 0)) globalPage_ = nullptr;
      curLocalNumber_ = caller_number;
      curLocal_ = caller;
      ip = code_base + address;
      NEXT();
    }
  }
  SYNC();
  DoReturn();
  goto after_frame;
}
op_CALLHLL:
  NEED_OPERANDS(2);
  SYNC();
  CallHLL(*this);
  goto after_call;
op_CALLSYS : {
  NEED_OPERANDS(1);
  if constexpr (Mode == kLoopUntilPump) {
    if (Load32(ip) == kSystemCallPumpMessages) {
      ip += 4;
      goto leave;
    }
  }
  SYNC();
  ops::CALLSYS(*this);
  goto after_call;
}
op_FUNC:
  NEED_OPERANDS(1);
  SYNC();
  ops::MarkerError(*this, "FUNC");
  goto after_call;
op_EOF:
  NEED_OPERANDS(1);
  SYNC();
  ops::MarkerError(*this, "EOF");
  goto after_call;
op_ENDFUNC:
  NEED_OPERANDS(1);
  SYNC();
  ops::MarkerError(*this, "ENDFUNC");
  goto after_call;

  // ---- superinstructions (vm/detail/fused_ops.h) ----
  // Offsets are counted from `at`, the first instruction of the sequence: PUSHLOCALPAGE and
  // PUSHGLOBALPAGE take 2 bytes, PUSH and the jumps 6 (their operand 2 bytes in). Each handler
  // checks everything its instructions would check before it changes anything; when a check
  // fails it runs the first instruction alone (FALLBACK), which reports or grows the stack as
  // usual. ROOM(k): k pushes in a row fit without growing the stack.
#define FALLBACK(NAME)          \
  do {                          \
    op = uint32_t(Op::k##NAME); \
    goto op_##NAME;             \
  } while (0)
#define ROOM(k) (__builtin_expect(end - sp > (k), 1))
#define DEPTH(k) (__builtin_expect(sp - base >= (k), 1))
#define SLOT_OK(page, index) \
  (__builtin_expect((page) != nullptr && (index) < (page)->GetSlotCount(), 1))
#define JUMP_IF(cond, target_at)                  \
  do {                                            \
    if (cond) ip = code_base + Load32(target_at); \
  } while (0)

fop_LADDR:
  if (!ROOM(2)) FALLBACK(PUSHLOCALPAGE);
  sp[0] = uint32_t(curLocalNumber_);
  sp[1] = Load32(at + 4);
  sp += 2;
  ip = at + 8;
  NEXT();
fop_GADDR:
  if (!ROOM(2)) FALLBACK(PUSHGLOBALPAGE);
  sp[0] = uint32_t(globalNumber_);
  sp[1] = Load32(at + 4);
  sp += 2;
  ip = at + 8;
  NEXT();
fop_LREF : {
  const uint32_t index = Load32(at + 4);
  const CPage* page = curLocal_;
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  *sp++ = page->Slots()[index];
  ip = at + 10;
  NEXT();
}
fop_GREF : {
  const uint32_t index = Load32(at + 4);
  const CPage* page = FastPage(globalNumber_);
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHGLOBALPAGE);
  *sp++ = page->Slots()[index];
  ip = at + 10;
  NEXT();
}
fop_LREF_IFZ:
fop_LREF_IFNZ : {
  const uint32_t index = Load32(at + 4);
  const CPage* page = curLocal_;
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  const bool zero = page->Slots()[index] == 0;
  ip = at + 16;
  JUMP_IF(zero == (op == fused::kLREF_IFZ), at + 12);
  NEXT();
}
fop_LINC:
fop_LDEC : {
  const uint32_t index = Load32(at + 4);
  CPage* page = curLocal_;
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  page->Slots()[index] += op == fused::kLINC ? 1u : 0xFFFFFFFFu;
  ip = at + 10;
  NEXT();
}
fop_LSET_CONST : {
  const uint32_t index = Load32(at + 4);
  CPage* page = curLocal_;
  if (!ROOM(3) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  page->Slots()[index] = Load32(at + 10);
  ip = at + 18;
  NEXT();
}
fop_LADD_LOCAL : {
  const uint32_t target = Load32(at + 4);
  const uint32_t source = Load32(at + 12);
  CPage* page = curLocal_;
  if (!ROOM(4) || !SLOT_OK(page, source) || target >= page->GetSlotCount()) {
    FALLBACK(PUSHLOCALPAGE);
  }
  uint32_t* slots = page->Slots();
  slots[target] += slots[source];
  ip = at + 22;
  NEXT();
}
fop_LADDR_LREF : {
  const uint32_t index = Load32(at + 12);
  const CPage* page = curLocal_;
  if (!ROOM(4) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  sp[0] = uint32_t(curLocalNumber_);
  sp[1] = Load32(at + 4);
  sp[2] = page->Slots()[index];
  sp += 3;
  ip = at + 18;
  NEXT();
}
fop_LINC_JUMP:
fop_LDEC_JUMP : {
  const uint32_t index = Load32(at + 4);
  CPage* page = curLocal_;
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  page->Slots()[index] += op == fused::kLINC_JUMP ? 1u : 0xFFFFFFFFu;
  ip = code_base + Load32(at + 12);
  NEXT();
}
  // A local plus or minus a constant; the _RETURN forms go on to the RETURN that follows.
#define FUSED_LOCAL_ARITH(NAME, EXPR, THEN)                                 \
  fop_LREF_PUSH_##NAME : {                                                  \
    const uint32_t index = Load32(at + 4);                                  \
    const CPage* page = curLocal_;                                          \
    if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);         \
    const uint32_t a = page->Slots()[index];                                \
    const uint32_t b = Load32(at + 12);                                     \
    *sp++ = EXPR;                                                           \
    THEN;                                                                   \
  }
#define FUSED_THEN_NEXT \
  ip = at + 18;         \
  NEXT()
#define FUSED_THEN_RETURN           \
  at += 18;                         \
  ip = at + 2;                      \
  op = uint32_t(Op::kRETURN);       \
  goto op_RETURN
  FUSED_LOCAL_ARITH(PLUS, a + b, FUSED_THEN_NEXT)
  FUSED_LOCAL_ARITH(MINUS, a - b, FUSED_THEN_NEXT)
  FUSED_LOCAL_ARITH(PLUS_RETURN, a + b, FUSED_THEN_RETURN)
  FUSED_LOCAL_ARITH(MINUS_RETURN, a - b, FUSED_THEN_RETURN)
#undef FUSED_LOCAL_ARITH
#undef FUSED_THEN_NEXT
#undef FUSED_THEN_RETURN
  // A delegate read from a local or a global and called: the read, then DG_BEGIN_CALL.
fop_LREF_DG_CALL : {
  const uint32_t index = Load32(at + 4);
  const CPage* page = curLocal_;
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  *sp++ = page->Slots()[index];
  at += 10;
  ip = at + 2;
  op = fused::kDG_BEGIN_CALL;
  goto fop_DG_BEGIN_CALL;
}
fop_GREF_DG_CALL : {
  const uint32_t index = Load32(at + 4);
  const CPage* page = FastPage(globalNumber_);
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHGLOBALPAGE);
  *sp++ = page->Slots()[index];
  at += 10;
  ip = at + 2;
  op = fused::kDG_BEGIN_CALL;
  goto fop_DG_BEGIN_CALL;
}
  // A jump back to a delegate call loop's DG_CALL runs it without a dispatch of its own (the
  // target was checked when the table was built).
fop_JUMP_DG_CALL:
  at = code_base + Load32(at + 2);
  ip = at + 2;
  op = uint32_t(Op::kDG_CALL);
  goto op_DG_CALL;
  // These run their first instruction and go straight on to the call or return, one dispatch
  // fewer (the call or return then runs exactly as on its own).
fop_PUSH_CALL:
  if (!ROOM(1)) FALLBACK(PUSH);
  *sp++ = Load32(at + 2);
  at += 6;
  ip = at + 2;
  op = uint32_t(Op::kCALLFUNC);
  goto op_CALLFUNC;
fop_LREF_RETURN : {
  const uint32_t index = Load32(at + 4);
  const CPage* page = curLocal_;
  if (!ROOM(2) || !SLOT_OK(page, index)) FALLBACK(PUSHLOCALPAGE);
  *sp++ = page->Slots()[index];
  at += 10;
  ip = at + 2;
  op = uint32_t(Op::kRETURN);
  goto op_RETURN;
}
fop_PLUS_RETURN:
  if (!DEPTH(2)) FALLBACK(PLUS);
  sp[-2] += sp[-1];
  --sp;
  at += 2;
  ip = at + 2;
  op = uint32_t(Op::kRETURN);
  goto op_RETURN;
fop_PUSH_REF : {
  const uint32_t index = Load32(at + 2);
  if (!ROOM(1) || !DEPTH(1)) FALLBACK(PUSH);
  const CPage* page = FastPage(int32_t(sp[-1]));
  if (!SLOT_OK(page, index)) FALLBACK(PUSH);
  sp[-1] = page->Slots()[index];
  ip = at + 8;
  NEXT();
}
fop_PUSH_INC:
fop_PUSH_DEC : {
  const uint32_t index = Load32(at + 2);
  if (!ROOM(1) || !DEPTH(1)) FALLBACK(PUSH);
  CPage* page = FastPage(int32_t(sp[-1]));
  if (!SLOT_OK(page, index)) FALLBACK(PUSH);
  page->Slots()[index] += op == fused::kPUSH_INC ? 1u : 0xFFFFFFFFu;
  --sp;
  ip = at + 8;
  NEXT();
}
fop_ASSIGN_POP : {
  if (!DEPTH(3)) FALLBACK(ASSIGN);
  const uint32_t index = sp[-2];
  CPage* page = FastPage(int32_t(sp[-3]));
  if (!SLOT_OK(page, index)) FALLBACK(ASSIGN);
  page->Slots()[index] = sp[-1];
  sp -= 3;
  ip = at + 4;
  NEXT();
}
fop_PLUSA_POP:
fop_MINUSA_POP : {
  uint32_t index = 0;
  CPage* page = nullptr;
  if (DEPTH(3)) {
    index = sp[-2];
    page = FastPage(int32_t(sp[-3]));
  }
  if (!SLOT_OK(page, index)) {
    if (op == fused::kPLUSA_POP) FALLBACK(PLUSA);
    FALLBACK(MINUSA);
  }
  page->Slots()[index] += op == fused::kPLUSA_POP ? sp[-1] : 0u - sp[-1];
  sp -= 3;
  ip = at + 4;
  NEXT();
}
#define FUSED_PUSH_BINARY(NAME, EXPR)          \
  fop_PUSH_##NAME : {                          \
    if (!ROOM(1) || !DEPTH(1)) FALLBACK(PUSH); \
    const int32_t b = int32_t(Load32(at + 2)); \
    const int32_t a = int32_t(sp[-1]);         \
    sp[-1] = uint32_t(EXPR);                   \
    ip = at + 8;                               \
    NEXT();                                    \
  }
#define FUSED_COMPARE_IFZ(NAME, EXPR)          \
  fop_##NAME##_IFZ : {                         \
    if (!DEPTH(2)) FALLBACK(NAME);             \
    const int32_t b = int32_t(sp[-1]);         \
    const int32_t a = int32_t(sp[-2]);         \
    sp -= 2;                                   \
    ip = at + 8;                               \
    JUMP_IF(!(EXPR), at + 4);                  \
    NEXT();                                    \
  }                                            \
  fop_PUSH_##NAME##_IFZ : {                    \
    if (!ROOM(1) || !DEPTH(1)) FALLBACK(PUSH); \
    const int32_t b = int32_t(Load32(at + 2)); \
    const int32_t a = int32_t(*--sp);          \
    ip = at + 14;                              \
    JUMP_IF(!(EXPR), at + 10);                 \
    NEXT();                                    \
  }                                            \
  fop_LREF_PUSH_##NAME##_IFZ : {               \
    const uint32_t index = Load32(at + 4);     \
    const CPage* page = curLocal_;             \
    if (!ROOM(2) || !SLOT_OK(page, index)) {   \
      FALLBACK(PUSHLOCALPAGE);                 \
    }                                          \
    const int32_t a = int32_t(page->Slots()[index]); \
    const int32_t b = int32_t(Load32(at + 12)); \
    ip = at + 24;                              \
    JUMP_IF(!(EXPR), at + 20);                 \
    NEXT();                                    \
  }                                            \
  FUSED_PUSH_BINARY(NAME, EXPR)
  FUSED_PUSH_BINARY(PLUS, uint32_t(a) + uint32_t(b))
  FUSED_PUSH_BINARY(MINUS, uint32_t(a) - uint32_t(b))
  FUSED_PUSH_BINARY(MUL, uint32_t(a) * uint32_t(b))
  FUSED_COMPARE_IFZ(LT, a < b)
  FUSED_COMPARE_IFZ(GT, a > b)
  FUSED_COMPARE_IFZ(LTE, a <= b)
  FUSED_COMPARE_IFZ(GTE, a >= b)
  FUSED_COMPARE_IFZ(EQ, a == b)
  FUSED_COMPARE_IFZ(NE, a != b)
#undef FUSED_PUSH_BINARY
#undef FUSED_COMPARE_IFZ
#undef FALLBACK
#undef ROOM
#undef DEPTH
#undef SLOT_OK
#undef JUMP_IF

  // ---- delegate calls ----
  // The usual case runs inline: a delegate type the quick paths take (vm/ops_delegate.cpp works
  // the shapes out on the first call), no string argument, a target that is a plain function
  // with plain locals (entered as TryPlainCall would). Everything is checked before anything
  // changes; every other case, and every failure, goes to the full instruction. DG_BEGIN_CALL
  // (DG_CALLBEGIN then the loop's DG_CALL of the same type) goes on from the one to the other
  // with the delegate page it has just looked up.
op_DG_CALLBEGIN:
fop_DG_BEGIN_CALL : {
  const bool then_call = op == fused::kDG_BEGIN_CALL;
  op = uint32_t(Op::kDG_CALLBEGIN);
  NEED_OPERANDS(1);
  const uint32_t type_number = Load32(ip);
  if (type_number < delegateShapes_.size()) {
    const DelegateShape& shape = delegateShapes_[type_number];
    if (shape.quick && uint32_t(sp - base) >= shape.argumentCount + 1 &&
        end - sp > int32_t(shape.returnWords + 1)) {
      CPage* page = pages_.GetPage(int32_t(sp[-1]));
      if (page != nullptr && page->kind == kPageDelegate) {
        // The purge only shrinks a delegate page's list, which cannot fail; a list of plain
        // functions alone has nothing to purge.
        const int32_t entry_count = page->GetEntryCount();
        const DelegateEntry* entries = page->GetEntries();
        int32_t plain = 0;
        while (plain < entry_count && entries[plain].object == -1 && entries[plain].function >= 1) {
          ++plain;
        }
        if (plain != entry_count) page->PurgeDeadEntries();
        const uint32_t words = shape.returnWords;
        sp[0] = 0;  // the index of the next target, then a dummy last return value
        if (words != 0) sp[1] = shape.dummy[0];
        if (words == 2) sp[2] = shape.dummy[1];
        sp += 1 + words;
        ip += 4;
        if (then_call && shape.plainArguments) {
          // DG_CALL sees the words just pushed: the same type, the same page, index 0.
          at = ip;
          ip = at + 2;
          op = uint32_t(Op::kDG_CALL);
          dg_shape = &shape;
          dg_args = sp - shape.returnWords - 2 - shape.argumentCount;
          dg_page = page;
          dg_index = 0;
          goto dg_call_scan;
        }
        NEXT();
      }
    }
  }
  SYNC();
  ops::DG_CALLBEGIN(*this);
  goto after_call;
}
op_DG_CALL : {
  NEED_OPERANDS(2);
  const uint32_t type_number = Load32(ip);
  if (type_number < delegateShapes_.size()) {
    const DelegateShape& shape = delegateShapes_[type_number];
    const uint32_t n = shape.argumentCount;
    const uint32_t words = shape.returnWords;
    // [arguments (n), delegate, index, last return value (words)]
    if (shape.quick && shape.plainArguments && uint32_t(sp - base) >= words + 2 + n) {
      uint32_t* const args = sp - words - 2 - n;
      const CPage* page = pages_.GetPage(int32_t(args[n]));
      if (page != nullptr && page->kind == kPageDelegate) {
        dg_shape = &shape;
        dg_args = args;
        dg_page = page;
        dg_index = sp[-1 - int32_t(words)];
        goto dg_call_scan;
      }
    }
  }
  goto dg_call_full;
}
dg_call_scan : {
  // ip is past DG_CALL's opcode; the dg_ values describe the words on the stack.
  const uint32_t n = dg_shape->argumentCount;
  const uint32_t words = dg_shape->returnWords;
  uint32_t* const args = dg_args;
  const uint32_t count = uint32_t(dg_page->GetEntryCount());
  const DelegateEntry* entries = dg_page->GetEntries();
  uint32_t next = dg_index;
  // Entries whose object died since DG_CALLBEGIN are passed over.
  for (; next < count; ++next) {
    const DelegateEntry& entry = entries[next];
    if (entry.function < 1) continue;
    if (entry.object == -1) break;
    const CPage* object = GetPageOfKind(entry.object, kPageStruct);
    if (object != nullptr && object->serial == entry.serial) break;
  }
  if (next < count) {
    const DelegateEntry entry = entries[next];
    // -> [arguments, delegate, next + 1]; the callee's page gets the argument words. As
    // TryPlainCall: a plain function with plain locals, enough of them, the profiler off.
    if (entry.object == -1 && uint32_t(entry.function) < inlineCalls_.size()) {
      const InlineCall& call = inlineCalls_[uint32_t(entry.function)];
      if (call.plainLocals && n <= call.localCount && !profiling_ &&
          EnterPlainFrame(call.layout, call.localCount, args, n, uint32_t(ip + 8 - code_base))) {
        sp -= words;
        sp[-1] = next + 1;
        ip = code_base + call.codeOffset;
        NEXT();
      }
    }
  } else {
    const uint32_t end_offset = Load32(ip + 4);
    if (end_offset < uint32_t(code_end - code_base)) {
      // -> [last return value]
      for (uint32_t i = 0; i < words; ++i) args[i] = sp[int32_t(i) - int32_t(words)];
      sp = args + words;
      ip = code_base + end_offset;
      NEXT();
    }
  }
}
dg_call_full:
  SYNC();
  ops::DG_CALL(*this);
  goto after_call;

  // ---- the instruction families ----
#include "vm/detail/dispatch_families.inc"

  // ---- rare paths ----
op_undefined:
  op = Load16(at);  // the shadow table folds every value above 258 into one entry
  SYNC();
  UndefinedOpcode(op, at);
  goto after_call;
operand_overrun:
  SYNC();
  CodeOverrun(at);
  goto after_call;
stack_underflow:
  SYNC();
  StackUnderflow(need, OpName(op));
  goto after_call;
bad_jump:
  SYNC();
  BadJump(Load32(ip - 4), OpName(op));  // only reached for a target outside the code
  goto after_call;

after_call:
  // Out-of-line work may have grown the stack, moved the instruction pointer, freed pages or
  // changed the run state.
  curLocal_ = pages_.GetPage(curLocalNumber_);
  globalPage_ = pages_.GetPage(globalNumber_);
after_frame:
  // Calls and returns keep the cached pages themselves.
  RELOAD();
  if constexpr (Mode == kLoopOuter || Mode == kLoopUntilPump) {
    if (runState_ != kRunning) goto leave;
  } else if constexpr (Mode == kLoopNested) {
    if (!executing_ || runState_ == kEnded) goto leave;
  } else {
    goto leave;
  }
  DISPATCH();

leave:
  SYNC();

#undef SYNC
#undef RELOAD
#undef DISPATCH
#undef FAST_OP
#undef NEXT
#undef NEED_OPERANDS
#undef NEED_STACK
#undef PUSH_GROW
#undef FAMILY
#undef INT_BINARY
#undef FLOAT_BINARY
#undef FLOAT_COMPARE
#undef INT_COMPOUND
#undef FLOAT_COMPOUND
#undef COMPOUND
}

template void CPellixVM::Interpret<0>();
template void CPellixVM::Interpret<1>();
template void CPellixVM::Interpret<2>();
template void CPellixVM::Interpret<3>();

// ---- run loops ----

bool CPellixVM::Run() {
  for (;;) {
    if (runState_ == kRunning) {
      Interpret<kLoopOuter>();
    } else if (runState_ == kStopped) {
      StoppedLoop();
    } else {
      executing_ = false;
      return true;
    }
  }
}

bool CPellixVM::RunUntilSystemCall() {
  if (runState_ == kRunning) Interpret<kLoopUntilPump>();
  return true;
}

void CPellixVM::NestedRun() {
  if (executing_) Interpret<kLoopNested>();
  executing_ = true;
}

void CPellixVM::ExecuteOne() {
  Interpret<kLoopSingle>();
}

void CPellixVM::StoppedLoop() {
  auto pump = [this]() { return host_.winMsg != nullptr && host_.winMsg->PumpMessages(); };
  uint32_t count = 0;
  while (runState_ == kStopped) {
    while (!runFreely_) {
      if (!pump()) {
        runState_ = kEnded;
        return;
      }
      if (!runFreely_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (runState_ != kStopped) return;
    }
    if (!executing_) {
      // Nothing can run any more (the script stopped on an error or its end): keep the window
      // alive without spinning the processor until the player closes it. A headless run has
      // nobody to close it, so the run ends here.
      if (platform::NoticesGoToSink() || !pump()) {
        runState_ = kEnded;
        return;
      }
      traceHolder_.Trace(CodeOffset());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (++count >= 32) {
      count = 0;
      if (!pump()) {
        runState_ = kEnded;
        return;
      }
    }
    ExecuteOne();
    traceHolder_.Trace(CodeOffset());
    if (singleStep_) runFreely_ = false;
  }
}

}  // namespace brelvm
