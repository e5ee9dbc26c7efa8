// The script assembler's builder: a script program described in C++ (functions with their
// variables and code, labels, structs, globals, libraries, switch tables, function and delegate
// types, strings, messages, file names, object groups and the single numbers) and assembled into
// a script image (script_image.h) and the bytes of a script file (chunk_writer.h).
//
//   scriptasm::Program p;
//   auto& f = p.Function("main", kTypeInt).Local("i", kTypeInt);
//   f.PushLocal("i").Emit("PUSH", 5).Emit("ASSIGN").Emit("POP")
//    .Label("loop").PushLocal("i").Emit("DEC")
//    .PushLocal("i").Emit("REF").Emit("IFNZ", "loop")
//    .Emit("PUSH", 0).Emit("RETURN");
//   std::vector<uint8_t> file = p.FileBytes();
//
// Operands are written as what they mean and resolved by the kind the instruction gives them: a
// name in a code-offset operand is a label of the same function, in a function operand a function
// name, in a string operand the text itself (interned in STR0), in a message operand the text of a
// new message, in a struct operand a struct name, in a slot operand a local name, in CALLHLL the
// library name and the function name, in CALLSYS the system function name ("system.Output"). A
// plain number is taken as the operand word as it is (an integer in a float operand becomes that
// float). For operands whose kind is just "int" (PUSH), the tagged helpers below say what to push:
// LocalSlot("i"), GlobalSlot("g"), FunctionNumber("f"), StructNumber("S"), MemberSlot("S", "m")...
//
// Names may be used before they are defined; they are resolved by Assemble(). When two functions
// (or structs) have the same name, the later one is meant, as the loader's name maps do.
//
// Variables of the reference-pair types (ref int, ref float, ref bool) take two slots; unless
// switched off with PairSlots(false), the builder adds the second one itself, as a void variable
// named "<dummy>", so argument counts and slot numbers come out right.
//
// Errors (an unknown instruction, a wrong operand count, an undefined label or name) are collected
// with their place and never crash: Assemble() returns them, Image() and FileBytes() throw
// AssemblyError with all of them.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/assembler/chunk_writer.h"
#include "tests/support/assembler/script_image.h"
#include "vm/opcodes.h"
#include "vm/script_types.h"

namespace scriptasm {

using enum brelvm::TypeCode;

// Name of the second slot of a reference pair that the builder adds.
inline constexpr const char* kPairSlotName = "<dummy>";

class AssemblyError : public std::runtime_error {
 public:
  explicit AssemblyError(const std::string& text) : std::runtime_error(text) {}
};

// One operand as written.
struct Operand {
  enum class Form {
    kNumber,           // resolved by the operand kind (see above)
    kRawWord,          // the word exactly, never converted
    kFloat,            // a float literal
    kName,             // a name or text resolved by the operand kind
    kLabel,            // a label of the function
    kLocal,            // slot of a local variable
    kGlobal,           // slot of a global variable
    kMember,           // member slot: text = struct, text2 = member
    kFunction,         // function number
    kStruct,           // struct number
    kString,           // string constant number (interned)
    kMessage,          // number of a new message with this text
    kSwitch,           // switch-table number
    kLibrary,          // library number
    kLibraryFunction,  // text = library, text2 = function
    kFunctionType,     // FNCT number
    kDelegateType,     // DELG number
    kFileName,         // FNAM number (interned)
    kSystemCall,       // system function number by name
  };

  template <std::integral T>
  Operand(T value) : form(Form::kNumber), number(int64_t(value)) {}
  Operand(float value) : form(Form::kFloat), real(value) {}
  Operand(double value) : form(Form::kFloat), real(float(value)) {}
  Operand(const char* text) : form(Form::kName), text(text) {}
  Operand(std::string text) : form(Form::kName), text(std::move(text)) {}
  Operand(Form f, std::string a, std::string b = {})
      : form(f), text(std::move(a)), text2(std::move(b)) {}

  Form form;
  int64_t number = 0;
  float real = 0;
  std::string text;
  std::string text2;
};

inline Operand RawWord(uint32_t word) {
  Operand o(word);
  o.form = Operand::Form::kRawWord;
  return o;
}
inline Operand LabelOffset(std::string label) {
  return {Operand::Form::kLabel, std::move(label)};
}
inline Operand LocalSlot(std::string name) {
  return {Operand::Form::kLocal, std::move(name)};
}
inline Operand GlobalSlot(std::string name) {
  return {Operand::Form::kGlobal, std::move(name)};
}
inline Operand MemberSlot(std::string s, std::string m) {
  return {Operand::Form::kMember, std::move(s), std::move(m)};
}
inline Operand FunctionNumber(std::string name) {
  return {Operand::Form::kFunction, std::move(name)};
}
inline Operand StructNumber(std::string name) {
  return {Operand::Form::kStruct, std::move(name)};
}
inline Operand StringNumber(std::string text) {
  return {Operand::Form::kString, std::move(text)};
}
inline Operand MessageNumber(std::string text) {
  return {Operand::Form::kMessage, std::move(text)};
}
inline Operand SwitchNumber(std::string name) {
  return {Operand::Form::kSwitch, std::move(name)};
}
inline Operand LibraryNumber(std::string name) {
  return {Operand::Form::kLibrary, std::move(name)};
}
inline Operand LibraryFunctionNumber(std::string library, std::string function) {
  return {Operand::Form::kLibraryFunction, std::move(library), std::move(function)};
}
inline Operand FunctionTypeNumber(std::string name) {
  return {Operand::Form::kFunctionType, std::move(name)};
}
inline Operand DelegateTypeNumber(std::string name) {
  return {Operand::Form::kDelegateType, std::move(name)};
}
inline Operand FileNumber(std::string name) {
  return {Operand::Form::kFileName, std::move(name)};
}
inline Operand SystemCallNumber(std::string name) {
  return {Operand::Form::kSystemCall, std::move(name)};
}

// A struct type by name (resolved at assembly) or by number; none by default. For variables of the
// delegate types a name means a delegate type (DELG).
struct StructRef {
  StructRef() = default;
  StructRef(const char* n) : name(n) {}
  StructRef(std::string n) : name(std::move(n)) {}
  static StructRef Number(int32_t n) {
    StructRef r;
    r.number = n;
    return r;
  }
  std::string name;
  int32_t number = -1;
};

struct VariableSpec {
  std::string name;
  int32_t type = 0;
  StructRef structType;
  int32_t rank = 0;
  int32_t group = -1;
};

struct ProgramState;
class Program;
class ProgramAssembler;

// Arguments and locals of functions, function types and delegate types.
template <class Self>
class SignatureBuilder {
 public:
  // Arguments come before locals.
  Self& Arg(std::string name, int32_t type, int32_t rank = 0) {
    return Arg(std::move(name), type, StructRef(), rank);
  }
  Self& Arg(std::string name, int32_t type, StructRef structType, int32_t rank = 0);
  Self& Local(std::string name, int32_t type, int32_t rank = 0) {
    return Local(std::move(name), type, StructRef(), rank);
  }
  Self& Local(std::string name, int32_t type, StructRef structType, int32_t rank = 0);

  const std::string& name() const { return name_; }

 protected:
  friend class Program;
  friend struct ProgramState;
  friend class ProgramAssembler;
  SignatureBuilder(ProgramState* state, std::string name, int32_t return_type,
                   StructRef return_struct)
      : state_(state),
        name_(std::move(name)),
        returnType_(return_type),
        returnStruct_(std::move(return_struct)) {}
  Self& self() { return static_cast<Self&>(*this); }
  void AddVariable(VariableSpec spec, bool argument);

  ProgramState* state_;
  std::string name_;
  int32_t returnType_;
  StructRef returnStruct_;
  std::vector<VariableSpec> variables_;
  int32_t argumentSlots_ = 0;
  bool localsStarted_ = false;
};

class FunctionTypeBuilder : public SignatureBuilder<FunctionTypeBuilder> {
  using SignatureBuilder::SignatureBuilder;
  friend struct ProgramState;
  friend class Program;
  friend class ProgramAssembler;
};

class FunctionBuilder;

// A switch table whose labels belong to the function that defined it.
class SwitchBuilder {
 public:
  SwitchBuilder& Case(int32_t value, std::string label);
  // A string case: the text is interned as a string constant and its number is the case value.
  SwitchBuilder& Case(std::string text, std::string label);
  SwitchBuilder& Case(const char* text, std::string label) {
    return Case(std::string(text), std::move(label));
  }
  // A case with a raw value and code offset, nothing resolved.
  SwitchBuilder& RawCase(int32_t value, int32_t code_offset);
  SwitchBuilder& Default(std::string label);
  SwitchBuilder& CaseType(int32_t case_type);

 private:
  friend class FunctionBuilder;
  friend struct ProgramState;
  SwitchBuilder(ProgramState* state, size_t index) : state_(state), index_(index) {}
  ProgramState* state_;
  size_t index_;
};

class FunctionBuilder : public SignatureBuilder<FunctionBuilder> {
 public:
  // An instruction by name or opcode, with its operands.
  template <class... A>
  FunctionBuilder& Emit(std::string_view op, A&&... operands) {
    return EmitOperands(op, {Operand(std::forward<A>(operands))...});
  }
  template <class... A>
  FunctionBuilder& Emit(brelvm::Op op, A&&... operands) {
    return EmitOperands(brelvm::GetOpcode(op).name, {Operand(std::forward<A>(operands))...});
  }
  FunctionBuilder& EmitOperands(std::string_view op, std::vector<Operand> operands);
  // Any 16-bit opcode (defined or not) followed by the given words, unchecked.
  FunctionBuilder& EmitRaw(uint16_t opcode, std::vector<uint32_t> words = {});
  // Bytes put into the code as they are.
  FunctionBuilder& RawBytes(std::vector<uint8_t> bytes);
  FunctionBuilder& Label(std::string name);

  // PUSHLOCALPAGE, PUSH slot / PUSHGLOBALPAGE, PUSH slot / PUSHSTRUCTPAGE, PUSH member slot.
  FunctionBuilder& PushLocal(std::string name);
  FunctionBuilder& PushGlobal(std::string name);
  FunctionBuilder& PushMember(std::string struct_name, std::string member);

  // A switch table (its number is program-wide, in order of definition); its labels are this
  // function's. Case type 2: integer cases, 4: string cases.
  SwitchBuilder IntSwitch(std::string name) { return Switch(std::move(name), 2); }
  SwitchBuilder StringSwitch(std::string name) { return Switch(std::move(name), 4); }
  SwitchBuilder Switch(std::string name, int32_t case_type);

  // The CRC stored in the function record; by default the CRC-32 of the function's code.
  FunctionBuilder& Crc(uint32_t crc) {
    crc_ = crc;
    return *this;
  }

 private:
  friend class Program;
  friend struct ProgramState;
  friend class ProgramAssembler;
  friend class SwitchBuilder;
  FunctionBuilder(ProgramState* state, std::string name, int32_t return_type, StructRef rs)
      : SignatureBuilder(state, std::move(name), return_type, std::move(rs)) {}

  struct Item {
    enum Kind { kInstruction, kRaw, kLabel } kind = kInstruction;
    const brelvm::OpcodeInfo* info = nullptr;
    std::vector<Operand> operands;
    std::vector<uint8_t> raw;
    std::string label;
    std::string origin;
  };
  std::vector<Item> items_;
  size_t instructionCount_ = 0;  // for error places
  std::optional<uint32_t> crc_;
};

class StructBuilder {
 public:
  StructBuilder& Member(std::string name, int32_t type, int32_t rank = 0) {
    return Member(std::move(name), type, StructRef(), rank);
  }
  StructBuilder& Member(std::string name, int32_t type, StructRef structType, int32_t rank = 0);
  // By function name (resolved at assembly) or number; -1 (and -2 for the destructor): none.
  StructBuilder& Constructor(std::string function);
  StructBuilder& Constructor(int32_t number);
  StructBuilder& Destructor(std::string function);
  StructBuilder& Destructor(int32_t number);

 private:
  friend class Program;
  friend struct ProgramState;
  friend class ProgramAssembler;
  StructBuilder(ProgramState* state, std::string name) : state_(state), name_(std::move(name)) {}
  ProgramState* state_;
  std::string name_;
  std::vector<VariableSpec> members_;
  std::string constructorName_, destructorName_;
  int32_t constructor_ = -1, destructor_ = -1;
};

class GlobalBuilder {
 public:
  GlobalBuilder& Group(int32_t group);
  // A GSET initial value of the global's own type: a word (int, bool), a float, a text (string),
  // or for the reference types the name of the referenced global.
  GlobalBuilder& Init(int32_t value);
  GlobalBuilder& Init(float value);
  GlobalBuilder& Init(std::string text);
  GlobalBuilder& Init(const char* text) { return Init(std::string(text)); }
  GlobalBuilder& InitRef(std::string global);

 private:
  friend class Program;
  friend class ProgramAssembler;
  GlobalBuilder(ProgramState* state, size_t index) : state_(state), index_(index) {}
  ProgramState* state_;
  size_t index_;  // into the program's global specs
};

class LibraryBuilder {
 public:
  LibraryBuilder& Function(std::string name, int32_t return_type,
                           std::vector<LibraryParameter> parameters = {});
  // One more parameter of the function added last.
  LibraryBuilder& Param(std::string name, int32_t type);

 private:
  friend class Program;
  LibraryBuilder(ProgramState* state, size_t index) : state_(state), index_(index) {}
  ProgramState* state_;
  size_t index_;
};

struct AssembleResult {
  std::vector<std::string> errors;
  ScriptImage image;
  bool ok() const { return errors.empty(); }
  std::string ErrorText() const;
};

class Program {
 public:
  Program();
  ~Program();
  Program(Program&&) noexcept;
  Program& operator=(Program&&) noexcept;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Functions are numbered in order of definition; the reference is valid as long as the program.
  FunctionBuilder& Function(std::string name, int32_t return_type, StructRef return_struct = {});
  // The function defined last under this name, null when none.
  FunctionBuilder* FindFunction(const std::string& name);
  StructBuilder& Struct(std::string name);
  GlobalBuilder Global(std::string name, int32_t type, int32_t rank = 0) {
    return Global(std::move(name), type, StructRef(), rank);
  }
  GlobalBuilder Global(std::string name, int32_t type, StructRef structType, int32_t rank = 0);
  // A GSET record written as given, for values the global's type does not suggest.
  Program& RawGlobalInit(GlobalInit record);
  LibraryBuilder Library(std::string name);
  FunctionTypeBuilder& FunctionType(std::string name, int32_t return_type,
                                    StructRef return_struct = {});
  FunctionTypeBuilder& DelegateType(std::string name, int32_t return_type,
                                    StructRef return_struct = {});

  // Interned string constant / file name; a new message. Each returns its number.
  int32_t String(const std::string& text);
  int32_t FileName(const std::string& name);
  int32_t Message(const std::string& text);
  Program& ObjectGroup(std::string name);

  // MAIN: by default the function named "main" (-1 when there is none).
  Program& Main(std::string function);
  Program& Main(int32_t number);
  // MSGF: -1 by default.
  Program& Msgf(std::string function);
  Program& Msgf(int32_t number);
  Program& GameVersion(uint32_t version);
  Program& FormatVersion(uint32_t version);
  Program& KeyCode(uint32_t key);
  Program& MessageKey(uint8_t key);
  // FUNC n before and ENDFUNC n after each function's code, EOF 0 at the end (off by default).
  Program& Markers(bool on);
  Program& PairSlots(bool on);

  // Where the next errors are said to come from ("line 12"); empty: the function and item index.
  void SetOrigin(std::string origin);
  // An error from outside the builder (the text parser).
  void AddError(std::string text);
  size_t ErrorCount() const;

  AssembleResult Assemble() const;
  // These throw AssemblyError when the program does not assemble.
  ScriptImage Image() const;
  ChunkList Chunks() const;
  std::vector<uint8_t> ChunkBytes() const;  // the chunk sequence without the container
  std::vector<uint8_t> FileBytes(const ContainerOptions& options = {}) const;

 private:
  std::unique_ptr<ProgramState> state_;
};

}  // namespace scriptasm
