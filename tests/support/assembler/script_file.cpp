/*
 * Supplies the smallest startable script program, in built and in text form, and writes bytes to
 * disk by two routes: the host's own file functions, or the engine's file layer for engine paths.
 * The writers report failure as false, and WriteScriptFile() turns that into an AssemblyError.
 */
#include "tests/support/assembler/script_file.h"

#include <filesystem>
#include <fstream>

#include "foundation/filesystem.h"

namespace scriptasm {

const char* const kMinimalProgramText =
    ".function main int\n"
    "  PUSH 0\n"
    "  RETURN\n"
    ".function message void\n"
    ".arg number int\n"
    ".arg count int\n"
    ".arg text string\n"
    "  RETURN\n";

Program MinimalProgram() {
  Program p;
  p.Function("main", kTypeInt).Emit("PUSH", 0).Emit("RETURN");
  p.Function("message", kTypeVoid)
      .Arg("number", kTypeInt)
      .Arg("count", kTypeInt)
      .Arg("text", kTypeString)
      .Emit("RETURN");
  return p;
}

bool WriteHostFile(const std::string& host_path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const std::filesystem::path path(host_path);
  // A bare file name has no folder to make. A failure here does not throw; it shows when the
  // stream fails to open.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Flushing first lets a late write error count in the result.
  return bool(out.flush());
}

bool WriteEngineFile(const std::string& engine_path, const std::vector<uint8_t>& bytes) {
  const size_t slash = engine_path.find_last_of('\\');
  if (slash != std::string::npos && slash > 0) {
    filesystem::CreateFolderRecursive(engine_path.substr(0, slash));
  }
  return filesystem::SaveVectorToFile(engine_path, bytes);
}

std::string WriteScriptFile(const Program& program, const std::string& host_folder,
                            const std::string& name, const ContainerOptions& options) {
  const std::string path = host_folder + "/" + name;
  // FileBytes() throws before the file is opened, so a failed assembly leaves an existing file
  // untouched.
  if (!WriteHostFile(path, program.FileBytes(options))) {
    throw AssemblyError("cannot write the script file " + path);
  }
  return path;
}

}  // namespace scriptasm
