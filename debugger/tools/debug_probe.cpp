// playhost-debug-probe: prints what the debugger's models answer, so that they can be checked
// from outside the engine. Output is UTF-8, one answer per line; texts given on the command line
// are UTF-8 and reach the models as engine text. This file holds the debugger's commands and the
// dispatch; the variable viewer's commands are in debugger/variables/tools/variable_probe.cpp and
// the log viewer's in debugger/logviewer/tools/logviewer_probe.cpp.
//
//   playhost-debug-probe debugfile FILE.DebugA [ADDRESS | FILE:LINE]...
//   playhost-debug-probe typetext CODE RANK [NAME]
//   playhost-debug-probe condition TEXT
//   playhost-debug-probe breakpoint NAME LINE KIND [TEXT]
//
// Numbers are decimal or 0x hexadecimal. A debugfile ADDRESS asks the source position of a code
// address, FILE:LINE the code address of a 0-based line of source file FILE. The breakpoint LINE
// is the stored 0-based line (the display text shows it plus 1). Exit status: 0 answered, 1 the
// debug-information file did not load, 2 a bad command line. A FILE that cannot be opened
// answers "load: absent", as the engine treats a missing file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/breakpoint.h"
#include "debugger/condition.h"
#include "debugger/debug_file.h"
#include "debugger/tools/debug_probe.h"
#include "debugger/type_text.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"

namespace debugprobe {

namespace {

bool ParseNumber(const char* text, long long& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 0);
  return errno == 0 && *end == '\0';
}

std::string Number(long long value) {
  return std::to_string(value);
}

std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%X", unsigned(value));
  return buffer;
}

std::string FloatText(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%g", double(value));
  return buffer;
}

std::string TypeOf(int32_t code, int32_t rank, const char* name) {
  return common::TextToUtf8(xvanalysis::GetTypeText(code, name != nullptr ? name : "", rank));
}

int DebugFile(int argc, char** argv) {
  if (argc < 1) return Usage();
  // Check the questions before loading, so a bad one is a usage error.
  struct Question {
    bool line;
    int32_t file;
    int32_t number;
    uint32_t address;
  };
  std::vector<Question> questions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t colon = arg.find(':');
    Question q{};
    if (colon == std::string::npos) {
      long long address = 0;
      if (!ParseNumber(argv[i], address) || address < 0 || address > 0xFFFFFFFFLL) return Usage();
      q.address = uint32_t(address);
    } else {
      q.line = true;
      if (!ParseInt(arg.substr(0, colon).c_str(), q.file) ||
          !ParseInt(arg.substr(colon + 1).c_str(), q.number)) {
        return Usage();
      }
    }
    questions.push_back(q);
  }

  // The file is a host path; its bytes go to the reader as the engine's loader hands them over.
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    Line("load: absent");
    return 0;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  debugfile::CDebugFile file;
  if (in.bad() || bytes.empty() ||
      !file.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ||
      !file.IsDebugMode()) {
    Line("load: failed");
    return 1;
  }
  Line("load: ok");
  IDebugFile& debug = file;

  const int32_t sources = debug.GetNumofSourceFile();
  Line("sources: " + Number(sources));
  for (int32_t i = 0; i < sources; ++i) {
    IMemory* text = debug.GetSourceFileText(i);
    const uint32_t size = text != nullptr ? text->GetSize() : 0;
    Line("source " + Number(i) + ": " + Utf8(debug.GetSourceFileName(i)) + " (" + Number(size) +
         " bytes)");
  }
  const int32_t functions = debug.GetNumofFunction();
  Line("functions: " + Number(functions));
  for (int32_t i = 0; i < functions; ++i) {
    IDebugFileFunction* f = debug.GetFunction(i);
    if (f == nullptr) continue;
    std::string text = "function " + Number(i) + ": " +
                       TypeOf(f->GetReturnTypeCode(), f->GetReturnRank(), f->GetReturnTypeName()) +
                       " " + Utf8(f->GetName()) + "(";
    for (int32_t a = 0; a < f->GetNumofArgument(); ++a) {
      if (a > 0) text += ", ";
      text += TypeOf(f->GetArgumentTypeCode(a), f->GetArgumentRank(a), f->GetArgumentTypeName(a)) +
              " " + Utf8(f->GetArgumentName(a));
    }
    Line(text + ") at " + Utf8(f->GetDefinitionFile()) + ":" + Number(f->GetDefinitionLine()));
  }
  const int32_t structs = debug.GetNumofStruct();
  Line("structs: " + Number(structs));
  for (int32_t i = 0; i < structs; ++i) {
    IDebugFileStruct* s = debug.GetStruct(i);
    if (s == nullptr) continue;
    Line("struct " + Number(i) + ": " + Utf8(s->GetName()) + " at " + Utf8(s->GetDefinitionFile()) +
         ":" + Number(s->GetDefinitionLine()) + ", " + Number(s->GetNumofFunction()) +
         " functions");
  }
  const int32_t constants = debug.GetNumofConstVariable();
  Line("constants: " + Number(constants));
  for (int32_t i = 0; i < constants; ++i) {
    IDebugFileConstVariable* c = debug.GetConstVariable(i);
    if (c == nullptr) continue;
    std::string value;
    switch (c->GetTypeCode()) {
      case 11:
        value = FloatText(c->GetFloatValue());
        break;
      case 12:
        value = "\"" + Utf8(c->GetStringValue()) + "\"";
        break;
      case 47:
        value = c->GetBoolValue() ? "true" : "false";
        break;
      default:
        value = Number(c->GetIntValue());
        break;
    }
    Line("constant " + Number(i) + ": " + TypeOf(c->GetTypeCode(), c->GetRank(), c->GetTypeName()) +
         " " + Utf8(c->GetName()) + " = " + value);
  }
  const int32_t lists = debug.GetNumofVarSourceList();
  Line("variable source lists: " + Number(lists));
  for (int32_t l = 0; l < lists; ++l) {
    const int32_t count = debug.GetNumofVarSource(l);
    Line("variable source list " + Number(l) + ": " + Number(count));
    for (int32_t j = 0; j < count; ++j) {
      IDebugFileVarSource* v = debug.GetVarSource(l, j);
      if (v == nullptr) continue;
      Line("variable source " + Number(l) + " " + Number(j) + ": " +
           TypeOf(v->GetTypeCode(), v->GetRank(), v->GetTypeName()) + " " + Utf8(v->GetName()) +
           " [" + Number(v->GetNumber1()) + " " + Number(v->GetNumber2()) + " " +
           Number(v->GetNumber3()) + " " + Number(v->GetNumber4()) + " " + Number(v->GetNumber5()) +
           " " + Number(v->GetNumber6()) + " " + Number(v->GetNumber7()) + "]");
    }
  }
  for (const Question& q : questions) {
    if (q.line) {
      uint32_t address = 0;
      const bool found = debug.GetCodeAddress(q.file, q.number, &address);
      Line("line " + Number(q.file) + ":" + Number(q.number) + ": " +
           (found ? Hex(address) : std::string("none")));
    } else {
      int32_t fileIndex = -1;
      int32_t line = -1;
      debug.GetSourcePosition(&fileIndex, &line, q.address);
      Line("address " + Hex(q.address) + ": " + Number(fileIndex) + ":" + Number(line));
    }
  }
  return 0;
}

int TypeText(int argc, char** argv) {
  int32_t code = 0;
  int32_t rank = 0;
  if (argc < 2 || argc > 3 || !ParseInt(argv[0], code) || !ParseInt(argv[1], rank)) {
    return Usage();
  }
  const std::string name = argc == 3 ? common::TextFromUtf8(argv[2]) : std::string();
  Line(common::TextToUtf8(xvanalysis::GetTypeText(code, name, rank)));
  return 0;
}

int Condition(int argc, char** argv) {
  if (argc != 1) return Usage();
  xvanalysis::CTokenAnalyser condition;
  std::string value;
  if (condition.SetText(common::TextFromUtf8(argv[0])) &&
      condition.EvaluateToText(value, nullptr)) {
    Line(common::TextToUtf8(value));
  } else {
    Line("invalid");
  }
  return 0;
}

int BreakPoint(int argc, char** argv) {
  int32_t line = 0;
  int32_t kind = 0;
  if (argc < 3 || argc > 4 || !ParseInt(argv[1], line) || !ParseInt(argv[2], kind)) {
    return Usage();
  }
  const xvanalysis::CSourceNameTable names({common::TextFromUtf8(argv[0])});
  xvanalysis::CBreakPoint point(&names, 0, line, 0);
  point.SetConditionKind(kind);
  point.UpdateState();
  if (argc == 4) point.SetCondition(common::TextFromUtf8(argv[3]));
  Line(common::TextToUtf8(point.GetDisplayText()));
  return 0;
}

const Command kDebuggerCommands[] = {
    {"debugfile", "FILE.DebugA [ADDRESS | FILE:LINE]...", DebugFile},
    {"typetext", "CODE RANK [NAME]", TypeText},
    {"condition", "TEXT", Condition},
    {"breakpoint", "NAME LINE KIND [TEXT]", BreakPoint},
};

// The tables of the running probe, for the usage text.
std::vector<std::span<const Command>> gTables;

}  // namespace

bool ParseInt(const char* text, int32_t& value) {
  long long number = 0;
  if (!ParseNumber(text, number) || number < INT32_MIN || number > INT32_MAX) return false;
  value = int32_t(number);
  return true;
}

std::string Utf8(const char* engine_text) {
  return engine_text == nullptr ? std::string("(null)") : common::TextToUtf8(engine_text);
}

void Line(const std::string& utf8_text) {
  std::printf("%s\n", utf8_text.c_str());
}

std::span<const Command> DebuggerCommands() {
  return kDebuggerCommands;
}

int Usage() {
  const char* lead = "usage:";
  for (const std::span<const Command>& table : gTables) {
    for (const Command& command : table) {
      std::fprintf(stderr, "%s playhost-debug-probe %s %s\n", lead, command.name,
                   command.arguments);
      lead = "      ";
    }
  }
  return kUsage;
}

int RunProbe(int argc, char** argv, std::initializer_list<std::span<const Command>> tables) {
  gTables.assign(tables.begin(), tables.end());
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  for (const std::span<const Command>& table : tables) {
    for (const Command& command : table) {
      if (name == command.name) return command.run(argc - 2, argv + 2);
    }
  }
  return Usage();
}

}  // namespace debugprobe
