// The variable viewer's commands of the debug probe: groups, document, pagecheck.
#pragma once

#include <span>

#include "debugger/tools/debug_probe.h"

namespace xvvariable {

std::span<const debugprobe::Command> VariableProbeCommands();

}  // namespace xvvariable
