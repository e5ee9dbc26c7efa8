// The debug probe's commands: each layer of the debugger gives a table of them, and the probe's
// entry (debugger/probe/program/main.cpp, after every layer the probe links) runs the first
// row whose name is the command line's first word. Output is UTF-8, one answer per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace debugprobe {

// Exit status of a bad command line.
constexpr int kUsage = 2;

struct Command {
  const char* name;
  // The arguments after the name, as the usage text shows them.
  const char* arguments;
  // Runs with the arguments after the name; returns the exit status.
  int (*run)(int argc, char** argv);
};

// The debugger's own commands: debugfile, typetext, condition, breakpoint.
std::span<const Command> DebuggerCommands();

// Runs the command named by argv[1]; the usage of every table, and kUsage, when no row matches.
int RunProbe(int argc, char** argv, std::initializer_list<std::span<const Command>> tables);
// Prints the usage of every table given to RunProbe and returns kUsage.
int Usage();

// Helpers the command files share.
bool ParseInt(const char* text, int32_t& value);
// Engine text (code page 936) as UTF-8; "(null)" for none.
std::string Utf8(const char* engine_text);
void Line(const std::string& utf8_text);

}  // namespace debugprobe
