// playhost-asm: assembles a script program from its text form into a script file.
//
//   playhost-asm SOURCE.asm OUTPUT.plb
//
// The demo game is built with it; errors are printed with their line numbers.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/assembler/script_file.h"
#include "tests/support/assembler/text_parser.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: playhost-asm SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "playhost-asm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  scriptasm::Program program = scriptasm::ProgramFromText(text.str());
  const auto result = program.Assemble();
  if (!result.ok()) {
    for (const std::string& error : result.errors) {
      std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    }
    return 1;
  }
  if (!scriptasm::WriteHostFile(argv[2], program.FileBytes())) {
    std::fprintf(stderr, "playhost-asm: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
