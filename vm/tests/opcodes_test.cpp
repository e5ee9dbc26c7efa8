// The opcode table against the instruction set: numbers, names, operand counts and kinds, the
// undefined values, and the lookups the interpreter and the assembler use.
#include "vm/opcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brelvm {
namespace {

using K = OperandKind;

// One expected table row. The length of operands doubles as the expected operand count, so the two
// cannot disagree.
struct OpcodeCase {
  uint16_t number;
  const char* name;
  std::vector<OperandKind> operands;
};

// A wide sample: every operand-count class, every operand kind, the edges of the value range and
// names that are easy to mistype.
const OpcodeCase kCases[] = {
    {0, "PUSH", {K::kInt}},
    {1, "POP", {}},
    {3, "REFREF", {}},
    {7, "NOT", {}},
    {24, "EQ", {}},
    {25, "ASSIGN", {}},
    {36, "F_ASSIGN", {}},
    {42, "DUP_X2", {}},
    {44, "JUMP", {K::kCodeOffset}},
    {45, "IFZ", {K::kCodeOffset}},
    {46, "IFNZ", {K::kCodeOffset}},
    {47, "RETURN", {}},
    {48, "CALLFUNC", {K::kFunction}},
    {64, "F_PUSH", {K::kFloat}},
    {65, "S_PUSH", {K::kString}},
    {68, "S_ASSIGN", {}},
    {70, "S_REF", {}},
    {78, "SR_ASSIGN", {}},
    {79, "SR_REF", {K::kStruct}},
    {81, "A_ALLOC", {}},
    {89, "MSG", {K::kMessage}},
    {90, "CALLHLL", {K::kLibrary, K::kLibraryFunction}},
    {91, "PUSHSTRUCTPAGE", {}},
    {92, "CALLMETHOD", {K::kFunction}},
    {95, "CMD_SWITCH", {K::kSwitch}},
    {96, "CMD_STRSWITCH", {K::kSwitch}},
    {97, "FUNC", {K::kFunction}},
    {98, "EOF", {K::kFileName}},
    {99, "CALLSYS", {K::kSystemCall}},
    {102, "SWAP", {}},
    {105, "S_LENGTHBYTE", {}},
    {109, "R_ASSIGN", {}},
    {111, "ASSERT", {}},
    {117, "S_LENGTHBYTE2", {}},
    {118, "NEW", {}},
    {119, "DELETE", {}},
    {126, "ENDFUNC", {K::kFunction}},
    {129, "LOCALCREATE", {K::kLocalSlot, K::kStruct}},
    {130, "LOCALDELETE", {K::kLocalSlot}},
    {137, "A_INSERT", {}},
    {141, "ITOB", {}},
    {144, "A_SORT", {}},
    {150, "OBJSWAP", {}},
    {152, "SR_REF2", {K::kStruct}},
    {155, "S_POPBACK2", {}},
    {175, "A_FIND", {}},
    {176, "A_REVERSE", {}},
    {241, "A_SORT_MEM", {}},
    {244, "DG_CALL", {K::kDelegateType, K::kCodeOffset}},
    {253, "DG_NEW_FROM_METHOD", {}},
    {255, "DG_CALLBEGIN", {K::kDelegateType}},
    {256, "DG_NEW", {}},
    {257, "DG_STR_TO_METHOD", {}},
    {258, "STOF", {}},
};

TEST(OpcodeTable, SampleMatchesTheInstructionSet) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const OpcodeInfo* info = FindOpcode(c.number);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->number(), c.number);
    // Fatal, because the loop below uses the expected count to index the entry's operands.
    ASSERT_EQ(info->operandCount, c.operands.size());
    for (size_t i = 0; i < c.operands.size(); ++i) EXPECT_EQ(info->operands[i], c.operands[i]);
    // An entry has two operand slots, and those it does not use must hold kNone.
    for (size_t i = c.operands.size(); i < 2; ++i) EXPECT_EQ(info->operands[i], K::kNone);
    // An instruction takes 2 bytes for its number and 4 for each operand: POP is 2 bytes long,
    // PUSH 6 and CALLHLL 10.
    EXPECT_EQ(info->size(), 2u + 4u * c.operands.size());
    // Compares pointers, so both lookups must arrive at the very same entry and not just at equal
    // ones.
    EXPECT_EQ(FindOpcodeByName(c.name), info);
  }
}

TEST(OpcodeTable, ExactlyTheDefinedValuesExist) {
  // The undefined values between 0 and 258.
  std::set<uint32_t> undefined = {43,  69,  71,  74,  75,  76,  80,  93,  94,  100, 101,
                                  103, 107, 108, 110, 138, 139, 140, 145, 146, 151};
  for (uint32_t n = 156; n <= 174; ++n) undefined.insert(n);
  for (uint32_t n = 177; n <= 240; ++n) undefined.insert(n);
  // Guards the list itself: 21 single values, 19 from 156 to 174 and 64 from 177 to 240 make 104.
  // A value typed twice would vanish in the set and fail here.
  ASSERT_EQ(undefined.size(), 104u);

  size_t defined = 0;
  for (uint32_t n = 0; n < kOpcodeLimit; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(FindOpcode(n) == nullptr, undefined.count(n) == 1);
    if (FindOpcode(n)) ++defined;
  }
  // 0 to 258 are 259 values, and 259 - 104 = 155. The table must have exactly that many entries,
  // so none can be out of reach of the lookup by number.
  EXPECT_EQ(defined, 155u);
  EXPECT_EQ(kOpcodeTable.size(), 155u);
  EXPECT_EQ(FindOpcode(259), nullptr);
  EXPECT_EQ(FindOpcode(0xFFFF), nullptr);
  // Does not fit in 16 bits. Narrowed before the range check it would turn into 0 and wrongly find
  // PUSH.
  EXPECT_EQ(FindOpcode(0x10000), nullptr);
}

TEST(OpcodeTable, NamesAndNumbersAreUniqueAndOrdered) {
  std::set<std::string_view> names;
  // Starts below 0 so that opcode 0 passes the strict comparison. Numbers that rise at every step
  // are also unique.
  int previous = -1;
  size_t withOperands = 0;
  for (const auto& info : kOpcodeTable) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_GT(int(info.number()), previous) << info.name;
    previous = info.number();
    EXPECT_LE(info.operandCount, 2);
    // Kinds are set exactly for the operands that exist.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(info.operands[i] != K::kNone, i < info.operandCount);
    if (info.operandCount > 0) ++withOperands;
  }
  // 19 instructions with one operand, 3 with two.
  EXPECT_EQ(withOperands, 22u);
}

TEST(OpcodeTable, LookupByNameIsExact) {
  EXPECT_EQ(FindOpcodeByName("push"), nullptr);
  EXPECT_EQ(FindOpcodeByName("PUSH "), nullptr);
  EXPECT_EQ(FindOpcodeByName(""), nullptr);
  // S_LENGTH is a prefix of S_LENGTHBYTE, so a lookup that compared only the beginning could mix
  // up 104 and 105.
  EXPECT_EQ(FindOpcodeByName("S_LENGTHBYTE")->number(), 105);
  EXPECT_EQ(FindOpcodeByName("S_LENGTH")->number(), 104);
  // The lookups also have to work in constant expressions; a wrong result here stops the build
  // instead of failing at run time.
  static_assert(FindOpcodeByName("DG_CALL")->op == Op::kDG_CALL);
  static_assert(GetOpcode(Op::kCALLHLL).operandCount == 2);
  static_assert(OpcodeName(Op::kEOF) == "EOF");
}

TEST(SystemCallTable, NamesAndNumbers) {
  struct Case {
    int32_t number;
    const char* name;
  } cases[] = {{0, "system.Exit"},       {5, "system.Reset"},        {6, "system.Output"},
               {9, "system.ResumeLoad"}, {15, "system.Error"},       {20, "system.PumpMessages"},
               {24, "system.GroupSave"}, {28, "system.CopySaveFile"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SystemCallName(c.number), c.name);
    EXPECT_EQ(FindSystemCall(c.name), c.number);
  }
  // Covers a gap inside the range, a negative number and the number just after 28. All of them
  // give an empty name.
  for (int32_t n : {1, 2, 3, 4, -1, 29}) EXPECT_TRUE(SystemCallName(n).empty()) << n;
  // Undefined numbers have an empty name, so searching for "" must not return one of them. -1
  // means not found.
  EXPECT_EQ(FindSystemCall(""), -1);
  EXPECT_EQ(FindSystemCall("system.exit"), -1);
}

}  // namespace
}  // namespace brelvm
