// Writes debug-information files (".DebugA") for tests: a plain description of the contents is laid
// down field by field and wrapped in the "PDBG" container with a zlib stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct DebugTypeDesc {
  int32_t code = 0;
  int32_t rank = 0;
  std::string name;
};

struct DebugArgumentDesc {
  DebugTypeDesc type;
  std::string name;
  // Written as it is; the default fields follow only when it is 1.
  int32_t has_default = 0;
  int32_t default_int = 0;
  float default_float = 0.0f;
  std::string default_text;
  std::string second_text;
  std::string third_text;
};

struct DebugFunctionDesc {
  uint32_t head_word = 0;
  std::string name;
  DebugTypeDesc return_type;
  std::vector<DebugArgumentDesc> arguments;
  std::string file;
  int32_t line = 0;
};

struct DebugStructDesc {
  std::string name;
  std::string file;
  int32_t line = 0;
  std::vector<DebugFunctionDesc> functions;
};

struct DebugConstDesc {
  std::string name;
  DebugTypeDesc type;
  int32_t int_value = 0;
  float float_value = 0.0f;
  std::string string_value;
  std::string file;
  int32_t line = 0;
};

struct DebugVarSourceDesc {
  uint32_t head_word = 0;
  std::string name;
  int32_t numbers[5] = {};
  DebugTypeDesc type;
  int32_t number6 = 0;
  // Written only from variable-source format 1 on.
  int32_t number7 = -1;
  int32_t int_value = 0;
  float float_value = 0.0f;
  std::string string_value;
};

// A variable source with its numbers by meaning (see debug_records.h): kind, index, function,
// line, first cell, cell after the name, type detail.
struct DebugVarSourcePlace {
  int32_t kind = 0;
  int32_t index = 0;
  int32_t function = -1;
  int32_t line = 0;
  int32_t column = 0;
  int32_t end_column = 0;
  int32_t type_detail = -1;
};
DebugVarSourceDesc MakeVarSource(const std::string& name, const DebugTypeDesc& type,
                                 const DebugVarSourcePlace& place);

struct DebugSourceDesc {
  std::string name;
  std::string text;
};

struct DebugFileDesc {
  // 3 leaves the constants out of the body.
  int32_t version = 4;
  uint32_t key_word = 0;
  // One list of line addresses per source file (0xFFFFFFFF: no code on that line).
  std::vector<std::vector<uint32_t>> address_maps;
  std::vector<DebugSourceDesc> sources;
  std::vector<DebugFunctionDesc> functions;
  std::vector<DebugStructDesc> structs;
  std::vector<DebugConstDesc> constants;
  int32_t var_source_format = 1;
  std::vector<std::vector<DebugVarSourceDesc>> var_source_lists;
};

// The uncompressed body.
std::vector<uint8_t> WriteDebugFileBody(const DebugFileDesc& desc);

// The container around a body: the zlib stream of `body`, announced with `unpacked_size` (the
// body's size when negative) and followed by `trailing` bytes.
std::vector<uint8_t> WrapDebugFileBody(const std::vector<uint8_t>& body, int32_t version,
                                       uint32_t key_word = 0, int32_t unpacked_size = -1,
                                       const std::vector<uint8_t>& trailing = {});

// The whole file.
std::vector<uint8_t> WriteDebugFile(const DebugFileDesc& desc);

}  // namespace testsupport
