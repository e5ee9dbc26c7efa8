// The log viewer's command of the debug probe: logviewer.
#pragma once

#include <span>

#include "debugger/tools/debug_probe.h"

namespace lobrin {

std::span<const debugprobe::Command> LogViewerProbeCommands();

}  // namespace lobrin
