/*
 * Gathers a script program through chained builder calls and assembles it into an image, chunks or
 * a finished file. The builders write into one shared ProgramState, and a bad call leaves an error
 * text there instead of stopping. Assembly then reads that state in passes: names become table
 * numbers, a layout pass gives labels and functions their byte offsets, a second pass writes the
 * code, and the tables come last. Functions, labels and variables may therefore be used before
 * they are declared, while strings, file names and messages get their numbers as soon as an
 * instruction mentions them.
 */
#include "tests/support/assembler/program.h"

#include <zlib.h>

#include <cstring>
#include <map>

namespace scriptasm {

namespace {

// Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000. A pointer cast in
// place of memcpy would break the aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Equal texts share one number, and since new ones only go to the end, a number once handed out
// stays right. With "a" and "b" in the list, "b" gives 1 and leaves the list alone, "c" is added
// and gives 2.
int32_t Intern(std::vector<std::string>& list, const std::string& text) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return int32_t(i);
  }
  list.push_back(text);
  return int32_t(list.size() - 1);
}

}  // namespace

// A switch table as declared. Labels stay names until BuildTables, because their offsets are known
// only after Layout.
struct SwitchSpec {
  struct Case {
    int32_t value = 0;
    std::string label;  // empty: `offset` is used as it is
    int32_t offset = -1;
  };
  std::string name;
  int32_t caseType = 2;
  // Index into ProgramState::functions. Case and default labels are looked up among the labels of
  // this function alone.
  size_t function = 0;
  std::vector<Case> cases;
  // When empty, BuildTables looks up no label and leaves the default offset of the image's table
  // at its initial value.
  std::string defaultLabel;
  std::string origin;
};

// An initial value whose global number and type are filled in by BuildTables; a kRaw record is
// copied to the image untouched.
struct GlobalInitSpec {
  enum Kind { kWord, kFloat, kText, kReference, kRaw } kind = kWord;
  // Index into ProgramState::globals, in which the filler slots of reference pairs count too.
  size_t global = 0;
  GlobalInit record;  // kRaw: everything; otherwise the payload
  // Name of the global whose number becomes the record's word. It is looked up during assembly, so
  // that global may be declared later.
  std::string reference;
  std::string origin;
};

// A name given by text or by number (MAIN, MSGF, constructors).
struct NameOrNumber {
  std::string name;
  // Counts only while the name is empty.
  int32_t number = -1;
  // Tells an explicit choice, even of number -1, from no choice at all. Without it MAIN falls back
  // to a function called "main" and MSGF to -1.
  bool set = false;
};

// Everything a program has been told so far. Assembly only reads it, so a program can be
// assembled, extended and assembled again.
struct ProgramState {
  // Held by pointer so that a builder keeps its address when the vector grows; references handed
  // out by Program::Function would otherwise dangle after the next function is added.
  std::vector<std::unique_ptr<FunctionBuilder>> functions;
  std::vector<std::unique_ptr<StructBuilder>> structs;
  // Plain values that move when the vector grows, which is why GlobalBuilder keeps an index and
  // not a pointer.
  std::vector<VariableSpec> globals;
  std::vector<GlobalInitSpec> globalInits;
  std::vector<Library> libraries;
  std::vector<std::unique_ptr<FunctionTypeBuilder>> functionTypes;
  std::vector<std::unique_ptr<FunctionTypeBuilder>> delegateTypes;
  std::vector<SwitchSpec> switches;
  std::vector<std::string> strings, fileNames, messages, objectGroups;
  NameOrNumber main, msgf;
  uint32_t gameVersion = 100;
  uint32_t formatVersion = 7;
  uint32_t keyCode = 0;
  uint8_t messageKey = 0x60;
  // Read only during assembly, so the last setting applies to the whole program, unlike pairSlots.
  bool markers = false;
  // Consulted at the moment a variable or member is declared; a change affects later declarations
  // only.
  bool pairSlots = true;
  // Source position of the current declarations. While it is set it replaces the generated
  // location in error texts, and items copy it for errors found later.
  std::string origin;
  std::vector<std::string> errors;

  // With origin "a.asm:5" the text becomes "a.asm:5: ..." and the where part is dropped; without
  // one, where leads the message.
  void Error(const std::string& where, const std::string& text) {
    errors.push_back(origin.empty() ? where + ": " + text : origin + ": " + text);
  }

  FunctionBuilder* NewFunction(std::string name, int32_t type, StructRef rs) {
    functions.emplace_back(new FunctionBuilder(this, std::move(name), type, std::move(rs)));
    return functions.back().get();
  }
  FunctionTypeBuilder* NewType(std::vector<std::unique_ptr<FunctionTypeBuilder>>& list,
                               std::string name, int32_t type, StructRef rs) {
    list.emplace_back(new FunctionTypeBuilder(this, std::move(name), type, std::move(rs)));
    return list.back().get();
  }
  StructBuilder* NewStruct(std::string name) {
    structs.emplace_back(new StructBuilder(this, std::move(name)));
    return structs.back().get();
  }
  // Compares addresses and not names, since two functions may share a name.
  size_t FunctionIndex(const FunctionBuilder* f) const {
    for (size_t i = 0; i < functions.size(); ++i) {
      if (functions[i].get() == f) return i;
    }
    return 0;
  }
};

// ---- Signatures ----

template <class Self>
void SignatureBuilder<Self>::AddVariable(VariableSpec spec, bool argument) {
  // The argument count is a number of slots from the front, so arguments have to come before the
  // locals. A late one is reported and not added, which leaves the slots already given out
  // unchanged.
  if (argument && localsStarted_) {
    state_->Error("function '" + name_ + "'",
                  "argument '" + spec.name + "' declared after a local variable");
    return;
  }
  if (!argument) localsStarted_ = true;
  // A reference-pair type takes two slots, the variable and a void filler right behind it. For
  // arguments a (int), b (a pair) and c (int) the slots are 0, 1 with filler 2, and 3, and
  // argumentSlots_ ends at 4.
  const bool pair = state_->pairSlots && brelvm::IsReferencePairType(spec.type);
  variables_.push_back(std::move(spec));
  if (pair) variables_.push_back(VariableSpec{kPairSlotName, kTypeVoid, {}, 0, -1});
  if (argument) argumentSlots_ += pair ? 2 : 1;
}

template <class Self>
Self& SignatureBuilder<Self>::Arg(std::string name, int32_t type, StructRef st, int32_t rank) {
  // The closing -1 is the group, which the image takes over for globals only.
  AddVariable(VariableSpec{std::move(name), type, std::move(st), rank, -1}, true);
  return self();
}

template <class Self>
Self& SignatureBuilder<Self>::Local(std::string name, int32_t type, StructRef st, int32_t rank) {
  AddVariable(VariableSpec{std::move(name), type, std::move(st), rank, -1}, false);
  return self();
}

// The template bodies stand in this source file, so both uses are instantiated here; without these
// lines, other source files calling Arg or Local would not link.
template class SignatureBuilder<FunctionBuilder>;
template class SignatureBuilder<FunctionTypeBuilder>;

// ---- Code ----

FunctionBuilder& FunctionBuilder::EmitOperands(std::string_view op, std::vector<Operand> operands) {
  // The counter goes up before any check, so a rejected instruction still takes a number and later
  // messages keep their position. The first instruction is number 0.
  const std::string where = "function '" + name_ + "' instruction " +
                            std::to_string(instructionCount_++) + " (" + std::string(op) + ")";
  const brelvm::OpcodeInfo* info = brelvm::FindOpcodeByName(op);
  if (!info) {
    state_->Error(where, "unknown instruction '" + std::string(op) + "'");
    return *this;
  }
  // Layout advances by the size the opcode table gives, while EncodeCode writes one word per
  // operand given. A wrong count let through here would shift the offsets that follow, and Resolve
  // could index past the table's operand kinds.
  if (operands.size() != info->operandCount) {
    state_->Error(where, std::string(op) + " takes " + std::to_string(info->operandCount) +
                             " operand(s), " + std::to_string(operands.size()) + " given");
    return *this;
  }
  // Texts that become table entries are entered now, so their numbers follow the program order.
  for (size_t i = 0; i < operands.size(); ++i) {
    Operand& o = operands[i];
    const brelvm::OperandKind kind = info->operands[i];
    using F = Operand::Form;
    // An explicit string form is entered whatever the operand's kind, a bare name only where the
    // operand takes a string. The raw word left behind passes through Resolve unchanged: the third
    // distinct string becomes the word 2.
    if (o.form == F::kString || (o.form == F::kName && kind == brelvm::OperandKind::kString)) {
      o = RawWord(uint32_t(Intern(state_->strings, o.text)));
    } else if (o.form == F::kFileName ||
               (o.form == F::kName && kind == brelvm::OperandKind::kFileName)) {
      o = RawWord(uint32_t(Intern(state_->fileNames, o.text)));
    } else if (o.form == F::kMessage ||
               (o.form == F::kName && kind == brelvm::OperandKind::kMessage)) {
      // Messages are not shared as strings are: each use adds an entry, even for a text already
      // present, so the number is that of the entry just added.
      state_->messages.push_back(o.text);
      o = RawWord(uint32_t(state_->messages.size() - 1));
    }
  }
  Item item;
  item.info = info;
  item.operands = std::move(operands);
  // Kept with the item because its operands are resolved only during assembly, when the state's
  // origin has long moved on.
  item.origin = state_->origin.empty() ? where : state_->origin;
  items_.push_back(std::move(item));
  return *this;
}

// Neither the opcode nor the number of words is checked against the opcode table. The result is 2
// bytes plus 4 per word, so two words make 10 bytes.
FunctionBuilder& FunctionBuilder::EmitRaw(uint16_t opcode, std::vector<uint32_t> words) {
  ByteWriter w;
  w.U16(opcode);
  for (uint32_t word : words) w.U32(word);
  return RawBytes(w.Take());
}

// However many bytes there are, they count as one instruction in the numbering of messages. Layout
// adds their real length, so labels behind them stay right.
FunctionBuilder& FunctionBuilder::RawBytes(std::vector<uint8_t> bytes) {
  ++instructionCount_;
  Item item;
  item.kind = Item::kRaw;
  item.raw = std::move(bytes);
  items_.push_back(std::move(item));
  return *this;
}

// Takes up no bytes and no instruction number; it stands for the offset of whatever follows. A
// name may be reused in another function, but a second use in the same one is reported by Layout.
FunctionBuilder& FunctionBuilder::Label(std::string name) {
  Item item;
  item.kind = Item::kLabel;
  item.label = std::move(name);
  item.origin = state_->origin.empty() ? "function '" + name_ + "'" : state_->origin;
  items_.push_back(std::move(item));
  return *this;
}

// Emits two instructions, the page and then the slot number. The slot is found by name during
// assembly and includes any fillers before it.
FunctionBuilder& FunctionBuilder::PushLocal(std::string name) {
  return Emit("PUSHLOCALPAGE").Emit("PUSH", LocalSlot(std::move(name)));
}

FunctionBuilder& FunctionBuilder::PushGlobal(std::string name) {
  return Emit("PUSHGLOBALPAGE").Emit("PUSH", GlobalSlot(std::move(name)));
}

FunctionBuilder& FunctionBuilder::PushMember(std::string struct_name, std::string member) {
  return Emit("PUSHSTRUCTPAGE").Emit("PUSH", MemberSlot(std::move(struct_name), std::move(member)));
}

SwitchBuilder FunctionBuilder::Switch(std::string name, int32_t case_type) {
  SwitchSpec spec;
  spec.name = std::move(name);
  spec.caseType = case_type;
  spec.function = state_->FunctionIndex(this);
  spec.origin = state_->origin.empty() ? "switch '" + spec.name + "'" : state_->origin;
  state_->switches.push_back(std::move(spec));
  // The builder gets an index because the vector of switches may move its elements when the next
  // one is added.
  return SwitchBuilder(state_, state_->switches.size() - 1);
}

SwitchBuilder& SwitchBuilder::Case(int32_t value, std::string label) {
  state_->switches[index_].cases.push_back({value, std::move(label), -1});
  return *this;
}

// The case value is the text's number in the string table, shared with equal strings used in code.
// The table's case type is not changed here; Switch or CaseType sets it.
SwitchBuilder& SwitchBuilder::Case(std::string text, std::string label) {
  return Case(Intern(state_->strings, text), std::move(label));
}

// The empty label tells BuildTables to take the offset as it stands. Resolved labels count from
// the start of the whole code, not of the function.
SwitchBuilder& SwitchBuilder::RawCase(int32_t value, int32_t code_offset) {
  state_->switches[index_].cases.push_back({value, {}, code_offset});
  return *this;
}

SwitchBuilder& SwitchBuilder::Default(std::string label) {
  state_->switches[index_].defaultLabel = std::move(label);
  return *this;
}

SwitchBuilder& SwitchBuilder::CaseType(int32_t case_type) {
  state_->switches[index_].caseType = case_type;
  return *this;
}

// ---- Structs, globals, libraries ----

StructBuilder& StructBuilder::Member(std::string name, int32_t type, StructRef st, int32_t rank) {
  // Follows the two-slot rule of AddVariable, so member numbers count the fillers as well.
  const bool pair = state_->pairSlots && brelvm::IsReferencePairType(type);
  members_.push_back(VariableSpec{std::move(name), type, std::move(st), rank, -1});
  if (pair) members_.push_back(VariableSpec{kPairSlotName, kTypeVoid, {}, 0, -1});
  return *this;
}

// Only the name is stored; it is looked up during assembly, so the function may be added later.
StructBuilder& StructBuilder::Constructor(std::string function) {
  constructorName_ = std::move(function);
  return *this;
}
StructBuilder& StructBuilder::Constructor(int32_t number) {
  // BuildTables prefers a name to a number, so a name set earlier must go or it would hide this
  // number.
  constructorName_.clear();
  constructor_ = number;
  return *this;
}
StructBuilder& StructBuilder::Destructor(std::string function) {
  destructorName_ = std::move(function);
  return *this;
}
StructBuilder& StructBuilder::Destructor(int32_t number) {
  destructorName_.clear();
  destructor_ = number;
  return *this;
}

GlobalBuilder& GlobalBuilder::Group(int32_t group) {
  state_->globals[index_].group = group;
  return *this;
}

// A string global refuses a number and gets no record. Other types store the number as it is,
// apart from floats, which are converted.
GlobalBuilder& GlobalBuilder::Init(int32_t value) {
  const VariableSpec& g = state_->globals[index_];
  if (g.type == kTypeString) {
    state_->Error("global '" + g.name + "'", "a number as the initial value of a string global");
    return *this;
  }
  GlobalInitSpec spec;
  spec.global = index_;
  spec.origin = state_->origin;
  // Init(3) on a float global stores the bits of 3.0f, 0x40400000, and not the integer 3.
  if (state_->globals[index_].type == kTypeFloat) {
    spec.kind = GlobalInitSpec::kFloat;
    spec.record.word = FloatBits(float(value));
  } else {
    spec.record.word = uint32_t(value);
  }
  // Records are appended in call order: a second Init on the same global adds another record and
  // does not replace the first.
  state_->globalInits.push_back(std::move(spec));
  return *this;
}

// There is no conversion the other way: a float for a global of a different type is an error and
// adds no record.
GlobalBuilder& GlobalBuilder::Init(float value) {
  const VariableSpec& g = state_->globals[index_];
  if (g.type != kTypeFloat) {
    state_->Error("global '" + g.name + "'",
                  "a float initial value for a global of type " + std::to_string(g.type));
    return *this;
  }
  GlobalInitSpec spec;
  spec.kind = GlobalInitSpec::kFloat;
  spec.global = index_;
  spec.record.word = FloatBits(value);
  spec.origin = state_->origin;
  state_->globalInits.push_back(std::move(spec));
  return *this;
}

GlobalBuilder& GlobalBuilder::Init(std::string text) {
  const VariableSpec& g = state_->globals[index_];
  // For a reference global the text names another global; it is not a string value.
  if (brelvm::IsReferenceType(g.type)) return InitRef(std::move(text));
  if (g.type != kTypeString) {
    state_->Error("global '" + g.name + "'",
                  "a text initial value for a global of type " + std::to_string(g.type));
    return *this;
  }
  GlobalInitSpec spec;
  spec.kind = GlobalInitSpec::kText;
  spec.global = index_;
  spec.record.text = std::move(text);
  spec.origin = state_->origin;
  state_->globalInits.push_back(std::move(spec));
  return *this;
}

// Neither the type of this global nor the existence of the target is checked here; an unknown
// target is reported by BuildTables.
GlobalBuilder& GlobalBuilder::InitRef(std::string global) {
  GlobalInitSpec spec;
  spec.kind = GlobalInitSpec::kReference;
  spec.global = index_;
  spec.reference = std::move(global);
  spec.origin = state_->origin;
  state_->globalInits.push_back(std::move(spec));
  return *this;
}

LibraryBuilder& LibraryBuilder::Function(std::string name, int32_t return_type,
                                         std::vector<LibraryParameter> parameters) {
  state_->libraries[index_].functions.push_back(
      LibraryFunction{std::move(name), return_type, std::move(parameters)});
  return *this;
}

// Belongs to the function added last to this library, so it has to follow a Function call.
LibraryBuilder& LibraryBuilder::Param(std::string name, int32_t type) {
  auto& functions = state_->libraries[index_].functions;
  if (functions.empty()) {
    state_->Error("library '" + state_->libraries[index_].name + "'",
                  "parameter '" + name + "' before any function");
  } else {
    functions.back().parameters.push_back(LibraryParameter{std::move(name), type});
  }
  return *this;
}

// ---- Program ----

Program::Program() : state_(std::make_unique<ProgramState>()) {}
// Deleting through unique_ptr needs the complete ProgramState, which is defined in this file, so
// the destructor and the moves are defined here too.
Program::~Program() = default;
// The state stays at its heap address, so builders obtained before the move go on working and now
// feed the new Program.
Program::Program(Program&&) noexcept = default;
// The target's former state is destroyed, and builders obtained from it must not be used
// afterwards.
Program& Program::operator=(Program&&) noexcept = default;

// Adds a function even if the name is taken. Lookups by name then find the newer one, while the
// older keeps its code and number.
FunctionBuilder& Program::Function(std::string name, int32_t return_type, StructRef rs) {
  return *state_->NewFunction(std::move(name), return_type, std::move(rs));
}

FunctionBuilder* Program::FindFunction(const std::string& name) {
  // Runs from the back so that the latest definition wins, matching BuildNameMaps. The test comes
  // before the decrement, so with three functions i takes 2, 1, 0 and the unsigned index never
  // wraps inside the loop.
  for (size_t i = state_->functions.size(); i-- > 0;) {
    if (state_->functions[i]->name() == name) return state_->functions[i].get();
  }
  return nullptr;
}

StructBuilder& Program::Struct(std::string name) {
  return *state_->NewStruct(std::move(name));
}

GlobalBuilder Program::Global(std::string name, int32_t type, StructRef st, int32_t rank) {
  const bool pair = state_->pairSlots && brelvm::IsReferencePairType(type);
  state_->globals.push_back(VariableSpec{std::move(name), type, std::move(st), rank, -1});
  // Taken before the filler is added, so the builder points at the variable itself.
  const size_t index = state_->globals.size() - 1;
  if (pair) state_->globals.push_back(VariableSpec{kPairSlotName, kTypeVoid, {}, 0, -1});
  return GlobalBuilder(state_.get(), index);
}

// The record keeps its place among the other initial values, but its global number and type are
// neither filled in nor checked.
Program& Program::RawGlobalInit(GlobalInit record) {
  GlobalInitSpec spec;
  spec.kind = GlobalInitSpec::kRaw;
  spec.record = std::move(record);
  state_->globalInits.push_back(std::move(spec));
  return *this;
}

LibraryBuilder Program::Library(std::string name) {
  // The qualified name is needed because inside Program a plain Library means this method.
  state_->libraries.push_back(scriptasm::Library{std::move(name), {}});
  return LibraryBuilder(state_.get(), state_->libraries.size() - 1);
}

FunctionTypeBuilder& Program::FunctionType(std::string name, int32_t type, StructRef rs) {
  return *state_->NewType(state_->functionTypes, std::move(name), type, std::move(rs));
}

FunctionTypeBuilder& Program::DelegateType(std::string name, int32_t type, StructRef rs) {
  return *state_->NewType(state_->delegateTypes, std::move(name), type, std::move(rs));
}

// A call ahead of any code fixes the number early: the first string entered gets 0, and
// instructions using the same text share it.
int32_t Program::String(const std::string& text) {
  return Intern(state_->strings, text);
}
int32_t Program::FileName(const std::string& name) {
  return Intern(state_->fileNames, name);
}
int32_t Program::Message(const std::string& text) {
  state_->messages.push_back(text);
  return int32_t(state_->messages.size() - 1);
}
Program& Program::ObjectGroup(std::string name) {
  state_->objectGroups.push_back(std::move(name));
  return *this;
}

Program& Program::Main(std::string function) {
  state_->main = {std::move(function), -1, true};
  return *this;
}
// Any number is taken unchecked. Even -1 counts as a choice and keeps BuildTables from looking for
// "main".
Program& Program::Main(int32_t number) {
  state_->main = {{}, number, true};
  return *this;
}
Program& Program::Msgf(std::string function) {
  state_->msgf = {std::move(function), -1, true};
  return *this;
}
Program& Program::Msgf(int32_t number) {
  state_->msgf = {{}, number, true};
  return *this;
}
Program& Program::GameVersion(uint32_t version) {
  state_->gameVersion = version;
  return *this;
}
Program& Program::FormatVersion(uint32_t version) {
  state_->formatVersion = version;
  return *this;
}
Program& Program::KeyCode(uint32_t key) {
  state_->keyCode = key;
  return *this;
}
Program& Program::MessageKey(uint8_t key) {
  state_->messageKey = key;
  return *this;
}
Program& Program::Markers(bool on) {
  state_->markers = on;
  return *this;
}
Program& Program::PairSlots(bool on) {
  state_->pairSlots = on;
  return *this;
}
// Applies to everything declared until the next call; an empty text brings back the generated
// locations.
void Program::SetOrigin(std::string origin) {
  state_->origin = std::move(origin);
}
// The text is kept as given, without the current origin in front, and is copied into the result of
// each later Assemble.
void Program::AddError(std::string text) {
  state_->errors.push_back(std::move(text));
}
size_t Program::ErrorCount() const {
  return state_->errors.size();
}

std::string AssembleResult::ErrorText() const {
  std::string text;
  for (const auto& e : errors) text += e + "\n";
  return text;
}

// ---- Assembly ----

class ProgramAssembler {
 public:
  // im_ is the image inside the result, so the passes fill the caller's object directly and the
  // result has to outlive the assembler.
  ProgramAssembler(const ProgramState& s, AssembleResult& r) : s_(s), r_(r), im_(r.image) {}

  // The order is fixed: EncodeCode writes label offsets found by Layout, and BuildTables computes
  // checksums over the finished code. An error does not stop the run, so one assembly can report
  // several.
  void Run() {
    r_.errors = s_.errors;
    BuildNameMaps();
    Layout();
    EncodeCode();
    BuildTables();
  }

 private:
  void Error(const std::string& origin, const std::string& text) {
    r_.errors.push_back(origin + ": " + text);
  }

  void BuildNameMaps() {
    // Later definitions take the name, as in the loader.
    for (size_t i = 0; i < s_.functions.size(); ++i) functions_[s_.functions[i]->name_] = i;
    for (size_t i = 0; i < s_.structs.size(); ++i) structs_[s_.structs[i]->name_] = i;
    for (size_t i = 0; i < s_.switches.size(); ++i) switches_[s_.switches[i].name] = i;
    for (size_t i = 0; i < s_.delegateTypes.size(); ++i) delegates_[s_.delegateTypes[i]->name_] = i;
    for (size_t i = 0; i < s_.functionTypes.size(); ++i) types_[s_.functionTypes[i]->name_] = i;
    for (size_t i = 0; i < s_.libraries.size(); ++i) libraries_[s_.libraries[i].name] = i;
  }

  // Gives -1 for an unknown name; callers decide whether that is an error.
  static int32_t Find(const std::map<std::string, size_t>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? -1 : int32_t(it->second);
  }

  // The first match wins here, whereas the name maps keep the last: of two variables with the same
  // name, the one in the lower slot is found.
  static int32_t FindVariable(const std::vector<VariableSpec>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].name == name) return int32_t(i);
    }
    return -1;
  }

  // Offsets run on through all functions from the start of the code. With markers on and a first
  // body of 10 bytes, that function starts at 6 and ends at 16, its end marker reaches 22, and the
  // next function starts at 28.
  void Layout() {
    uint32_t pos = 0;
    labels_.resize(s_.functions.size());
    entries_.resize(s_.functions.size());
    ends_.resize(s_.functions.size());
    for (size_t fi = 0; fi < s_.functions.size(); ++fi) {
      const FunctionBuilder& f = *s_.functions[fi];
      // A marker is a 2-byte opcode and a 4-byte function number. The entry lies behind the
      // opening marker and the end before the closing one, so the checksum covers neither.
      if (s_.markers) pos += 6;
      entries_[fi] = pos;
      for (const auto& item : f.items_) {
        switch (item.kind) {
          case FunctionBuilder::Item::kLabel:
            // On a duplicate, emplace keeps the first offset, and jumps in the failed result still
            // go there.
            if (!labels_[fi].emplace(item.label, pos).second) {
              Error(item.origin, "label '" + item.label + "' defined twice");
            }
            break;
          case FunctionBuilder::Item::kInstruction:
            // Has to equal what EncodeCode writes for the item, otherwise labels and entries
            // behind it point to the wrong bytes.
            pos += item.info->size();
            break;
          case FunctionBuilder::Item::kRaw:
            pos += uint32_t(item.raw.size());
            break;
        }
      }
      ends_[fi] = pos;
      if (s_.markers) pos += 6;
    }
  }

  // Turns one operand into its word. previous is the resolved word of the operand before it in the
  // same instruction, needed only for a bare library function name. A failure is recorded and
  // gives 0, so the code keeps its length.
  uint32_t Resolve(size_t fi, const FunctionBuilder::Item& item, size_t index, uint32_t previous) {
    using F = Operand::Form;
    using K = brelvm::OperandKind;
    const Operand& o = item.operands[index];
    const K kind = item.info->operands[index];
    const FunctionBuilder& f = *s_.functions[fi];
    auto fail = [&](const std::string& what) {
      Error(item.origin, what);
      return 0u;
    };
    auto named = [&](int32_t n, const char* what, const std::string& name) -> uint32_t {
      if (n < 0) return fail(std::string("undefined ") + what + " '" + name + "'");
      return uint32_t(n);
    };

    F form = o.form;
    // A bare name takes its meaning from the operand's kind. An explicit form is looked up as what
    // it says, whatever the kind.
    if (form == F::kName) {
      switch (kind) {
        case K::kCodeOffset:
          form = F::kLabel;
          break;
        case K::kFunction:
          form = F::kFunction;
          break;
        case K::kStruct:
          form = F::kStruct;
          break;
        case K::kLocalSlot:
          form = F::kLocal;
          break;
        case K::kLibrary:
          form = F::kLibrary;
          break;
        case K::kSwitch:
          form = F::kSwitch;
          break;
        case K::kSystemCall:
          form = F::kSystemCall;
          break;
        case K::kDelegateType:
          form = F::kDelegateType;
          break;
        case K::kLibraryFunction: {
          // The library is the one the operand before has just resolved to. The signed cast turns
          // a word such as 0xFFFFFFFF into -1, which the range check refuses.
          const int32_t lib = int32_t(previous);
          if (lib < 0 || size_t(lib) >= s_.libraries.size()) {
            return fail("library function '" + o.text + "' of an undefined library");
          }
          const auto& fns = s_.libraries[size_t(lib)].functions;
          for (size_t i = 0; i < fns.size(); ++i) {
            if (fns[i].name == o.text) return uint32_t(i);
          }
          return fail("undefined function '" + o.text + "' in library '" +
                      s_.libraries[size_t(lib)].name + "'");
        }
        default:
          return fail("a name ('" + o.text + "') where a number is expected (" +
                      std::string(brelvm::OperandKindName(kind)) +
                      "); say what it names, e.g. local:NAME");
      }
    }

    switch (form) {
      case F::kNumber:
        // A whole number for a float operand is converted, so 2 becomes 0x40000000; a raw word in
        // the same place keeps its bits.
        if (kind == K::kFloat) return FloatBits(float(o.number));
        // Negative numbers wrap to their two's complement word: -1 becomes 0xFFFFFFFF.
        return uint32_t(o.number);
      case F::kRawWord:
        return uint32_t(o.number);
      case F::kFloat:
        // A float literal is refused for other kinds rather than rounded or stored as bits.
        if (kind != K::kFloat) {
          return fail("a float literal for an operand of kind '" +
                      std::string(brelvm::OperandKindName(kind)) + "'");
        }
        return FloatBits(o.real);
      case F::kLabel: {
        auto it = labels_[fi].find(o.text);
        if (it == labels_[fi].end()) {
          return fail("undefined label '" + o.text + "' in function '" + f.name_ + "'");
        }
        return it->second;
      }
      case F::kLocal:
        return named(FindVariable(f.variables_, o.text), "local variable", o.text);
      case F::kGlobal:
        return named(FindVariable(s_.globals, o.text), "global variable", o.text);
      case F::kMember: {
        const int32_t st = Find(structs_, o.text);
        if (st < 0) return fail("undefined struct '" + o.text + "'");
        return named(FindVariable(s_.structs[size_t(st)]->members_, o.text2), "member",
                     o.text + "." + o.text2);
      }
      case F::kFunction:
        return named(Find(functions_, o.text), "function", o.text);
      case F::kStruct:
        return named(Find(structs_, o.text), "struct", o.text);
      case F::kSwitch:
        return named(Find(switches_, o.text), "switch table", o.text);
      case F::kLibrary:
        return named(Find(libraries_, o.text), "library", o.text);
      case F::kLibraryFunction: {
        const int32_t lib = Find(libraries_, o.text);
        if (lib < 0) return fail("undefined library '" + o.text + "'");
        const auto& fns = s_.libraries[size_t(lib)].functions;
        for (size_t i = 0; i < fns.size(); ++i) {
          if (fns[i].name == o.text2) return uint32_t(i);
        }
        return fail("undefined function '" + o.text2 + "' in library '" + o.text + "'");
      }
      case F::kFunctionType:
        return named(Find(types_, o.text), "function type", o.text);
      case F::kDelegateType:
        return named(Find(delegates_, o.text), "delegate type", o.text);
      case F::kSystemCall:
        return named(brelvm::FindSystemCall(o.text), "system function", o.text);
      case F::kName:
      case F::kString:
      case F::kMessage:
      case F::kFileName:
        break;  // entered at Emit time
    }
    return fail("unresolved operand '" + o.text + "'");
  }

  // Walks the functions and items in the same order as Layout and must write the same number of
  // bytes for each. Labels write nothing.
  void EncodeCode() {
    ByteWriter w;
    const bool need_file = s_.markers;
    for (size_t fi = 0; fi < s_.functions.size(); ++fi) {
      const FunctionBuilder& f = *s_.functions[fi];
      if (s_.markers) w.U16(uint16_t(brelvm::Op::kFUNC)).U32(uint32_t(fi));
      for (const auto& item : f.items_) {
        if (item.kind == FunctionBuilder::Item::kRaw) {
          w.Bytes(item.raw);
        } else if (item.kind == FunctionBuilder::Item::kInstruction) {
          w.U16(item.info->number());
          // Starts afresh for each instruction, so an operand cannot pick up a library from the
          // instruction before.
          uint32_t previous = 0;
          for (size_t i = 0; i < item.operands.size(); ++i) {
            previous = Resolve(fi, item, i, previous);
            w.U32(previous);
          }
        }
      }
      if (s_.markers) w.U16(uint16_t(brelvm::Op::kENDFUNC)).U32(uint32_t(fi));
    }
    im_.fileNames = s_.fileNames;
    if (need_file) {
      // Gives the end marker's operand 0 an entry in the file name table. Only the image's copy is
      // extended, and as it was empty no existing number shifts.
      if (im_.fileNames.empty()) im_.fileNames.push_back("main.jaf");
      // Written once behind the last function, so no entry or label is moved and Layout need not
      // count it.
      w.U16(uint16_t(brelvm::Op::kEOF)).U32(0);
    }
    im_.code = w.Take();
  }

  // The struct type of a variable; for the delegate types a name means a delegate type.
  int32_t ResolveStruct(const StructRef& ref, const std::string& where, int32_t type = 0) {
    // Without a name the number is used unchecked.
    if (ref.name.empty()) return ref.number;
    if (type == kTypeDelegate || type == kTypeArrayDelegate || type == kTypeRefDelegate ||
        type == kTypeRefArrayDelegate) {
      const int32_t n = Find(delegates_, ref.name);
      if (n < 0) Error(where, "undefined delegate type '" + ref.name + "'");
      return n;
    }
    const int32_t n = Find(structs_, ref.name);
    if (n < 0) Error(where, "undefined struct '" + ref.name + "'");
    return n;
  }

  // One entry per slot, fillers included, so the positions equal the slot numbers that Resolve
  // writes into the code.
  std::vector<Variable> Variables(const std::vector<VariableSpec>& specs, const std::string& where,
                                  bool globals) {
    std::vector<Variable> out;
    for (const auto& v : specs) {
      out.push_back(Variable{v.name, v.type,
                             ResolveStruct(v.structType, where + " '" + v.name + "'", v.type),
                             v.rank, globals ? v.group : -1});
    }
    return out;
  }

  int32_t ResolveFunctionName(const NameOrNumber& n, const std::string& what) {
    if (n.name.empty()) return n.number;
    const int32_t number = Find(functions_, n.name);
    if (number < 0) Error(what, "undefined function '" + n.name + "'");
    return number;
  }

  FunctionRecord Signature(const FunctionTypeBuilder& t) {
    FunctionRecord r;
    // A function type has no code of its own, only a signature.
    r.codeOffset = 0;
    r.name = t.name_;
    r.returnType = t.returnType_;
    r.returnStructType = ResolveStruct(t.returnStruct_, "type '" + t.name_ + "'");
    r.argumentCount = t.argumentSlots_;
    r.variables = Variables(t.variables_, "type '" + t.name_ + "' variable", false);
    return r;
  }

  void BuildTables() {
    for (size_t fi = 0; fi < s_.functions.size(); ++fi) {
      const FunctionBuilder& f = *s_.functions[fi];
      FunctionRecord r;
      r.codeOffset = entries_[fi];
      r.name = f.name_;
      r.returnType = f.returnType_;
      r.returnStructType = ResolveStruct(f.returnStruct_, "function '" + f.name_ + "'");
      r.argumentCount = f.argumentSlots_;
      // An explicit checksum wins over the computed one. Otherwise it covers the body from entry
      // to end with its operands already resolved, so a shifted label can change it too. An empty
      // body gives 0.
      r.crc = f.crc_
                  ? *f.crc_
                  : uint32_t(crc32(0L, im_.code.data() + entries_[fi], ends_[fi] - entries_[fi]));
      r.variables = Variables(f.variables_, "function '" + f.name_ + "' variable", false);
      im_.functions.push_back(std::move(r));
    }
    for (const auto& s : s_.structs) {
      StructDefinition d;
      d.name = s->name_;
      d.constructor = s->constructorName_.empty()
                          ? s->constructor_
                          : ResolveFunctionName({s->constructorName_, -1, true},
                                                "struct '" + s->name_ + "' constructor");
      d.destructor = s->destructorName_.empty()
                         ? s->destructor_
                         : ResolveFunctionName({s->destructorName_, -1, true},
                                               "struct '" + s->name_ + "' destructor");
      d.members = Variables(s->members_, "struct '" + s->name_ + "' member", false);
      im_.structs.push_back(std::move(d));
    }
    im_.globals = Variables(s_.globals, "global", true);
    for (const auto& g : s_.globalInits) {
      if (g.kind == GlobalInitSpec::kRaw) {
        im_.globalInits.push_back(g.record);
        continue;
      }
      GlobalInit record = g.record;
      // Number and type come from the declared global, so the record agrees with the globals
      // table.
      record.global = int32_t(g.global);
      record.type = s_.globals[g.global].type;
      if (g.kind == GlobalInitSpec::kReference) {
        const int32_t n = FindVariable(s_.globals, g.reference);
        if (n < 0) {
          Error(g.origin.empty() ? "global '" + s_.globals[g.global].name + "'" : g.origin,
                "undefined global variable '" + g.reference + "'");
        }
        // For an unknown target the word becomes 0xFFFFFFFF, next to the error just recorded.
        record.word = uint32_t(n);
      }
      im_.globalInits.push_back(std::move(record));
    }
    im_.libraries = s_.libraries;
    for (const auto& sw : s_.switches) {
      SwitchDefinition d;
      d.caseType = sw.caseType;
      const auto& labels = labels_[sw.function];
      auto label = [&](const std::string& name) -> int32_t {
        auto it = labels.find(name);
        if (it != labels.end()) return int32_t(it->second);
        Error(sw.origin, "undefined label '" + name + "' in function '" +
                             s_.functions[sw.function]->name_ + "'");
        return -1;
      };
      if (!sw.defaultLabel.empty()) d.defaultOffset = label(sw.defaultLabel);
      for (const auto& c : sw.cases) {
        // A case without a label keeps its raw offset, unchecked against the code size; a missing
        // label gives -1 and an error.
        d.cases.emplace_back(c.value, c.label.empty() ? c.offset : label(c.label));
      }
      im_.switches.push_back(std::move(d));
    }
    im_.strings = s_.strings;
    im_.messages = s_.messages;
    im_.objectGroups = s_.objectGroups;
    for (const auto& t : s_.functionTypes) im_.functionTypes.push_back(Signature(*t));
    for (const auto& t : s_.delegateTypes) im_.delegateTypes.push_back(Signature(*t));

    if (s_.main.set) {
      im_.mainFunction = ResolveFunctionName(s_.main, "MAIN");
    } else {
      // Having no function called "main" is not an error here: the number is then -1.
      im_.mainFunction = Find(functions_, "main");
    }
    im_.msgfFunction = s_.msgf.set ? ResolveFunctionName(s_.msgf, "MSGF") : -1;
    im_.gameVersion = s_.gameVersion;
    im_.formatVersion = s_.formatVersion;
    im_.keyCode = s_.keyCode;
    im_.messageKey = s_.messageKey;
  }

  const ProgramState& s_;
  AssembleResult& r_;
  ScriptImage& im_;
  std::map<std::string, size_t> functions_, structs_, switches_, delegates_, types_, libraries_;
  std::vector<std::map<std::string, uint32_t>> labels_;
  std::vector<uint32_t> entries_, ends_;
};

// Works from scratch on each call and leaves the program unchanged. The image is filled even when
// there are errors, so check the result before using it.
AssembleResult Program::Assemble() const {
  AssembleResult result;
  ProgramAssembler(*state_, result).Run();
  return result;
}

// Like Assemble, but throws AssemblyError with the collected error texts instead of returning a
// faulty image.
ScriptImage Program::Image() const {
  AssembleResult result = Assemble();
  if (!result.ok()) throw AssemblyError("the script does not assemble:\n" + result.ErrorText());
  // A member of a local is not moved on return by itself; without std::move the whole image would
  // be copied.
  return std::move(result.image);
}

// Each call assembles anew, so changes to the returned list do not reach the program or a later
// FileBytes. To write changed chunks, pass the list's own Bytes to PackContainer.
ChunkList Program::Chunks() const {
  return WriteChunks(Image());
}

std::vector<uint8_t> Program::ChunkBytes() const {
  return Chunks().Bytes();
}

// The options affect only the container around the chunks. Assembly errors come out as the
// exception thrown by Image.
std::vector<uint8_t> Program::FileBytes(const ContainerOptions& options) const {
  return PackContainer(ChunkBytes(), options);
}

}  // namespace scriptasm
