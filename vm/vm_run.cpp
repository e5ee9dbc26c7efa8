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

#define SYNC() (ip_ = ip, sp_ = sp)
#define RELOAD() (ip = ip_, sp = sp_, base = stackBase_, end = stackEnd_)
#define DISPATCH()                                    \
  do {                                                \
    at = ip;                                          \
    op = Load16(ip);                                  \
    ip += 2;                                          \
    goto* kLabels[op < kOpcodeLimit ? op : kOpcodeLimit]; \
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
op_RETURN:
  SYNC();
  DoReturn();
  goto after_frame;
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

  // ---- the instruction families ----
#include "vm/detail/dispatch_families.inc"

  // ---- rare paths ----
op_undefined:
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
      // alive without spinning the processor.
      if (!pump()) {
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
