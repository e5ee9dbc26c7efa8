/*
 * Runs a program through the shell, collecting its standard output and exit status, and builds
 * paths to programs beside the running test.
 */
#include "tests/support/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

ToolRun RunTool(const std::string& program, const std::string& arguments) {
  ToolRun run;
  // Only the program is quoted, so its path may contain spaces but no single quote.
  FILE* pipe = popen(("'" + program + "' " + arguments + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ProgramBesideThisOne(const std::string& name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  // readlink adds no terminator, so the length comes from n.
  const std::string path(self, size_t(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace testsupport
