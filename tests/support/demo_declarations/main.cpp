// playhost-demo-declarations: writes a game script with the whole PartsEngine library declared in
// front of it, so that the script can call any of the library's functions by name.
//
//   playhost-demo-declarations SCRIPT.asm OUTPUT.asm
//
// A script declares a built-in library's functions in the library's own order, from the first
// one on; the PartsEngine library has 558 of them. Their rows are taken from the library's table,
// so the declarations can never drift from what binding checks them against.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "parts/api/parts_api_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: playhost-demo-declarations SCRIPT.asm OUTPUT.asm\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream script;
  script << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "playhost-demo-declarations: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream out;
  out << "; The PartsEngine library, declared from its function table.\n"
      << ".library PartsEngine\n";
  for (int n = 0; n < partsapi::kPartsEngineFunctionCount; ++n) {
    const hll::Signature& row = partsapi::kPartsEngineFunctions[n].signature;
    // Types by number: the assembler reads a numeric type as the type of that number.
    out << ".hllfunc " << partsapi::kPartsEngineFunctions[n].name << ' ' << int(row.result) << '\n';
    for (int i = 0; i < row.count; ++i)
      out << ".param a" << i << ' ' << int(row.parameters[i]) << '\n';
  }
  out << "\n" << script.str();
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  const std::string text = out.str();
  file.write(text.data(), std::streamsize(text.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "playhost-demo-declarations: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
