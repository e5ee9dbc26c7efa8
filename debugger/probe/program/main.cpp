// The debug probe's entry: the debugger's commands, then the variable viewer's and the log
// viewer's.
#include "debugger/logviewer/tools/logviewer_probe.h"
#include "debugger/tools/debug_probe.h"
#include "debugger/variables/tools/variable_probe.h"

int main(int argc, char** argv) {
  return debugprobe::RunProbe(argc, argv,
                              {debugprobe::DebuggerCommands(), xvvariable::VariableProbeCommands(),
                               lobrin::LogViewerProbeCommands()});
}
