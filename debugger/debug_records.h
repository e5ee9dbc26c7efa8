// The records of the debug-information file, each reading itself from the inflated body.
//
// Record layouts (integers 32-bit little-endian, floats their raw IEEE bits, strings end with a
// NUL; "word" is read unsigned):
//   type         word type code, word rank, string type name (the struct name, where one applies)
//   function     word head, string name, type return, i32 argument count n, n arguments,
//                string definition file, i32 definition line
//   argument     type, string name, i32 has-default; only when that is exactly 1:
//                i32 default int, f32 default float, string default text, string, string
//   struct       string name, string definition file, i32 definition line, i32 member count n,
//                n function records
//   constant     string name, type, i32 int value, f32 float value, string string value,
//                string definition file, i32 definition line
//   var source   word head, string name, i32 numbers 1 to 5, type, i32 number 6; from
//                variable-source format 1 on also i32 number 7, i32 int value, f32 float value,
//                string string value
//   The var source numbers: 1 the kind (0 global, 1 local, 2 constant, 3 member), 2 the index
//   (global, function variable or struct member), 3 the function number of a local or member (-1
//   otherwise), 4 the 0-based line, 5 the first cell of the name, 6 the cell after it, 7 the type
//   detail (the struct number of a struct type, -1 otherwise). A constant's value is in the int,
//   float or string value by its type.
//
// Each Read stops at the first field that does not fit and returns false; the reader's position
// is then meaningless and the caller abandons the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/debug_file_records.h"

namespace fileimage {
class CFileImageAnalyser;
}

namespace debugfile {

// The declared type of a return value, argument, constant or variable source.
class CObjectType {
 public:
  virtual ~CObjectType() = default;

  bool Read(fileimage::CFileImageAnalyser& reader);

  int32_t code = 0;
  // Array dimensions.
  int32_t rank = 0;
  std::string name;
};

// One argument of a function; an argument without a default keeps 0, 0.0 and empty texts.
struct CArgument {
  CObjectType type;
  std::string name;
  bool has_default = false;
  int32_t default_int = 0;
  float default_float = 0.0f;
  std::string default_text;
  std::string second_text;
  std::string third_text;
};

class CFunction : public IDebugFileFunction {
 public:
  bool Read(fileimage::CFileImageAnalyser& reader);

  const char* GetName() override { return name_.c_str(); }
  int32_t GetReturnTypeCode() override { return returnType_.code; }
  int32_t GetReturnRank() override { return returnType_.rank; }
  const char* GetReturnTypeName() override { return returnType_.name.c_str(); }
  int32_t GetNumofArgument() override { return int32_t(arguments_.size()); }
  const char* GetArgumentName(int32_t i) override;
  int32_t GetArgumentTypeCode(int32_t i) override;
  bool HasDefaultValue(int32_t i) override;
  int32_t GetDefaultInt(int32_t i) override;
  bool GetDefaultBool(int32_t i) override;
  float GetDefaultFloat(int32_t i) override;
  const char* GetDefaultText(int32_t i) override;
  int32_t GetArgumentRank(int32_t i) override;
  const char* GetArgumentTypeName(int32_t i) override;
  const char* GetDefinitionFile() override { return file_.c_str(); }
  int32_t GetDefinitionLine() override { return line_; }

  const std::string& name() const { return name_; }
  uint32_t head_word() const { return headWord_; }
  const std::vector<CArgument>& arguments() const { return arguments_; }

 private:
  const CArgument* Argument(int32_t i) const;

  uint32_t headWord_ = 0;
  std::string name_;
  CObjectType returnType_;
  std::vector<CArgument> arguments_;
  std::string file_;
  int32_t line_ = 0;
};

class CStruct : public IDebugFileStruct {
 public:
  CStruct() = default;
  ~CStruct() override;
  CStruct(const CStruct&) = delete;
  CStruct& operator=(const CStruct&) = delete;

  bool Read(fileimage::CFileImageAnalyser& reader);

  const char* GetName() override { return name_.c_str(); }
  const char* GetDefinitionFile() override { return file_.c_str(); }
  int32_t GetDefinitionLine() override { return line_; }
  int32_t GetNumofFunction() override { return int32_t(functions_.size()); }
  IDebugFileFunction* FindFunction(const char* name) override;
  IDebugFileFunction* GetFunction(int32_t i) override;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string file_;
  int32_t line_ = 0;
  std::vector<CFunction*> functions_;  // owned
};

class CConstVar : public IDebugFileConstVariable {
 public:
  bool Read(fileimage::CFileImageAnalyser& reader);

  const char* GetName() override { return name_.c_str(); }
  int32_t GetTypeCode() override { return type_.code; }
  int32_t GetRank() override { return type_.rank; }
  const char* GetTypeName() override { return type_.name.c_str(); }
  int32_t GetIntValue() override { return intValue_; }
  bool GetBoolValue() override { return intValue_ != 0; }
  float GetFloatValue() override { return floatValue_; }
  const char* GetStringValue() override { return stringValue_.c_str(); }
  const char* GetDefinitionFile() override { return file_.c_str(); }
  int32_t GetDefinitionLine() override { return line_; }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  CObjectType type_;
  int32_t intValue_ = 0;
  float floatValue_ = 0.0f;
  std::string stringValue_;
  std::string file_;
  int32_t line_ = 0;
};

class CVarSource : public IDebugFileVarSource {
 public:
  // `version` is the variable-source format of the file: below 1 the last four fields are absent.
  bool Read(int32_t version, fileimage::CFileImageAnalyser& reader);

  uint32_t GetHeadWord() override { return headWord_; }
  int32_t GetTypeCode() override { return type_.code; }
  const char* GetName() override { return name_.c_str(); }
  int32_t GetNumber1() override { return numbers_[0]; }
  int32_t GetNumber2() override { return numbers_[1]; }
  int32_t GetNumber3() override { return numbers_[2]; }
  int32_t GetNumber4() override { return numbers_[3]; }
  int32_t GetNumber5() override { return numbers_[4]; }
  int32_t GetNumber6() override { return number6_; }
  int32_t GetRank() override { return type_.rank; }
  const char* GetTypeName() override { return type_.name.c_str(); }
  int32_t GetNumber7() override { return number7_; }
  int32_t GetIntValue() override { return intValue_; }
  float GetFloatValue() override { return floatValue_; }
  const char* GetStringValue() override { return stringValue_.c_str(); }

 private:
  uint32_t headWord_ = 0;
  std::string name_;
  int32_t numbers_[5] = {};
  CObjectType type_;
  int32_t number6_ = 0;
  int32_t number7_ = -1;
  int32_t intValue_ = 0;
  float floatValue_ = 0.0f;
  std::string stringValue_;
};

// One list of variable sources, in file order.
class CVarSourceList {
 public:
  CVarSourceList() = default;
  virtual ~CVarSourceList();
  CVarSourceList(CVarSourceList&& other) noexcept : sources_(std::move(other.sources_)) {}
  CVarSourceList& operator=(CVarSourceList&&) = delete;
  CVarSourceList(const CVarSourceList&) = delete;
  CVarSourceList& operator=(const CVarSourceList&) = delete;

  // Takes ownership.
  void Add(CVarSource* source) { sources_.push_back(source); }
  int32_t GetCount() const { return int32_t(sources_.size()); }
  CVarSource* Get(int32_t i) const;

 private:
  std::vector<CVarSource*> sources_;  // owned
};

// The lists of variable sources, one per list of the file.
class CVarSourceManager {
 public:
  virtual ~CVarSourceManager() = default;

  // Destroys the lists and makes `count` empty ones.
  void Reset(int32_t count);
  void Clear() { lists_.clear(); }
  int32_t GetListCount() const { return int32_t(lists_.size()); }
  // Null for a list index out of range.
  CVarSourceList* GetList(int32_t list);

 private:
  std::vector<CVarSourceList> lists_;
};

}  // namespace debugfile
