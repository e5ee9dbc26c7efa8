// A command-line program of the build run to its end, as a user runs it: what it wrote to
// standard output (its standard error dropped) and its exit status.
#pragma once

#include <string>

namespace testsupport {

struct ToolRun {
  std::string out;
  int status = -1;  // -1 when it could not start or did not exit normally
};

// `arguments` are passed through the shell as written.
ToolRun RunTool(const std::string& program, const std::string& arguments);

// The path of a program built into the same folder as the running test program.
std::string ProgramBesideThisOne(const std::string& name);

}  // namespace testsupport
