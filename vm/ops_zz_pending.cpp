// Stand-ins for the instruction families that are not linked in yet: each reports a VM error
// naming its instruction. They are weak, so a family's real definition replaces them. This file
// must stay last among the library's sources (hence its name): the linker takes a member of a
// static library for the first definition it finds in member order, and a weak stand-in found
// first would keep the real family file out of the program.
#include "vm/ops.h"
#include "vm/pellix_vm.h"

namespace brelvm::ops {

// Supplies fallback bodies for instruction handlers, so that a program that calls them still links
// where no other definition is present. Every function does the same thing: it passes an
// instruction name and the text "not available" to InstructionError and hands that call's result
// straight back. None of them reads or moves an operand itself, and they share no state beyond the
// vm the caller passes in. The choice between a fallback and a real handler is made symbol by
// symbol at link time, so nothing here tests at run time which one is in use.
__attribute__((weak)) bool S_PUSH(CPellixVM& vm) {
  return vm.InstructionError("S_PUSH", "not available");
}
__attribute__((weak)) bool S_POP(CPellixVM& vm) {
  return vm.InstructionError("S_POP", "not available");
}
// The literal is typed by hand and nothing ties it to the function name. A copied block needs both
// changed, because the second argument is the same throughout and the name alone tells the reader
// of the error which instruction was reached.
__attribute__((weak)) bool S_ADD(CPellixVM& vm) {
  return vm.InstructionError("S_ADD", "not available");
}
__attribute__((weak)) bool S_ASSIGN(CPellixVM& vm) {
  return vm.InstructionError("S_ASSIGN", "not available");
}
__attribute__((weak)) bool S_REF(CPellixVM& vm) {
  return vm.InstructionError("S_REF", "not available");
}
__attribute__((weak)) bool S_NE(CPellixVM& vm) {
  return vm.InstructionError("S_NE", "not available");
}
__attribute__((weak)) bool S_EQ(CPellixVM& vm) {
  return vm.InstructionError("S_EQ", "not available");
}
// Replacement goes by single function, not by family. If a linked file defines S_LT and S_GT
// strongly but not S_LTE, the first two come from that file and S_LTE still reports its error from
// here.
__attribute__((weak)) bool S_LT(CPellixVM& vm) {
  return vm.InstructionError("S_LT", "not available");
}
__attribute__((weak)) bool S_GT(CPellixVM& vm) {
  return vm.InstructionError("S_GT", "not available");
}
__attribute__((weak)) bool S_LTE(CPellixVM& vm) {
  return vm.InstructionError("S_LTE", "not available");
}
__attribute__((weak)) bool S_GTE(CPellixVM& vm) {
  return vm.InstructionError("S_GTE", "not available");
}
__attribute__((weak)) bool S_LENGTH(CPellixVM& vm) {
  return vm.InstructionError("S_LENGTH", "not available");
}
__attribute__((weak)) bool S_LENGTHBYTE(CPellixVM& vm) {
  return vm.InstructionError("S_LENGTHBYTE", "not available");
}
// The linker compares whole mangled names, which cover the namespace and the parameter types as
// well. A real S_LENGTH2 therefore has to live in brelvm::ops and take exactly CPellixVM&. With a
// const reference it would be a separate overload, and calls that pass a plain CPellixVM&
// signature would still land in this body.
__attribute__((weak)) bool S_LENGTH2(CPellixVM& vm) {
  return vm.InstructionError("S_LENGTH2", "not available");
}
__attribute__((weak)) bool S_LENGTHBYTE2(CPellixVM& vm) {
  return vm.InstructionError("S_LENGTHBYTE2", "not available");
}
__attribute__((weak)) bool S_EMPTY(CPellixVM& vm) {
  return vm.InstructionError("S_EMPTY", "not available");
}
__attribute__((weak)) bool S_FIND(CPellixVM& vm) {
  return vm.InstructionError("S_FIND", "not available");
}
__attribute__((weak)) bool S_GETPART(CPellixVM& vm) {
  return vm.InstructionError("S_GETPART", "not available");
}
__attribute__((weak)) bool S_MOD(CPellixVM& vm) {
  return vm.InstructionError("S_MOD", "not available");
}
__attribute__((weak)) bool S_PLUSA2(CPellixVM& vm) {
  return vm.InstructionError("S_PLUSA2", "not available");
}
__attribute__((weak)) bool S_ERASE2(CPellixVM& vm) {
  return vm.InstructionError("S_ERASE2", "not available");
}
__attribute__((weak)) bool S_PUSHBACK2(CPellixVM& vm) {
  return vm.InstructionError("S_PUSHBACK2", "not available");
}
__attribute__((weak)) bool S_POPBACK2(CPellixVM& vm) {
  return vm.InstructionError("S_POPBACK2", "not available");
}
__attribute__((weak)) bool C_REF(CPellixVM& vm) {
  return vm.InstructionError("C_REF", "not available");
}
__attribute__((weak)) bool C_ASSIGN(CPellixVM& vm) {
  return vm.InstructionError("C_ASSIGN", "not available");
}
// Without the weak attribute, a second linked definition of I_STRING would be a duplicate symbol
// error. The replacement has to be an ordinary strong definition: if both are weak, the linker
// simply keeps the first one it meets.
__attribute__((weak)) bool I_STRING(CPellixVM& vm) {
  return vm.InstructionError("I_STRING", "not available");
}
__attribute__((weak)) bool FTOS(CPellixVM& vm) {
  return vm.InstructionError("FTOS", "not available");
}
__attribute__((weak)) bool STOI(CPellixVM& vm) {
  return vm.InstructionError("STOI", "not available");
}
__attribute__((weak)) bool STOF(CPellixVM& vm) {
  return vm.InstructionError("STOF", "not available");
}
__attribute__((weak)) bool SR_POP(CPellixVM& vm) {
  return vm.InstructionError("SR_POP", "not available");
}
__attribute__((weak)) bool SR_ASSIGN(CPellixVM& vm) {
  return vm.InstructionError("SR_ASSIGN", "not available");
}
__attribute__((weak)) bool SR_REF(CPellixVM& vm) {
  return vm.InstructionError("SR_REF", "not available");
}
__attribute__((weak)) bool SR_REF2(CPellixVM& vm) {
  return vm.InstructionError("SR_REF2", "not available");
}
__attribute__((weak)) bool NEW(CPellixVM& vm) {
  return vm.InstructionError("NEW", "not available");
}
__attribute__((weak)) bool OBJSWAP(CPellixVM& vm) {
  return vm.InstructionError("OBJSWAP", "not available");
}
// The linker takes a library member whole, so one unresolved reference to A_ALLOC brings in all
// the other bodies of this file too. That is why the file's place in the library matters to every
// handler defined here, not just to the one that was asked for.
__attribute__((weak)) bool A_ALLOC(CPellixVM& vm) {
  return vm.InstructionError("A_ALLOC", "not available");
}
__attribute__((weak)) bool A_REALLOC(CPellixVM& vm) {
  return vm.InstructionError("A_REALLOC", "not available");
}
__attribute__((weak)) bool A_FREE(CPellixVM& vm) {
  return vm.InstructionError("A_FREE", "not available");
}
__attribute__((weak)) bool A_NUMOF(CPellixVM& vm) {
  return vm.InstructionError("A_NUMOF", "not available");
}
__attribute__((weak)) bool A_COPY(CPellixVM& vm) {
  return vm.InstructionError("A_COPY", "not available");
}
__attribute__((weak)) bool A_FILL(CPellixVM& vm) {
  return vm.InstructionError("A_FILL", "not available");
}
__attribute__((weak)) bool A_TEMP(CPellixVM& vm) {
  return vm.InstructionError("A_TEMP", "not available");
}
__attribute__((weak)) bool A_PUSHBACK(CPellixVM& vm) {
  return vm.InstructionError("A_PUSHBACK", "not available");
}
__attribute__((weak)) bool A_POPBACK(CPellixVM& vm) {
  return vm.InstructionError("A_POPBACK", "not available");
}
__attribute__((weak)) bool A_EMPTY(CPellixVM& vm) {
  return vm.InstructionError("A_EMPTY", "not available");
}
__attribute__((weak)) bool A_ERASE(CPellixVM& vm) {
  return vm.InstructionError("A_ERASE", "not available");
}
__attribute__((weak)) bool A_INSERT(CPellixVM& vm) {
  return vm.InstructionError("A_INSERT", "not available");
}
__attribute__((weak)) bool A_SORT(CPellixVM& vm) {
  return vm.InstructionError("A_SORT", "not available");
}
__attribute__((weak)) bool A_FIND(CPellixVM& vm) {
  return vm.InstructionError("A_FIND", "not available");
}
__attribute__((weak)) bool A_REVERSE(CPellixVM& vm) {
  return vm.InstructionError("A_REVERSE", "not available");
}
__attribute__((weak)) bool A_SORT_MEM(CPellixVM& vm) {
  return vm.InstructionError("A_SORT_MEM", "not available");
}
// A handler whose address is stored, as in a dispatch table, follows the same choice: &CMD_SWITCH
// refers to the symbol, so the table entry points at whichever definition the linker kept.
__attribute__((weak)) bool CMD_SWITCH(CPellixVM& vm) {
  return vm.InstructionError("CMD_SWITCH", "not available");
}
__attribute__((weak)) bool CMD_STRSWITCH(CPellixVM& vm) {
  return vm.InstructionError("CMD_STRSWITCH", "not available");
}
// The preprocessor knows nothing of namespaces. If an included header defined a macro called
// ASSERT, it would be expanded here before the compiler saw a function, so such a header must stay
// out of this file.
__attribute__((weak)) bool ASSERT(CPellixVM& vm) {
  return vm.InstructionError("ASSERT", "not available");
}
// Case alone separates this name from the keyword delete, and NEW from new. The Windows headers
// define DELETE as a macro, so the caution given for ASSERT applies here as well.
__attribute__((weak)) bool DELETE(CPellixVM& vm) {
  return vm.InstructionError("DELETE", "not available");
}
__attribute__((weak)) bool SP_INIT(CPellixVM& vm) {
  return vm.InstructionError("SP_INIT", "not available");
}
__attribute__((weak)) bool SP_INC(CPellixVM& vm) {
  return vm.InstructionError("SP_INC", "not available");
}
__attribute__((weak)) bool SP_DEC(CPellixVM& vm) {
  return vm.InstructionError("SP_DEC", "not available");
}
__attribute__((weak)) bool DG_SET(CPellixVM& vm) {
  return vm.InstructionError("DG_SET", "not available");
}
__attribute__((weak)) bool DG_ADD(CPellixVM& vm) {
  return vm.InstructionError("DG_ADD", "not available");
}
__attribute__((weak)) bool DG_CALL(CPellixVM& vm) {
  return vm.InstructionError("DG_CALL", "not available");
}
__attribute__((weak)) bool DG_NUMOF(CPellixVM& vm) {
  return vm.InstructionError("DG_NUMOF", "not available");
}
__attribute__((weak)) bool DG_EXIST(CPellixVM& vm) {
  return vm.InstructionError("DG_EXIST", "not available");
}
__attribute__((weak)) bool DG_ERASE(CPellixVM& vm) {
  return vm.InstructionError("DG_ERASE", "not available");
}
__attribute__((weak)) bool DG_CLEAR(CPellixVM& vm) {
  return vm.InstructionError("DG_CLEAR", "not available");
}
__attribute__((weak)) bool DG_COPY(CPellixVM& vm) {
  return vm.InstructionError("DG_COPY", "not available");
}
__attribute__((weak)) bool DG_ASSIGN(CPellixVM& vm) {
  return vm.InstructionError("DG_ASSIGN", "not available");
}
__attribute__((weak)) bool DG_PLUSA(CPellixVM& vm) {
  return vm.InstructionError("DG_PLUSA", "not available");
}
__attribute__((weak)) bool DG_POP(CPellixVM& vm) {
  return vm.InstructionError("DG_POP", "not available");
}
// A misspelt name compiles without complaint, since a namespace function needs no earlier
// declaration. It would define a function nobody calls and leave the intended symbol unresolved at
// link time.
__attribute__((weak)) bool DG_NEW_FROM_METHOD(CPellixVM& vm) {
  return vm.InstructionError("DG_NEW_FROM_METHOD", "not available");
}
__attribute__((weak)) bool DG_MINUSA(CPellixVM& vm) {
  return vm.InstructionError("DG_MINUSA", "not available");
}
__attribute__((weak)) bool DG_CALLBEGIN(CPellixVM& vm) {
  return vm.InstructionError("DG_CALLBEGIN", "not available");
}
__attribute__((weak)) bool DG_NEW(CPellixVM& vm) {
  return vm.InstructionError("DG_NEW", "not available");
}
__attribute__((weak)) bool DG_STR_TO_METHOD(CPellixVM& vm) {
  return vm.InstructionError("DG_STR_TO_METHOD", "not available");
}
__attribute__((weak)) bool MSG(CPellixVM& vm) {
  return vm.InstructionError("MSG", "not available");
}
__attribute__((weak)) bool CALLSYS(CPellixVM& vm) {
  return vm.InstructionError("CALLSYS", "not available");
}
// Here the caller supplies the name, so one body can report many instructions: MarkerError(vm,
// "X") ends in InstructionError("X", "not available"). The pointer is forwarded without a null
// check or a copy. A replacement has to keep both parameter types.
__attribute__((weak)) bool MarkerError(CPellixVM& vm, const char* name) {
  return vm.InstructionError(name, "not available");
}

}  // namespace brelvm::ops
