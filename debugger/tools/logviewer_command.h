// The probe's "logviewer" command, built with the log viewer library beside it
// (debugger/logviewer/tools/logviewer_probe.cpp): the arguments after the command's name; the
// probe's exit status.
#pragma once

int RunLogViewerCommand(int argc, char** argv);
