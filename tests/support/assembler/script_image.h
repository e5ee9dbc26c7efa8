// A script file's contents with every name resolved to a number, laid out the way the chunks store
// them. The builder (program.h) produces it; the chunk writer (chunk_writer.h) turns it into bytes.
// Every field is plain data, so a test can change anything (an argument count, a code offset, a
// record type) between the two steps to make a file the loader must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scriptasm {

// A variable, argument, member or global. `group` is written for globals only.
struct Variable {
  std::string name;
  int32_t type = 0;
  int32_t structType = -1;
  int32_t rank = 0;
  int32_t group = -1;
};

// A function (FUNC) or a function / delegate type (FNCT, DELG; no code offset and no CRC there).
struct FunctionRecord {
  uint32_t codeOffset = 0;
  std::string name;
  int32_t returnType = 0;
  int32_t returnStructType = -1;
  int32_t argumentCount = 0;  // words a call passes: a reference pair counts two
  uint32_t crc = 0;
  std::vector<Variable> variables;  // arguments first
};

struct StructDefinition {
  std::string name;
  int32_t constructor = -1;
  int32_t destructor = -1;
  std::vector<Variable> members;
};

// One GSET record. The payload written depends on `type`: 11 writes `word` as the float's bits,
// 12 writes `text`, every other type writes `word` (so a test can write types the loader refuses).
struct GlobalInit {
  int32_t global = 0;
  int32_t type = 0;
  uint32_t word = 0;
  std::string text;
};

struct LibraryParameter {
  std::string name;
  int32_t type = 0;
};

struct LibraryFunction {
  std::string name;
  int32_t returnType = 0;
  std::vector<LibraryParameter> parameters;
};

struct Library {
  std::string name;
  std::vector<LibraryFunction> functions;
};

// Case type 2: integer cases; 4: case values are string-constant numbers.
struct SwitchDefinition {
  int32_t caseType = 2;
  int32_t defaultOffset = -1;
  std::vector<std::pair<int32_t, int32_t>> cases;  // (value, code offset)
};

struct ScriptImage {
  std::vector<uint8_t> code;
  std::vector<std::string> messages;  // plain texts; scrambled when written
  std::vector<FunctionRecord> functions;
  std::vector<StructDefinition> structs;
  std::vector<Variable> globals;
  std::vector<GlobalInit> globalInits;
  std::vector<Library> libraries;
  std::vector<SwitchDefinition> switches;
  std::vector<std::string> strings;
  std::vector<std::string> fileNames;
  std::vector<FunctionRecord> functionTypes;
  std::vector<FunctionRecord> delegateTypes;
  std::vector<std::string> objectGroups;

  int32_t mainFunction = -1;
  int32_t msgfFunction = -1;
  uint32_t gameVersion = 100;
  uint32_t formatVersion = 7;
  uint32_t keyCode = 0;
  // The unread first words of FNCT and DELG.
  uint32_t functionTypeHeader = 0;
  uint32_t delegateTypeHeader = 0;
  // The word after the MSG1 count, which the loader requires to be 0.
  uint32_t messageReserved = 0;
  uint8_t messageKey = 0x60;
};

}  // namespace scriptasm
