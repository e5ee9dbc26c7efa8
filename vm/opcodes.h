// The instruction set of the script VM as data: every opcode's number, name, operand count and
// operand kinds. The interpreter dispatches on `Op`, the assembler and the debugger read the table.
//
// Encoding: a 16-bit opcode followed by 0, 1 or 2 operand words of 32 bits, little-endian and
// packed without alignment, so an instruction is 2, 6 or 10 bytes long. Of the values 0 to 258,
// 155 are instructions; the others are undefined and stop the script when met.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brelvm {

// The opcodes, named exactly as the instruction names the VM shows in its error texts.
enum class Op : uint16_t {
  kPUSH = 0,
  kPOP = 1,
  kREF = 2,
  kREFREF = 3,
  kPUSHGLOBALPAGE = 4,
  kPUSHLOCALPAGE = 5,
  kNEG = 6,
  kNOT = 7,
  kCOMPL = 8,
  kPLUS = 9,
  kMINUS = 10,
  kMUL = 11,
  kDIV = 12,
  kMOD = 13,
  kAND = 14,
  kOR = 15,
  kXOR = 16,
  kLSHIFT = 17,
  kRSHIFT = 18,
  kLT = 19,
  kGT = 20,
  kLTE = 21,
  kGTE = 22,
  kNE = 23,
  kEQ = 24,
  kASSIGN = 25,
  kPLUSA = 26,
  kMINUSA = 27,
  kMULA = 28,
  kDIVA = 29,
  kMODA = 30,
  kANDA = 31,
  kORA = 32,
  kXORA = 33,
  kLSHIFTA = 34,
  kRSHIFTA = 35,
  kF_ASSIGN = 36,
  kF_PLUSA = 37,
  kF_MINUSA = 38,
  kF_MULA = 39,
  kF_DIVA = 40,
  kDUP2 = 41,
  kDUP_X2 = 42,
  kJUMP = 44,
  kIFZ = 45,
  kIFNZ = 46,
  kRETURN = 47,
  kCALLFUNC = 48,
  kINC = 49,
  kDEC = 50,
  kFTOI = 51,
  kITOF = 52,
  kF_NEG = 53,
  kF_PLUS = 54,
  kF_MINUS = 55,
  kF_MUL = 56,
  kF_DIV = 57,
  kF_LT = 58,
  kF_GT = 59,
  kF_LTE = 60,
  kF_GTE = 61,
  kF_NE = 62,
  kF_EQ = 63,
  kF_PUSH = 64,
  kS_PUSH = 65,
  kS_POP = 66,
  kS_ADD = 67,
  kS_ASSIGN = 68,
  kS_REF = 70,
  kS_NE = 72,
  kS_EQ = 73,
  kSR_POP = 77,
  kSR_ASSIGN = 78,
  kSR_REF = 79,
  kA_ALLOC = 81,
  kA_REALLOC = 82,
  kA_FREE = 83,
  kA_NUMOF = 84,
  kA_COPY = 85,
  kA_FILL = 86,
  kC_REF = 87,
  kC_ASSIGN = 88,
  kMSG = 89,
  kCALLHLL = 90,
  kPUSHSTRUCTPAGE = 91,
  kCALLMETHOD = 92,
  kCMD_SWITCH = 95,
  kCMD_STRSWITCH = 96,
  kFUNC = 97,
  kEOF = 98,
  kCALLSYS = 99,
  kSWAP = 102,
  kS_LENGTH = 104,
  kS_LENGTHBYTE = 105,
  kI_STRING = 106,
  kR_ASSIGN = 109,
  kASSERT = 111,
  kS_LT = 112,
  kS_GT = 113,
  kS_LTE = 114,
  kS_GTE = 115,
  kS_LENGTH2 = 116,
  kS_LENGTHBYTE2 = 117,
  kNEW = 118,
  kDELETE = 119,
  kSP_INIT = 120,
  kA_TEMP = 121,
  kDUP = 122,
  kOVER = 123,
  kSP_INC = 124,
  kSP_DEC = 125,
  kENDFUNC = 126,
  kR_EQ = 127,
  kR_NE = 128,
  kLOCALCREATE = 129,
  kLOCALDELETE = 130,
  kSTOI = 131,
  kA_PUSHBACK = 132,
  kA_POPBACK = 133,
  kS_EMPTY = 134,
  kA_EMPTY = 135,
  kA_ERASE = 136,
  kA_INSERT = 137,
  kITOB = 141,
  kS_FIND = 142,
  kS_GETPART = 143,
  kA_SORT = 144,
  kFTOS = 147,
  kS_MOD = 148,
  kS_PLUSA2 = 149,
  kOBJSWAP = 150,
  kSR_REF2 = 152,
  kS_ERASE2 = 153,
  kS_PUSHBACK2 = 154,
  kS_POPBACK2 = 155,
  kA_FIND = 175,
  kA_REVERSE = 176,
  kA_SORT_MEM = 241,
  kDG_SET = 242,
  kDG_ADD = 243,
  kDG_CALL = 244,
  kDG_NUMOF = 245,
  kDG_EXIST = 246,
  kDG_ERASE = 247,
  kDG_CLEAR = 248,
  kDG_COPY = 249,
  kDG_ASSIGN = 250,
  kDG_PLUSA = 251,
  kDG_POP = 252,
  kDG_NEW_FROM_METHOD = 253,
  kDG_MINUSA = 254,
  kDG_CALLBEGIN = 255,
  kDG_NEW = 256,
  kDG_STR_TO_METHOD = 257,
  kSTOF = 258,
};

// What an operand word means.
enum class OperandKind : uint8_t {
  kNone = 0,
  kInt,              // an immediate int
  kFloat,            // the bits of an immediate float
  kCodeOffset,       // a byte offset into the code
  kFunction,         // a function number
  kString,           // a string constant number
  kMessage,          // a message number
  kStruct,           // a struct number
  kLocalSlot,        // a slot index of the current local page
  kLibrary,          // a library number
  kLibraryFunction,  // a function number inside the library named by the operand before it
  kSwitch,           // a switch-table number
  kSystemCall,       // a system function number
  kDelegateType,     // a delegate-type number
  kFileName,         // a source-file number
};

struct OpcodeInfo {
  Op op;
  std::string_view name;
  uint8_t operandCount;
  std::array<OperandKind, 2> operands;

  constexpr uint16_t number() const { return uint16_t(op); }
  // Bytes of the whole instruction: opcode and operand words.
  constexpr uint32_t size() const { return 2u + 4u * operandCount; }
};

// One past the highest opcode value.
inline constexpr uint16_t kOpcodeLimit = 259;
inline constexpr size_t kDefinedOpcodeCount = 155;

// Every defined instruction, in opcode order.
inline constexpr std::array<OpcodeInfo, kDefinedOpcodeCount> kOpcodeTable = {{
    {Op::kPUSH, "PUSH", 1, {OperandKind::kInt}},
    {Op::kPOP, "POP", 0, {}},
    {Op::kREF, "REF", 0, {}},
    {Op::kREFREF, "REFREF", 0, {}},
    {Op::kPUSHGLOBALPAGE, "PUSHGLOBALPAGE", 0, {}},
    {Op::kPUSHLOCALPAGE, "PUSHLOCALPAGE", 0, {}},
    {Op::kNEG, "NEG", 0, {}},
    {Op::kNOT, "NOT", 0, {}},
    {Op::kCOMPL, "COMPL", 0, {}},
    {Op::kPLUS, "PLUS", 0, {}},
    {Op::kMINUS, "MINUS", 0, {}},
    {Op::kMUL, "MUL", 0, {}},
    {Op::kDIV, "DIV", 0, {}},
    {Op::kMOD, "MOD", 0, {}},
    {Op::kAND, "AND", 0, {}},
    {Op::kOR, "OR", 0, {}},
    {Op::kXOR, "XOR", 0, {}},
    {Op::kLSHIFT, "LSHIFT", 0, {}},
    {Op::kRSHIFT, "RSHIFT", 0, {}},
    {Op::kLT, "LT", 0, {}},
    {Op::kGT, "GT", 0, {}},
    {Op::kLTE, "LTE", 0, {}},
    {Op::kGTE, "GTE", 0, {}},
    {Op::kNE, "NE", 0, {}},
    {Op::kEQ, "EQ", 0, {}},
    {Op::kASSIGN, "ASSIGN", 0, {}},
    {Op::kPLUSA, "PLUSA", 0, {}},
    {Op::kMINUSA, "MINUSA", 0, {}},
    {Op::kMULA, "MULA", 0, {}},
    {Op::kDIVA, "DIVA", 0, {}},
    {Op::kMODA, "MODA", 0, {}},
    {Op::kANDA, "ANDA", 0, {}},
    {Op::kORA, "ORA", 0, {}},
    {Op::kXORA, "XORA", 0, {}},
    {Op::kLSHIFTA, "LSHIFTA", 0, {}},
    {Op::kRSHIFTA, "RSHIFTA", 0, {}},
    {Op::kF_ASSIGN, "F_ASSIGN", 0, {}},
    {Op::kF_PLUSA, "F_PLUSA", 0, {}},
    {Op::kF_MINUSA, "F_MINUSA", 0, {}},
    {Op::kF_MULA, "F_MULA", 0, {}},
    {Op::kF_DIVA, "F_DIVA", 0, {}},
    {Op::kDUP2, "DUP2", 0, {}},
    {Op::kDUP_X2, "DUP_X2", 0, {}},
    {Op::kJUMP, "JUMP", 1, {OperandKind::kCodeOffset}},
    {Op::kIFZ, "IFZ", 1, {OperandKind::kCodeOffset}},
    {Op::kIFNZ, "IFNZ", 1, {OperandKind::kCodeOffset}},
    {Op::kRETURN, "RETURN", 0, {}},
    {Op::kCALLFUNC, "CALLFUNC", 1, {OperandKind::kFunction}},
    {Op::kINC, "INC", 0, {}},
    {Op::kDEC, "DEC", 0, {}},
    {Op::kFTOI, "FTOI", 0, {}},
    {Op::kITOF, "ITOF", 0, {}},
    {Op::kF_NEG, "F_NEG", 0, {}},
    {Op::kF_PLUS, "F_PLUS", 0, {}},
    {Op::kF_MINUS, "F_MINUS", 0, {}},
    {Op::kF_MUL, "F_MUL", 0, {}},
    {Op::kF_DIV, "F_DIV", 0, {}},
    {Op::kF_LT, "F_LT", 0, {}},
    {Op::kF_GT, "F_GT", 0, {}},
    {Op::kF_LTE, "F_LTE", 0, {}},
    {Op::kF_GTE, "F_GTE", 0, {}},
    {Op::kF_NE, "F_NE", 0, {}},
    {Op::kF_EQ, "F_EQ", 0, {}},
    {Op::kF_PUSH, "F_PUSH", 1, {OperandKind::kFloat}},
    {Op::kS_PUSH, "S_PUSH", 1, {OperandKind::kString}},
    {Op::kS_POP, "S_POP", 0, {}},
    {Op::kS_ADD, "S_ADD", 0, {}},
    {Op::kS_ASSIGN, "S_ASSIGN", 0, {}},
    {Op::kS_REF, "S_REF", 0, {}},
    {Op::kS_NE, "S_NE", 0, {}},
    {Op::kS_EQ, "S_EQ", 0, {}},
    {Op::kSR_POP, "SR_POP", 0, {}},
    {Op::kSR_ASSIGN, "SR_ASSIGN", 0, {}},
    {Op::kSR_REF, "SR_REF", 1, {OperandKind::kStruct}},
    {Op::kA_ALLOC, "A_ALLOC", 0, {}},
    {Op::kA_REALLOC, "A_REALLOC", 0, {}},
    {Op::kA_FREE, "A_FREE", 0, {}},
    {Op::kA_NUMOF, "A_NUMOF", 0, {}},
    {Op::kA_COPY, "A_COPY", 0, {}},
    {Op::kA_FILL, "A_FILL", 0, {}},
    {Op::kC_REF, "C_REF", 0, {}},
    {Op::kC_ASSIGN, "C_ASSIGN", 0, {}},
    {Op::kMSG, "MSG", 1, {OperandKind::kMessage}},
    {Op::kCALLHLL, "CALLHLL", 2, {OperandKind::kLibrary, OperandKind::kLibraryFunction}},
    {Op::kPUSHSTRUCTPAGE, "PUSHSTRUCTPAGE", 0, {}},
    {Op::kCALLMETHOD, "CALLMETHOD", 1, {OperandKind::kFunction}},
    {Op::kCMD_SWITCH, "CMD_SWITCH", 1, {OperandKind::kSwitch}},
    {Op::kCMD_STRSWITCH, "CMD_STRSWITCH", 1, {OperandKind::kSwitch}},
    {Op::kFUNC, "FUNC", 1, {OperandKind::kFunction}},
    {Op::kEOF, "EOF", 1, {OperandKind::kFileName}},
    {Op::kCALLSYS, "CALLSYS", 1, {OperandKind::kSystemCall}},
    {Op::kSWAP, "SWAP", 0, {}},
    {Op::kS_LENGTH, "S_LENGTH", 0, {}},
    {Op::kS_LENGTHBYTE, "S_LENGTHBYTE", 0, {}},
    {Op::kI_STRING, "I_STRING", 0, {}},
    {Op::kR_ASSIGN, "R_ASSIGN", 0, {}},
    {Op::kASSERT, "ASSERT", 0, {}},
    {Op::kS_LT, "S_LT", 0, {}},
    {Op::kS_GT, "S_GT", 0, {}},
    {Op::kS_LTE, "S_LTE", 0, {}},
    {Op::kS_GTE, "S_GTE", 0, {}},
    {Op::kS_LENGTH2, "S_LENGTH2", 0, {}},
    {Op::kS_LENGTHBYTE2, "S_LENGTHBYTE2", 0, {}},
    {Op::kNEW, "NEW", 0, {}},
    {Op::kDELETE, "DELETE", 0, {}},
    {Op::kSP_INIT, "SP_INIT", 0, {}},
    {Op::kA_TEMP, "A_TEMP", 0, {}},
    {Op::kDUP, "DUP", 0, {}},
    {Op::kOVER, "OVER", 0, {}},
    {Op::kSP_INC, "SP_INC", 0, {}},
    {Op::kSP_DEC, "SP_DEC", 0, {}},
    {Op::kENDFUNC, "ENDFUNC", 1, {OperandKind::kFunction}},
    {Op::kR_EQ, "R_EQ", 0, {}},
    {Op::kR_NE, "R_NE", 0, {}},
    {Op::kLOCALCREATE, "LOCALCREATE", 2, {OperandKind::kLocalSlot, OperandKind::kStruct}},
    {Op::kLOCALDELETE, "LOCALDELETE", 1, {OperandKind::kLocalSlot}},
    {Op::kSTOI, "STOI", 0, {}},
    {Op::kA_PUSHBACK, "A_PUSHBACK", 0, {}},
    {Op::kA_POPBACK, "A_POPBACK", 0, {}},
    {Op::kS_EMPTY, "S_EMPTY", 0, {}},
    {Op::kA_EMPTY, "A_EMPTY", 0, {}},
    {Op::kA_ERASE, "A_ERASE", 0, {}},
    {Op::kA_INSERT, "A_INSERT", 0, {}},
    {Op::kITOB, "ITOB", 0, {}},
    {Op::kS_FIND, "S_FIND", 0, {}},
    {Op::kS_GETPART, "S_GETPART", 0, {}},
    {Op::kA_SORT, "A_SORT", 0, {}},
    {Op::kFTOS, "FTOS", 0, {}},
    {Op::kS_MOD, "S_MOD", 0, {}},
    {Op::kS_PLUSA2, "S_PLUSA2", 0, {}},
    {Op::kOBJSWAP, "OBJSWAP", 0, {}},
    {Op::kSR_REF2, "SR_REF2", 1, {OperandKind::kStruct}},
    {Op::kS_ERASE2, "S_ERASE2", 0, {}},
    {Op::kS_PUSHBACK2, "S_PUSHBACK2", 0, {}},
    {Op::kS_POPBACK2, "S_POPBACK2", 0, {}},
    {Op::kA_FIND, "A_FIND", 0, {}},
    {Op::kA_REVERSE, "A_REVERSE", 0, {}},
    {Op::kA_SORT_MEM, "A_SORT_MEM", 0, {}},
    {Op::kDG_SET, "DG_SET", 0, {}},
    {Op::kDG_ADD, "DG_ADD", 0, {}},
    {Op::kDG_CALL, "DG_CALL", 2, {OperandKind::kDelegateType, OperandKind::kCodeOffset}},
    {Op::kDG_NUMOF, "DG_NUMOF", 0, {}},
    {Op::kDG_EXIST, "DG_EXIST", 0, {}},
    {Op::kDG_ERASE, "DG_ERASE", 0, {}},
    {Op::kDG_CLEAR, "DG_CLEAR", 0, {}},
    {Op::kDG_COPY, "DG_COPY", 0, {}},
    {Op::kDG_ASSIGN, "DG_ASSIGN", 0, {}},
    {Op::kDG_PLUSA, "DG_PLUSA", 0, {}},
    {Op::kDG_POP, "DG_POP", 0, {}},
    {Op::kDG_NEW_FROM_METHOD, "DG_NEW_FROM_METHOD", 0, {}},
    {Op::kDG_MINUSA, "DG_MINUSA", 0, {}},
    {Op::kDG_CALLBEGIN, "DG_CALLBEGIN", 1, {OperandKind::kDelegateType}},
    {Op::kDG_NEW, "DG_NEW", 0, {}},
    {Op::kDG_STR_TO_METHOD, "DG_STR_TO_METHOD", 0, {}},
    {Op::kSTOF, "STOF", 0, {}},
}};

namespace detail {
constexpr std::array<int16_t, kOpcodeLimit> BuildOpcodeIndex() {
  std::array<int16_t, kOpcodeLimit> index{};
  for (auto& entry : index) entry = -1;
  for (size_t i = 0; i < kOpcodeTable.size(); ++i) index[kOpcodeTable[i].number()] = int16_t(i);
  return index;
}
inline constexpr std::array<int16_t, kOpcodeLimit> kOpcodeIndex = BuildOpcodeIndex();
}  // namespace detail

// The instruction of an opcode value, null for an undefined value or one above 258.
constexpr const OpcodeInfo* FindOpcode(uint32_t number) {
  if (number >= kOpcodeLimit) return nullptr;
  int16_t i = detail::kOpcodeIndex[number];
  return i < 0 ? nullptr : &kOpcodeTable[size_t(i)];
}
constexpr const OpcodeInfo& GetOpcode(Op op) {
  return *FindOpcode(uint16_t(op));
}
// By exact (case-sensitive) name, null when no instruction has it.
constexpr const OpcodeInfo* FindOpcodeByName(std::string_view name) {
  for (const auto& info : kOpcodeTable) {
    if (info.name == name) return &info;
  }
  return nullptr;
}
constexpr std::string_view OpcodeName(Op op) {
  return GetOpcode(op).name;
}

// A readable name of an operand kind ("code offset", "function number", ...).
std::string_view OperandKindName(OperandKind kind);

// The system functions of CALLSYS, numbered 0 to 28; 1 to 4 are not implemented and have no name.
inline constexpr int32_t kSystemCallCount = 29;
// The name the script knows system function n by ("system.Output"), empty for 1 to 4 and for a
// number outside 0 to 28.
std::string_view SystemCallName(int32_t number);
// The number of a system function by name, -1 when there is none.
int32_t FindSystemCall(std::string_view name);

}  // namespace brelvm
