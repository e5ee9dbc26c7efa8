// Program text and heap readers shared by the array instruction tests: every program declares the
// same globals (arrays of each type and rank, result words, a struct with a constructor), the
// case supplies the body of main, and the test reads the arrays back from the heap.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/assembler/text_parser.h"
#include "vm/tests/vm_ops_run.h"

namespace vmarray {

// a, b: int arrays; f: float; l: bool; s, t: string; p, q: struct P; d: delegate; m2 (int),
// m3 (float), m4 (bool): 2 to 4 dimensions; r, r2: results; n: an int that names no page;
// after: set to 1 when main reached its end. P's constructor sets tag to 7.
inline const char* const kDeclarations =
    ".struct P\n"
    ".member k int\n"
    ".member tag int\n"
    ".member name string\n"
    ".member x float\n"
    ".member on bool\n"
    ".constructor P@0\n"
    ".global a array@int\n"
    ".global b array@int\n"
    ".global f array@float\n"
    ".global l array@bool\n"
    ".global s array@string\n"
    ".global t array@string\n"
    ".global p array@struct:P\n"
    ".global q array@struct:P\n"
    ".global d array@delegate\n"
    ".global m2 array@int 2\n"
    ".global m3 array@float 3\n"
    ".global m4 array@bool 4\n"
    ".global r int\n"
    ".global r2 int\n"
    ".global n int = 123456\n"
    ".global after int\n"
    ".function P@0 void\n"
    "  PUSHSTRUCTPAGE\n"
    "  PUSH member:P.tag\n"
    "  PUSH 7\n"
    "  ASSIGN\n"
    "  POP\n"
    "  RETURN\n";

// The reference pair of global `g`.
inline std::string V(const std::string& g) {
  return "PUSHGLOBALPAGE\nPUSH global:" + g + "\n";
}
// The array page held by global `g`.
inline std::string Arr(const std::string& g) {
  return V(g) + "REF\n";
}
inline std::string P(int64_t value) {
  return "PUSH " + std::to_string(value) + "\n";
}
// A_ALLOC of global `g` with the lengths outermost first.
inline std::string Alloc(const std::string& g, std::initializer_list<int32_t> lengths) {
  std::string code = V(g);
  for (int32_t length : lengths) code += P(length);
  return code + P(int32_t(lengths.size())) + "A_ALLOC\n";
}
// Appends ints to int or bool array `g`.
inline std::string Ints(const std::string& g, std::initializer_list<int32_t> values) {
  std::string code;
  for (int32_t v : values) code += V(g) + P(v) + "A_PUSHBACK\n";
  return code;
}
inline std::string Ints(const std::string& g, const std::vector<int32_t>& values) {
  std::string code;
  for (int32_t v : values) code += V(g) + P(v) + "A_PUSHBACK\n";
  return code;
}
inline std::string Floats(const std::string& g, std::initializer_list<float> values) {
  std::string code;
  for (float v : values) code += V(g) + "F_PUSH " + std::to_string(v) + "\nA_PUSHBACK\n";
  return code;
}
inline std::string Texts(const std::string& g, std::initializer_list<const char*> values) {
  std::string code;
  for (const char* v : values) code += V(g) + "S_PUSH \"" + v + "\"\nA_PUSHBACK\n";
  return code;
}
// A temporary struct P with k and tag set.
inline std::string NewP(int32_t k, int32_t tag) {
  return "PUSH struct:P\nNEW\n"
         "DUP\nPUSH member:P.k\n" +
         P(k) +
         "ASSIGN\nPOP\n"
         "DUP\nPUSH member:P.tag\n" +
         P(tag) + "ASSIGN\nPOP\n";
}
// Appends structs (k, tag) to struct array `g`.
inline std::string Structs(const std::string& g,
                           std::initializer_list<std::pair<int32_t, int32_t>> values) {
  std::string code;
  for (const auto& [k, tag] : values) code += V(g) + NewP(k, tag) + "A_PUSHBACK\n";
  return code;
}
// Stores what `code` leaves on the stack into int global `g`.
inline std::string Into(const std::string& g, const std::string& code) {
  return V(g) + code + "ASSIGN\nPOP\n";
}

// The whole program: declarations, extra functions, main.
inline scriptasm::Program Program(const std::string& main_body, const std::string& functions = "") {
  const std::string text = std::string(kDeclarations) + functions + ".function main void\n" +
                           main_body + Into("after", P(1)) + "  RETURN\n";
  return scriptasm::ProgramFromText(text);
}

// --- Reading the heap ----------------------------------------------------------------------------

inline const brelvm::CPage* ArrayOf(vmops::OpsRun& run, int32_t number) {
  const brelvm::CPage* page = run.Pages().GetPage(number);
  return page != nullptr && page->kind == brelvm::kPageArray ? page : nullptr;
}
inline const brelvm::CPage* ArrayOf(vmops::OpsRun& run, const std::string& g) {
  return ArrayOf(run, run.Word(g));
}
// The element words of array `g`; nullopt when it is not allocated.
inline std::optional<std::vector<int32_t>> Words(vmops::OpsRun& run, const std::string& g) {
  const brelvm::CPage* page = ArrayOf(run, g);
  if (page == nullptr || !page->allocated) return std::nullopt;
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < page->GetSlotCount(); ++i) out.push_back(int32_t(page->Slots()[i]));
  return out;
}
inline std::optional<std::vector<float>> FloatsOf(vmops::OpsRun& run, const std::string& g) {
  auto words = Words(run, g);
  if (!words) return std::nullopt;
  std::vector<float> out;
  for (int32_t w : *words) {
    float v;
    std::memcpy(&v, &w, 4);
    out.push_back(v);
  }
  return out;
}
inline std::string TextOf(vmops::OpsRun& run, int32_t number) { return run.PageText(number); }
inline std::optional<std::vector<std::string>> TextsOf(vmops::OpsRun& run, const std::string& g) {
  auto words = Words(run, g);
  if (!words) return std::nullopt;
  std::vector<std::string> out;
  for (int32_t w : *words) out.push_back(TextOf(run, w));
  return out;
}
// Member `member` (slot index) of every element of struct array `g`; -999 for a bad element.
inline std::optional<std::vector<int32_t>> MemberOf(vmops::OpsRun& run, const std::string& g,
                                                    int32_t member) {
  auto words = Words(run, g);
  if (!words) return std::nullopt;
  std::vector<int32_t> out;
  for (int32_t w : *words) {
    const brelvm::CPage* page = run.Pages().GetPage(w);
    uint32_t value = 0;
    if (page == nullptr || page->kind != brelvm::kPageStruct || !page->GetSlot(member, value)) {
      out.push_back(-999);
    } else {
      out.push_back(int32_t(value));
    }
  }
  return out;
}
constexpr int32_t kMemberK = 0;
constexpr int32_t kMemberTag = 1;
constexpr int32_t kMemberName = 2;

using IntList = std::vector<int32_t>;

}  // namespace vmarray
