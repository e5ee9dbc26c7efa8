// The instruction families handled outside the dispatch loop. Each is a free function that reads
// its operands, pops, works and pushes through the VM, and returns false after reporting a
// failure. The dispatch loop calls the one named after the opcode.
#pragma once

namespace brelvm {

class CPellixVM;

namespace ops {

// Strings.
bool S_PUSH(CPellixVM& vm);
bool S_POP(CPellixVM& vm);
bool S_ADD(CPellixVM& vm);
bool S_ASSIGN(CPellixVM& vm);
bool S_REF(CPellixVM& vm);
bool S_NE(CPellixVM& vm);
bool S_EQ(CPellixVM& vm);
bool S_LT(CPellixVM& vm);
bool S_GT(CPellixVM& vm);
bool S_LTE(CPellixVM& vm);
bool S_GTE(CPellixVM& vm);
bool S_LENGTH(CPellixVM& vm);
bool S_LENGTHBYTE(CPellixVM& vm);
bool S_LENGTH2(CPellixVM& vm);
bool S_LENGTHBYTE2(CPellixVM& vm);
bool S_EMPTY(CPellixVM& vm);
bool S_FIND(CPellixVM& vm);
bool S_GETPART(CPellixVM& vm);
bool S_MOD(CPellixVM& vm);
bool S_PLUSA2(CPellixVM& vm);
bool S_ERASE2(CPellixVM& vm);
bool S_PUSHBACK2(CPellixVM& vm);
bool S_POPBACK2(CPellixVM& vm);
bool C_REF(CPellixVM& vm);
bool C_ASSIGN(CPellixVM& vm);

// Conversions that make or read strings.
bool I_STRING(CPellixVM& vm);
bool FTOS(CPellixVM& vm);
bool STOI(CPellixVM& vm);
bool STOF(CPellixVM& vm);

// Structs and variable swap.
bool SR_POP(CPellixVM& vm);
bool SR_ASSIGN(CPellixVM& vm);
bool SR_REF(CPellixVM& vm);
bool SR_REF2(CPellixVM& vm);
bool NEW(CPellixVM& vm);
bool OBJSWAP(CPellixVM& vm);

// Arrays.
bool A_ALLOC(CPellixVM& vm);
bool A_REALLOC(CPellixVM& vm);
bool A_FREE(CPellixVM& vm);
bool A_NUMOF(CPellixVM& vm);
bool A_COPY(CPellixVM& vm);
bool A_FILL(CPellixVM& vm);
bool A_TEMP(CPellixVM& vm);
bool A_PUSHBACK(CPellixVM& vm);
bool A_POPBACK(CPellixVM& vm);
bool A_EMPTY(CPellixVM& vm);
bool A_ERASE(CPellixVM& vm);
bool A_INSERT(CPellixVM& vm);
bool A_SORT(CPellixVM& vm);
bool A_FIND(CPellixVM& vm);
bool A_REVERSE(CPellixVM& vm);
bool A_SORT_MEM(CPellixVM& vm);

// Switches.
bool CMD_SWITCH(CPellixVM& vm);
bool CMD_STRSWITCH(CPellixVM& vm);

// Assertions and page references.
bool ASSERT(CPellixVM& vm);
bool DELETE(CPellixVM& vm);
bool SP_INIT(CPellixVM& vm);
bool SP_INC(CPellixVM& vm);
bool SP_DEC(CPellixVM& vm);

// Delegates.
bool DG_SET(CPellixVM& vm);
bool DG_ADD(CPellixVM& vm);
bool DG_CALL(CPellixVM& vm);
bool DG_NUMOF(CPellixVM& vm);
bool DG_EXIST(CPellixVM& vm);
bool DG_ERASE(CPellixVM& vm);
bool DG_CLEAR(CPellixVM& vm);
bool DG_COPY(CPellixVM& vm);
bool DG_ASSIGN(CPellixVM& vm);
bool DG_PLUSA(CPellixVM& vm);
bool DG_POP(CPellixVM& vm);
bool DG_NEW_FROM_METHOD(CPellixVM& vm);
bool DG_MINUSA(CPellixVM& vm);
bool DG_CALLBEGIN(CPellixVM& vm);
// Works out the delegate types' shapes for the quick call paths (once the script is loaded).
void BuildDelegateShapes(CPellixVM& vm);
bool DG_NEW(CPellixVM& vm);
bool DG_STR_TO_METHOD(CPellixVM& vm);

// Markers, messages, system calls (the system calls themselves come with the libraries).
bool MSG(CPellixVM& vm);
bool CALLSYS(CPellixVM& vm);
bool MarkerError(CPellixVM& vm, const char* name);

}  // namespace ops
}  // namespace brelvm
