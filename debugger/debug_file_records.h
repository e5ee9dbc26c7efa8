// The record views the debug-information file hands out: functions with their arguments, structs
// with their member functions, constants and variable sources. The debug file owns every record;
// callers never delete the pointers, which stay valid until the next load or the file's end.
//
// An operation that takes an index answers null, 0, false or 0.0 when the index is negative or not
// below the count the same view reports. Texts point into the record.
#pragma once

#include <cstdint>

class IDebugFileFunction {
 public:
  virtual const char* GetName() = 0;
  virtual int32_t GetReturnTypeCode() = 0;
  virtual int32_t GetReturnRank() = 0;
  virtual const char* GetReturnTypeName() = 0;
  virtual int32_t GetNumofArgument() = 0;
  virtual const char* GetArgumentName(int32_t i) = 0;
  virtual int32_t GetArgumentTypeCode(int32_t i) = 0;
  virtual bool HasDefaultValue(int32_t i) = 0;
  virtual int32_t GetDefaultInt(int32_t i) = 0;
  // The default int is not 0.
  virtual bool GetDefaultBool(int32_t i) = 0;
  virtual float GetDefaultFloat(int32_t i) = 0;
  virtual const char* GetDefaultText(int32_t i) = 0;
  virtual int32_t GetArgumentRank(int32_t i) = 0;
  virtual const char* GetArgumentTypeName(int32_t i) = 0;
  virtual const char* GetDefinitionFile() = 0;
  virtual int32_t GetDefinitionLine() = 0;
  virtual ~IDebugFileFunction() = default;
};

class IDebugFileStruct {
 public:
  virtual const char* GetName() = 0;
  virtual const char* GetDefinitionFile() = 0;
  virtual int32_t GetDefinitionLine() = 0;
  virtual int32_t GetNumofFunction() = 0;
  // The first member function, in file order, whose name equals `name` byte for byte.
  virtual IDebugFileFunction* FindFunction(const char* name) = 0;
  virtual IDebugFileFunction* GetFunction(int32_t i) = 0;
  virtual ~IDebugFileStruct() = default;
};

// A constant keeps its value in all three forms; the type code says which one applies.
class IDebugFileConstVariable {
 public:
  virtual const char* GetName() = 0;
  virtual int32_t GetTypeCode() = 0;
  virtual int32_t GetRank() = 0;
  virtual const char* GetTypeName() = 0;
  virtual int32_t GetIntValue() = 0;
  // The int value is not 0.
  virtual bool GetBoolValue() = 0;
  virtual float GetFloatValue() = 0;
  virtual const char* GetStringValue() = 0;
  virtual const char* GetDefinitionFile() = 0;
  virtual int32_t GetDefinitionLine() = 0;
  virtual ~IDebugFileConstVariable() = default;
};

// One occurrence of a variable name in a source file. The debug file passes the seven numbers on
// as they stand; their meaning (see the layout in debug_records.h) is given by the named
// operations at the end, which are what the debugger uses.
class IDebugFileVarSource {
 public:
  virtual uint32_t GetHeadWord() = 0;
  virtual int32_t GetTypeCode() = 0;
  virtual const char* GetName() = 0;
  virtual int32_t GetNumber1() = 0;
  virtual int32_t GetNumber2() = 0;
  virtual int32_t GetNumber3() = 0;
  virtual int32_t GetNumber4() = 0;
  virtual int32_t GetNumber5() = 0;
  virtual int32_t GetNumber6() = 0;
  virtual int32_t GetRank() = 0;
  virtual const char* GetTypeName() = 0;
  // -1, 0, 0.0 and an empty text in files of variable-source format 0.
  virtual int32_t GetNumber7() = 0;
  virtual int32_t GetIntValue() = 0;
  virtual float GetFloatValue() = 0;
  virtual const char* GetStringValue() = 0;

  // 0 global, 1 local, 2 constant, 3 member.
  int32_t GetKind() { return GetNumber1(); }
  // The global's index, or the variable's index in its function, or the member's in its struct.
  int32_t GetIndex() { return GetNumber2(); }
  // The function a local belongs to, or the method whose `this` holds a member; -1 otherwise.
  int32_t GetFunction() { return GetNumber3(); }
  // 0-based line and the cells of the name: the first and the one after it.
  int32_t GetLine() { return GetNumber4(); }
  int32_t GetColumn() { return GetNumber5(); }
  int32_t GetEndColumn() { return GetNumber6(); }
  // The struct number of a struct type, -1 where none applies (and in files of format 0).
  int32_t GetTypeDetail() { return GetNumber7(); }
  int32_t GetType() { return GetTypeCode(); }
  int32_t GetConstInt() { return GetIntValue(); }
  float GetConstFloat() { return GetFloatValue(); }
  const char* GetConstString() { return GetStringValue(); }
  virtual ~IDebugFileVarSource() = default;
};
