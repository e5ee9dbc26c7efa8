// Ready-made script programs and writing script files where a test needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/assembler/program.h"

namespace scriptasm {

// The least program the VM starts: "main" (function 0, int, returns 0, named by MAIN) and the
// message function the VM binds at load, "message" (function 1: void, arguments int, int,
// string). Tests add their own functions, globals and tables to it.
Program MinimalProgram();
// The same program in the text form.
extern const char* const kMinimalProgramText;

// Writes bytes to a host path, making missing folders. True on success.
bool WriteHostFile(const std::string& host_path, const std::vector<uint8_t>& bytes);
// Writes bytes through the engine's file layer (an engine path such as "Z:\tmp\t\code.plb"),
// making missing folders.
bool WriteEngineFile(const std::string& engine_path, const std::vector<uint8_t>& bytes);
// Assembles the program (throwing AssemblyError when it does not assemble) and writes it as
// `name` inside the host folder; returns the host path of the file.
std::string WriteScriptFile(const Program& program, const std::string& host_folder,
                            const std::string& name = "code.plb",
                            const ContainerOptions& options = {});

}  // namespace scriptasm
