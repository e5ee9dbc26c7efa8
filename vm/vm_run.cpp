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
#include "platform/window.h"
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
// Whether n arguments fit a function's locals; a function so that a count known to be 0 (the
// calls of the fixed-count instructions) is no comparison the compiler calls always true.
inline bool ArgumentsFit(uint32_t n, uint32_t localCount) {
  return n <= localCount;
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
  bool dg_then_call = false;  // DG_CALLBEGIN was reached from the fused DG_CALLBEGIN + DG_CALL
  // The current local page's slots, kept at hand for the fused local-variable instructions:
  // taken again wherever the current local page changes inside the loop (the inline calls and
  // returns) and after every piece of out-of-line work. No slots (count 0) without a local page.
  uint32_t* lslots = nullptr;
  uint32_t lcount = 0;
#define SLOT_WINDOW(PAGE, SLOTS, COUNT) \
  do {                                  \
    if (CPage* window_ = (PAGE)) {      \
      SLOTS = window_->Slots();         \
      COUNT = window_->GetSlotCount();  \
    } else {                            \
      SLOTS = nullptr;                  \
      COUNT = 0;                        \
    }                                   \
  } while (0)
#define LOCAL_WINDOW() SLOT_WINDOW(curLocal_, lslots, lcount)
  LOCAL_WINDOW();
  // The same for the global page, which only out-of-line work replaces.
  uint32_t* gslots = nullptr;
  uint32_t gcount = 0;
#define GLOBAL_WINDOW() SLOT_WINDOW(globalPage_, gslots, gcount)
  GLOBAL_WINDOW();

#define SYNC() (ip_ = ip, sp_ = sp)
#define RELOAD() (ip = ip_, sp = sp_, base = stackBase_, end = stackEnd_)
// A single step decodes the code itself, so the debugger steps through original instructions;
// the other loops read the shadow table, whose entries are already in range.
#define FAST_OP(p) \
  (*reinterpret_cast<const uint16_t*>(fast_delta + 2 * reinterpret_cast<uintptr_t>(p)))
// The opcode is not kept once the jump is taken: a handler that needs it (a report, a handler
// shared by two opcodes) reads it again from the code at `at` (CURRENT_OP), which every handler
// keeps at the start of the real instruction it is running.
#define DISPATCH()                                    \
  do {                                                \
    at = ip;                                          \
    uint32_t next_op;                                 \
    if constexpr (Mode == kLoopSingle) {              \
      next_op = Load16(ip);                           \
      if (next_op > kOpcodeLimit) next_op = kOpcodeLimit; \
    } else {                                          \
      next_op = FAST_OP(ip);                          \
    }                                                 \
    ip += 2;                                          \
    goto* kLabels[next_op];                           \
  } while (0)
#define CURRENT_OP() uint32_t(Load16(at))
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
      VariableError(*this, CURRENT_OP(), page);                                     \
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
    VariableError(*this, CURRENT_OP(), page);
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
    VariableError(*this, CURRENT_OP(), page);
    goto after_call;
  }
  page->Slots()[index] += (CURRENT_OP() == uint32_t(Op::kINC)) ? 1u : 0xFFFFFFFFu;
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
  if ((value == 0) == (CURRENT_OP() == uint32_t(Op::kIFZ))) {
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
  if (__builtin_expect(number < inlineCallCount_, 1)) {
    const InlineCall& call = inlineCalls_[number];
    const uint32_t count = call.argumentCount;
    if (__builtin_expect(call.usable, 1) && uint32_t(sp - base) >= count &&
        EnterPlainFrame(call.layout, call.localCount, sp - count, count,
                        uint32_t(ip - code_base))) {
      // The deepest argument word is the first argument, slot 0.
      sp -= count;
      ip = code_base + call.codeOffset;
      LOCAL_WINDOW();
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
  // The usual return, inline: from a plain call to a script caller, the callee's page (the
  // cached current one) holding only plain values and counted by nothing else. Checked first as
  // in op_CALLFUNC; DoReturn does every other case (and every return while profiling).
  const uint32_t kinds = frameKinds_.Size();
  const uint32_t locals = localPages_.Size();
  const uint32_t returns = returnAddresses_.Size();
  CPage* const page = curLocal_;
  if (__builtin_expect(kinds != 0 && locals >= 2 && returns != 0 && page != nullptr, 1)) {
    const int32_t number = int32_t(localPages_.At(locals - 1));
    const int32_t caller_number = int32_t(localPages_.At(locals - 2));
    const uint32_t address = returnAddresses_.At(returns - 1);
    if (__builtin_expect(frameKinds_.At(kinds - 1) == plainReturnKind_ &&
                             number == curLocalNumber_ &&
                             address < uint32_t(code_end - code_base) &&
                             page->kind == kPageLocal && page->refCount == 1 && page->plainSlots &&
                             page->busy == 0 && caller_number != number,
                         1)) {
      CPage* caller = nullptr;  // none below main
      if (caller_number != -1) {
        caller = pages_.GetPage(caller_number);
        if (__builtin_expect(caller == nullptr, 0)) goto return_in_full;
      }
      frameKinds_.DropFrom(kinds);
      localPages_.DropFrom(locals);
      returnAddresses_.DropFrom(returns);
      pages_.ReleasePlainLocalPage(number, page);
      // The global page stays where it is, as long as the freed page was not it.
      if (__builtin_expect(number == globalNumber_, 0)) {
        globalPage_ = nullptr;
        gcount = 0;
      }
      curLocalNumber_ = caller_number;
      curLocal_ = caller;
      LOCAL_WINDOW();
      ip = code_base + address;
      NEXT();
    }
  }
return_in_full:
  SYNC();
  DoReturn();
  goto after_frame;
}
op_CALLHLL : {
  NEED_OPERANDS(2);
  // The usual library call, inline: a built-in library's function taking and returning plain
  // values, all its arguments on the stack and the profiler off. The arguments go from the stack
  // straight into the slot array; the function may run script code or touch the VM, so the loop's
  // state is stored before the call and everything is taken again after it (after_call), as for
  // CallHLL, which does every other call.
  const uint32_t library_number = Load32(ip);
  const uint32_t function_number = Load32(ip + 4);
  if (library_number < inlineLibraryCount_) {
    const uint32_t first = inlineLibraryFirst_[library_number];
    if (function_number < inlineLibraryFirst_[library_number + 1] - first) {
      const InlineLibraryCall& call = inlineLibraryCalls_[first + function_number];
      const HLLDispatchFunction dispatch = call.usable ? call.library->dispatch : nullptr;
      if (dispatch != nullptr && !profiling_ && uint32_t(sp - base) >= call.argumentCount) {
        uint64_t args[kMaxInlineLibraryArguments];
        for (uint32_t n = call.argumentCount; n-- > 0;) args[n] = *--sp;
        const int32_t return_type = call.returnType;
        uint64_t result = 0;  // a function that writes no result yields 0
        ip += 8;
        SYNC();
        if (!dispatch(int32_t(function_number), args, &result)) {
          ReportLibraryCallFailure(library_number, function_number);
          goto after_call;
        }
        if (return_type != kTypeVoid) {
          RELOAD();
          PUSH_GROW(return_type == kTypeBool ? uint32_t(result & 0xFFu) : uint32_t(result));
          SYNC();
        }
        goto after_call;
      }
    }
  }
  SYNC();
  CallHLL(*this);
  goto after_call;
}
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
#define FALLBACK(NAME) goto op_##NAME
#define ROOM(k) (__builtin_expect(end - sp > (k), 1))
#define DEPTH(k) (__builtin_expect(sp - base >= (k), 1))
#define SLOT_OK(page, index) \
  (__builtin_expect((page) != nullptr && (index) < (page)->GetSlotCount(), 1))
// The fused local-variable instructions' check: slot `index` of the current local page exists.
#define LOCAL_OK(index) (__builtin_expect((index) < lcount, 1))
#define GLOBAL_OK(index) (__builtin_expect((index) < gcount, 1))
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
  if (!ROOM(2) || !LOCAL_OK(index)) FALLBACK(PUSHLOCALPAGE);
  *sp++ = lslots[index];
  ip = at + 10;
  NEXT();
}
fop_GREF : {
  const uint32_t index = Load32(at + 4);
  if (!ROOM(2) || !GLOBAL_OK(index)) FALLBACK(PUSHGLOBALPAGE);
  *sp++ = gslots[index];
  ip = at + 10;
  NEXT();
}
  // The variable forms come in pairs, L (the current local page) and G (the global page): V names
  // the letter, OK the slot check, SLOTS the page's slots, PAGE its number, FIRST the sequence's
  // first instruction. Each branch pair is written out twice with its constant, rather than
  // testing the opcode.
#define FUSED_VAR_BRANCH(NAME, JUMP_WHEN_ZERO, OK, SLOTS, FIRST) \
  fop_##NAME : {                                                 \
    const uint32_t index = Load32(at + 4);                       \
    if (!OK(index)) FALLBACK(FIRST);                             \
    const bool zero = SLOTS[index] == 0;                         \
    ip = at + 16;                                                \
    JUMP_IF(zero == (JUMP_WHEN_ZERO), at + 12);                  \
    NEXT();                                                      \
  }
#define FUSED_VAR_STEP(NAME, STEP, OK, SLOTS, FIRST) \
  fop_##NAME : {                                     \
    const uint32_t index = Load32(at + 4);           \
    if (!OK(index)) FALLBACK(FIRST);                 \
    SLOTS[index] += (STEP);                          \
    ip = at + 10;                                    \
    NEXT();                                          \
  }                                                  \
  fop_##NAME##_JUMP : {                              \
    const uint32_t index = Load32(at + 4);           \
    if (!OK(index)) FALLBACK(FIRST);                 \
    SLOTS[index] += (STEP);                          \
    ip = code_base + Load32(at + 12);                \
    NEXT();                                          \
  }
#define FUSED_VAR_FORMS(V, SELF, OK, SLOTS, PAGE, FIRST)        \
  FUSED_VAR_BRANCH(V##REF_IFZ, true, OK, SLOTS, FIRST)          \
  FUSED_VAR_BRANCH(V##REF_IFNZ, false, OK, SLOTS, FIRST)        \
  FUSED_VAR_STEP(V##INC, 1u, OK, SLOTS, FIRST)                  \
  FUSED_VAR_STEP(V##DEC, 0xFFFFFFFFu, OK, SLOTS, FIRST)         \
  fop_##V##SET_CONST : {                                        \
    const uint32_t index = Load32(at + 4);                      \
    if (!OK(index)) FALLBACK(FIRST);                            \
    SLOTS[index] = Load32(at + 10);                             \
    ip = at + 18;                                               \
    NEXT();                                                     \
  }                                                             \
  fop_##V##ADD_##SELF : {                                       \
    const uint32_t target = Load32(at + 4);                     \
    const uint32_t source = Load32(at + 12);                    \
    if (!OK(source) || !OK(target)) FALLBACK(FIRST);            \
    SLOTS[target] += SLOTS[source];                             \
    ip = at + 22;                                               \
    NEXT();                                                     \
  }                                                             \
  fop_##V##ADDR_##V##REF : {                                    \
    const uint32_t index = Load32(at + 12);                     \
    if (!ROOM(4) || !OK(index)) FALLBACK(FIRST);                \
    sp[0] = uint32_t(PAGE);                                     \
    sp[1] = Load32(at + 4);                                     \
    sp[2] = SLOTS[index];                                       \
    sp += 3;                                                    \
    ip = at + 18;                                               \
    NEXT();                                                     \
  }
  FUSED_VAR_FORMS(L, LOCAL, LOCAL_OK, lslots, curLocalNumber_, PUSHLOCALPAGE)
  FUSED_VAR_FORMS(G, GLOBAL, GLOBAL_OK, gslots, globalNumber_, PUSHGLOBALPAGE)
#undef FUSED_VAR_FORMS
#undef FUSED_VAR_STEP
#undef FUSED_VAR_BRANCH
  // A variable plus or minus a constant; the _RETURN forms go on to the RETURN that follows.
#define FUSED_VAR_ARITH(V, NAME, EXPR, THEN, OK, SLOTS, FIRST)  \
  fop_##V##REF_PUSH_##NAME : {                                  \
    const uint32_t index = Load32(at + 4);                      \
    if (!ROOM(2) || !OK(index)) FALLBACK(FIRST);                \
    const uint32_t a = SLOTS[index];                            \
    const uint32_t b = Load32(at + 12);                         \
    *sp++ = EXPR;                                               \
    THEN;                                                       \
  }
#define FUSED_LOCAL_ARITH(NAME, EXPR, THEN) \
  FUSED_VAR_ARITH(L, NAME, EXPR, THEN, LOCAL_OK, lslots, PUSHLOCALPAGE)
#define FUSED_THEN_NEXT \
  ip = at + 18;         \
  NEXT()
#define FUSED_THEN_RETURN           \
  at += 18;                         \
  ip = at + 2;                      \
  goto op_RETURN
  FUSED_LOCAL_ARITH(PLUS, a + b, FUSED_THEN_NEXT)
  FUSED_LOCAL_ARITH(MINUS, a - b, FUSED_THEN_NEXT)
  FUSED_LOCAL_ARITH(PLUS_RETURN, a + b, FUSED_THEN_RETURN)
  FUSED_LOCAL_ARITH(MINUS_RETURN, a - b, FUSED_THEN_RETURN)
  FUSED_VAR_ARITH(G, PLUS, a + b, FUSED_THEN_NEXT, GLOBAL_OK, gslots, PUSHGLOBALPAGE)
  FUSED_VAR_ARITH(G, MINUS, a - b, FUSED_THEN_NEXT, GLOBAL_OK, gslots, PUSHGLOBALPAGE)
#undef FUSED_LOCAL_ARITH
#undef FUSED_VAR_ARITH
#undef FUSED_THEN_NEXT
#undef FUSED_THEN_RETURN
  // A delegate read from a local or a global and called: the read, then DG_BEGIN_CALL.
#define FUSED_READ_DG_CALL(NAME, OK, SLOTS, FIRST, THEN)  \
  fop_##NAME : {                                          \
    const uint32_t index = Load32(at + 4);                \
    if (!ROOM(2) || !OK(index)) FALLBACK(FIRST);          \
    *sp++ = SLOTS[index];                                 \
    at += 10;                                             \
    ip = at + 2;                                          \
    goto fop_##THEN;                                      \
  }
  FUSED_READ_DG_CALL(LREF_DG_CALL, LOCAL_OK, lslots, PUSHLOCALPAGE, DG_BEGIN_CALL)
  FUSED_READ_DG_CALL(LREF_DG_CALL_A0, LOCAL_OK, lslots, PUSHLOCALPAGE, DG_BEGIN_CALL_A0)
  FUSED_READ_DG_CALL(LREF_DG_CALL_A1, LOCAL_OK, lslots, PUSHLOCALPAGE, DG_BEGIN_CALL_A1)
  FUSED_READ_DG_CALL(LREF_DG_CALL_A2, LOCAL_OK, lslots, PUSHLOCALPAGE, DG_BEGIN_CALL_A2)
  FUSED_READ_DG_CALL(GREF_DG_CALL, GLOBAL_OK, gslots, PUSHGLOBALPAGE, DG_BEGIN_CALL)
  FUSED_READ_DG_CALL(GREF_DG_CALL_A0, GLOBAL_OK, gslots, PUSHGLOBALPAGE, DG_BEGIN_CALL_A0)
  FUSED_READ_DG_CALL(GREF_DG_CALL_A1, GLOBAL_OK, gslots, PUSHGLOBALPAGE, DG_BEGIN_CALL_A1)
  FUSED_READ_DG_CALL(GREF_DG_CALL_A2, GLOBAL_OK, gslots, PUSHGLOBALPAGE, DG_BEGIN_CALL_A2)
#undef FUSED_READ_DG_CALL
  // A jump back to a delegate call loop's DG_CALL runs it without a dispatch of its own (the
  // table was built only where the target is a whole DG_CALL inside the code, operands and all).
fop_JUMP_DG_CALL : {
  at = code_base + Load32(at + 2);
  ip = at + 2;
  // The usual way back into the loop: the last target has returned and the list is done, so
  // [arguments, delegate, index, last result] becomes [last result] and the loop is left.
  const uint32_t type_number = Load32(ip);
  if (type_number < delegateShapeCount_) {
    const DelegateShape& shape = delegateShapes_[type_number];
    const uint32_t n = shape.argumentCount;
    const uint32_t words = shape.returnWords;
    if (shape.plainArguments && uint32_t(sp - base) >= words + 2 + n) {
      uint32_t* const args = sp - words - 2 - n;
      const CPage* page = pages_.GetPage(int32_t(args[n]));
      const uint32_t end_offset = Load32(ip + 4);
      if (page != nullptr && page->kind == kPageDelegate &&
          uint64_t(args[n + 1]) * sizeof(DelegateEntry) >= page->data.GetSize() &&
          end_offset < uint32_t(code_end - code_base)) {
        if (words != 0) args[0] = args[n + 2];
        if (words == 2) args[1] = args[n + 3];
        sp = args + words;
        ip = code_base + end_offset;
        NEXT();
      }
    }
  }
  goto dg_call_operands_checked;
}
  // The same for a type of a known class, its N argument words and W return words built in.
#define FUSED_JUMP_DG_CALL(N, W)                                                         \
  fop_JUMP_DG_CALL_A##N##R##W : {                                                        \
    at = code_base + Load32(at + 2);                                                     \
    ip = at + 2;                                                                         \
    if (DEPTH((N) + 2 + (W))) {                                                          \
      uint32_t* const args = sp - ((N) + 2 + (W));                                       \
      const CPage* page = pages_.GetPage(int32_t(args[N]));                              \
      const uint32_t end_offset = Load32(ip + 4);                                        \
      if (page != nullptr && page->kind == kPageDelegate &&                              \
          uint64_t(args[(N) + 1]) * sizeof(DelegateEntry) >= page->data.GetSize() &&     \
          end_offset < uint32_t(code_end - code_base)) {                                 \
        if constexpr ((W) == 1) args[0] = args[(N) + 2];                                 \
        sp = args + (W);                                                                 \
        ip = code_base + end_offset;                                                     \
        NEXT();                                                                          \
      }                                                                                  \
    }                                                                                    \
    goto dg_call_operands_checked;                                                       \
  }
  FUSED_JUMP_DG_CALL(0, 0)
  FUSED_JUMP_DG_CALL(0, 1)
  FUSED_JUMP_DG_CALL(1, 0)
  FUSED_JUMP_DG_CALL(1, 1)
  FUSED_JUMP_DG_CALL(2, 0)
  FUSED_JUMP_DG_CALL(2, 1)
#undef FUSED_JUMP_DG_CALL
  // These run their first instruction and go straight on to the call or return, one dispatch
  // fewer (the call or return then runs exactly as on its own).
fop_PUSH_CALL:
  if (!ROOM(1)) FALLBACK(PUSH);
  *sp++ = Load32(at + 2);
  at += 6;
  ip = at + 2;
  goto op_CALLFUNC;
fop_LREF_RETURN : {
  const uint32_t index = Load32(at + 4);
  if (!ROOM(2) || !LOCAL_OK(index)) FALLBACK(PUSHLOCALPAGE);
  *sp++ = lslots[index];
  at += 10;
  ip = at + 2;
  goto op_RETURN;
}
fop_PLUS_RETURN:
  if (!DEPTH(2)) FALLBACK(PLUS);
  sp[-2] += sp[-1];
  --sp;
  at += 2;
  ip = at + 2;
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
#define FUSED_PUSH_STEP(NAME, STEP)                 \
  fop_##NAME : {                                    \
    const uint32_t index = Load32(at + 2);          \
    if (!ROOM(1) || !DEPTH(1)) FALLBACK(PUSH);      \
    CPage* page = FastPage(int32_t(sp[-1]));        \
    if (!SLOT_OK(page, index)) FALLBACK(PUSH);      \
    page->Slots()[index] += (STEP);                 \
    --sp;                                           \
    ip = at + 8;                                    \
    NEXT();                                         \
  }
  FUSED_PUSH_STEP(PUSH_INC, 1u)
  FUSED_PUSH_STEP(PUSH_DEC, 0xFFFFFFFFu)
#undef FUSED_PUSH_STEP
fop_ASSIGN_POP : {
  if (!DEPTH(3)) FALLBACK(ASSIGN);
  const uint32_t index = sp[-2];
  if (int32_t(sp[-3]) == curLocalNumber_ && LOCAL_OK(index)) {
    lslots[index] = sp[-1];  // the usual case: an assignment to a local
  } else {
    CPage* page = FastPage(int32_t(sp[-3]));
    if (!SLOT_OK(page, index)) FALLBACK(ASSIGN);
    page->Slots()[index] = sp[-1];
  }
  sp -= 3;
  ip = at + 4;
  NEXT();
}
#define FUSED_COMPOUND_POP(NAME, FIRST, EXPR)       \
  fop_##NAME##_POP : {                              \
    uint32_t index = 0;                             \
    CPage* page = nullptr;                          \
    if (DEPTH(3)) {                                 \
      index = sp[-2];                               \
      page = FastPage(int32_t(sp[-3]));             \
    }                                               \
    if (!SLOT_OK(page, index)) FALLBACK(FIRST);     \
    page->Slots()[index] += (EXPR);                 \
    sp -= 3;                                        \
    ip = at + 4;                                    \
    NEXT();                                         \
  }
  FUSED_COMPOUND_POP(PLUSA, PLUSA, sp[-1])
  FUSED_COMPOUND_POP(MINUSA, MINUSA, 0u - sp[-1])
#undef FUSED_COMPOUND_POP
#define FUSED_PUSH_BINARY(NAME, EXPR)          \
  fop_PUSH_##NAME : {                          \
    if (!ROOM(1) || !DEPTH(1)) FALLBACK(PUSH); \
    const int32_t b = int32_t(Load32(at + 2)); \
    const int32_t a = int32_t(sp[-1]);         \
    sp[-1] = uint32_t(EXPR);                   \
    ip = at + 8;                               \
    NEXT();                                    \
  }
  // A variable compared with a constant, branching when the comparison fails.
#define FUSED_VAR_COMPARE_IFZ(V, NAME, EXPR, OK, SLOTS, FIRST) \
  fop_##V##REF_PUSH_##NAME##_IFZ : {                          \
    const uint32_t index = Load32(at + 4);                    \
    if (!OK(index)) FALLBACK(FIRST);                          \
    const int32_t a = int32_t(SLOTS[index]);                  \
    const int32_t b = int32_t(Load32(at + 12));               \
    ip = at + 24;                                             \
    JUMP_IF(!(EXPR), at + 20);                                \
    NEXT();                                                   \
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
  FUSED_VAR_COMPARE_IFZ(L, NAME, EXPR, LOCAL_OK, lslots, PUSHLOCALPAGE) \
  FUSED_VAR_COMPARE_IFZ(G, NAME, EXPR, GLOBAL_OK, gslots, PUSHGLOBALPAGE) \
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
#undef FUSED_VAR_COMPARE_IFZ
#undef FALLBACK
#undef ROOM
#undef DEPTH
#undef SLOT_OK
#undef LOCAL_OK
#undef GLOBAL_OK
#undef JUMP_IF

  // ---- delegate calls ----
  // The usual case runs inline: a delegate type the quick paths take (vm/ops_delegate.cpp works
  // the shapes out on the first call), no string argument, a target that is a plain function
  // with plain locals (entered as TryPlainCall would). Everything is checked before anything
  // changes; every other case, and every failure, goes to the full instruction. DG_BEGIN_CALL
  // (DG_CALLBEGIN then the loop's DG_CALL of the same type) goes on from the one to the other
  // with the delegate page it has just looked up.
  // DG_CALLBEGIN followed by DG_CALL of the same type. Both instructions are whole (the table is
  // built so). The usual case runs here: a type the loop takes, a live delegate page whose
  // entries are all plain functions (so DG_CALLBEGIN has nothing to purge and DG_CALL finds the
  // first entry live), and a first target entered as CALLFUNC enters its function:
  // [arguments (N), delegate] becomes [arguments, delegate, 1], without the dummy return value
  // DG_CALL would drop again at once. Anything else takes the general path. `N` is the type's
  // argument word count: read from its shape, or built in for a type of a known class.
#define DG_BEGIN_CALL_BODY(N)                                                                \
  do {                                                                                       \
    if (uint32_t(sp - base) >= (N) + 1 && end - sp > 1) {                                    \
      const CPage* page = pages_.GetPage(int32_t(sp[-1]));                                   \
      if (page != nullptr && page->kind == kPageDelegate) {                                  \
        const DelegateEntry* entries = page->GetEntries();                                   \
        uint32_t function = 0xFFFFFFFFu; /* none */                                          \
        if (page->data.GetSize() == sizeof(DelegateEntry)) {                                 \
          /* One target, the usual delegate. */                                             \
          if (entries[0].object == -1 && entries[0].function >= 1) {                         \
            function = uint32_t(entries[0].function);                                        \
          }                                                                                  \
        } else {                                                                             \
          const uint32_t entry_count = uint32_t(page->GetEntryCount());                      \
          uint32_t plain = 0;                                                                \
          while (plain < entry_count && entries[plain].object == -1 &&                       \
                 entries[plain].function >= 1) {                                             \
            ++plain;                                                                         \
          }                                                                                  \
          if (plain == entry_count && entry_count != 0) {                                    \
            function = uint32_t(entries[0].function);                                        \
          }                                                                                  \
        }                                                                                    \
        if (function < inlineCallCount_) {                                                   \
          const InlineCall& call = inlineCalls_[function];                                   \
          /* DG_CALL is 10 bytes from the 6-byte DG_CALLBEGIN; the target returns behind it. */ \
          if (call.plainLocals && ArgumentsFit((N), call.localCount) &&                      \
              EnterPlainFrame(call.layout, call.localCount, sp - 1 - (N), (N),               \
                              uint32_t(ip + 14 - code_base))) {                              \
            *sp++ = 1;                                                                       \
            ip = code_base + call.codeOffset;                                                \
            LOCAL_WINDOW();                                                                  \
            NEXT();                                                                          \
          }                                                                                  \
        }                                                                                    \
      }                                                                                      \
    }                                                                                        \
    dg_then_call = true; /* the general path goes on to DG_CALL */                           \
    goto op_DG_CALLBEGIN;                                                                    \
  } while (0)
fop_DG_BEGIN_CALL : {
  const uint32_t type_number = Load32(ip);
  if (type_number < delegateShapeCount_ && delegateShapes_[type_number].plainArguments) {
    const uint32_t n = delegateShapes_[type_number].argumentCount;
    DG_BEGIN_CALL_BODY(n);
  }
  dg_then_call = true;
  goto op_DG_CALLBEGIN;
}
fop_DG_BEGIN_CALL_A0:
  DG_BEGIN_CALL_BODY(0u);
fop_DG_BEGIN_CALL_A1:
  DG_BEGIN_CALL_BODY(1u);
fop_DG_BEGIN_CALL_A2:
  DG_BEGIN_CALL_BODY(2u);
#undef DG_BEGIN_CALL_BODY
op_DG_CALLBEGIN : {
  const bool then_call = dg_then_call;
  dg_then_call = false;
  NEED_OPERANDS(1);
  const uint32_t type_number = Load32(ip);
  if (type_number < delegateShapeCount_) {
    const DelegateShape& shape = delegateShapes_[type_number];
    // Read once: the stack writes below could otherwise make the compiler read them again.
    const uint32_t n = shape.argumentCount;
    const uint32_t words = shape.returnWords;
    if (shape.quick && uint32_t(sp - base) >= n + 1 && end - sp > 3) {
      CPage* page = pages_.GetPage(int32_t(sp[-1]));
      if (page != nullptr && page->kind == kPageDelegate) {
        // The purge only shrinks a delegate page's list, which cannot fail; a list of plain
        // functions alone has nothing to purge.
        const uint32_t entry_count = uint32_t(page->GetEntryCount());
        const DelegateEntry* entries = page->GetEntries();
        uint32_t plain = 0;
        while (plain < entry_count && entries[plain].object == -1 && entries[plain].function >= 1) {
          ++plain;
        }
        if (plain != entry_count) page->PurgeDeadEntries();
        const bool inline_arguments = shape.plainArguments;
        sp[0] = 0;  // the index of the next target, then a dummy last return value
        sp[1] = shape.dummy[0];
        sp[2] = shape.dummy[1];  // room for all three: end - sp > 3
        sp += 1 + words;
        ip += 4;
        if (then_call && inline_arguments) {
          // DG_CALL sees the words just pushed: the same type, the same page, index 0.
          at = ip;
          ip = at + 2;
          dg_shape = &shape;
          dg_args = sp - words - 2 - n;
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
op_DG_CALL:
  NEED_OPERANDS(2);
dg_call_operands_checked : {
  const uint32_t type_number = Load32(ip);
  if (type_number < delegateShapeCount_) {
    const DelegateShape& shape = delegateShapes_[type_number];
    const uint32_t n = shape.argumentCount;
    const uint32_t words = shape.returnWords;
    const bool inline_arguments = shape.plainArguments;
    // [arguments (n), delegate, index, last return value (words)]
    if (inline_arguments && uint32_t(sp - base) >= words + 2 + n) {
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
  const DelegateEntry* entries = dg_page->GetEntries();
  uint32_t next = dg_index;
  // The list is done once `next` entries take up the whole buffer (no division for the count).
  if (uint64_t(next) * sizeof(DelegateEntry) >= dg_page->data.GetSize()) {
    // The list is done: [arguments, delegate, index, last result] -> [last result].
    const uint32_t end_offset = Load32(ip + 4);
    if (end_offset < uint32_t(code_end - code_base)) {
      const uint32_t* result = sp - words;
      if (words != 0) args[0] = result[0];
      if (words == 2) args[1] = result[1];
      sp = args + words;
      ip = code_base + end_offset;
      NEXT();
    }
    goto dg_call_full;
  }
  const uint32_t count = uint32_t(dg_page->GetEntryCount());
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
    if (entry.object == -1 && uint32_t(entry.function) < inlineCallCount_) {
      const InlineCall& call = inlineCalls_[uint32_t(entry.function)];
      if (call.plainLocals && n <= call.localCount &&
          EnterPlainFrame(call.layout, call.localCount, args, n, uint32_t(ip + 8 - code_base))) {
        sp -= words;
        sp[-1] = next + 1;
        ip = code_base + call.codeOffset;
        LOCAL_WINDOW();
        NEXT();
      }
    }
  } else {
    // Only dead entries were left: the same end as above.
    dg_index = next;
    goto dg_call_scan;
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
  SYNC();
  // The shadow table folds every value above 258 into one entry: the code has the opcode.
  UndefinedOpcode(CURRENT_OP(), at);
  goto after_call;
operand_overrun:
  SYNC();
  CodeOverrun(at);
  goto after_call;
stack_underflow:
  SYNC();
  StackUnderflow(need, OpName(CURRENT_OP()));
  goto after_call;
bad_jump:
  SYNC();
  BadJump(Load32(ip - 4), OpName(CURRENT_OP()));  // only reached for a target outside the code
  goto after_call;

after_call:
  // Out-of-line work may have grown the stack, moved the instruction pointer, freed pages or
  // changed the run state.
  curLocal_ = pages_.GetPage(curLocalNumber_);
  globalPage_ = pages_.GetPage(globalNumber_);
after_frame:
  // Calls and returns keep the cached pages themselves.
  RELOAD();
  LOCAL_WINDOW();
  GLOBAL_WINDOW();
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
#undef SLOT_WINDOW
#undef LOCAL_WINDOW
#undef GLOBAL_WINDOW
#undef RELOAD
#undef DISPATCH
#undef CURRENT_OP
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

namespace {
constexpr uint32_t kPausedWaitMs = 16;
}  // namespace

void CPellixVM::StoppedLoop() {
  auto pump = [this]() { return host_.winMsg != nullptr && host_.winMsg->PumpMessages(); };
  uint32_t count = 0;
  while (runState_ == kStopped) {
    while (!runFreely_) {
      if (!pump()) {
        runState_ = kEnded;
        return;
      }
      // Paused: sleep until the next event or due timer (the debugger's windows keep ticking),
      // at most one frame, instead of waking every millisecond.
      if (!runFreely_) platform::WaitMessage(kPausedWaitMs);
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
