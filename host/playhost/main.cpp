// PlayHost: runs the game in the current folder (or in the program's own folder when the start
// ini is there). Options: -D=folder, -H=handle, -P=process id (see the command-line parser).
#include <unistd.h>

#include <climits>
#include <string>

#include "host/main_system.h"

namespace {

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string path(buffer, size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The arguments as one command line, each one quoted when it holds a blank.
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (arg.find(' ') != std::string::npos && eq != std::string::npos && arg.find('"') == std::string::npos) {
      line += arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
    } else {
      line += arg;
    }
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  tarn::ChooseBaseFolder(ProgramFolder());
  return tarn::RunPlayHost(CommandLine(argc, argv));
}
