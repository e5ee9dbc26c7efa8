// Taking a temporary string off the value stack: the instructions that only read a string they
// were handed (comparisons, find, format, conversions, system calls, delegate lookup by name) pop
// its page number, copy the text and release the page in one step.
#pragma once

#include <string>

namespace brelvm {

class CPellixVM;

namespace ops {

// Pops a string page number, copies its text into `out` and releases the page. A missing word, a
// number that names no live string page, or a failed release is reported as a VM error of the
// named instruction; then false is returned and nothing is pushed.
bool PopString(CPellixVM& vm, std::string& out, const char* instruction_name);

}  // namespace ops
}  // namespace brelvm
