// The program's command line: options "-X=value" or "/X=value" (a value in double quotes may
// hold spaces) cut into (letter, value) pairs, and the three options the engine knows applied.
//
//   D  the DLL override folder
//   H  the development tool's handle, hexadecimal; the tool is reached through the tool channel
//      under this number, which is never used as an address
//   P  a process ID, decimal; start-up waits (pumping messages) until that process has ended
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

class CCmdLineCutter {
 public:
  using Pair = std::pair<std::string, std::string>;  // (option letter or empty, value)

  CCmdLineCutter() = default;
  virtual ~CCmdLineCutter() = default;

  // Appends the pairs of the line; false for a malformed line (an option marker not followed by
  // a letter and "=", or a quote that is never closed). Text is stepped double-byte aware.
  bool Cut(const std::string& line);

  const std::vector<Pair>& Pairs() const { return pairs_; }

 private:
  std::vector<Pair> pairs_;
};

// What the command line set. Unset options keep their earlier values.
struct CCommandLine {
  std::string dllOverrideFolder;
  uint64_t ideWindow = 0;  // the development tool's handle; 0 when none

  // Waits for the end of a process (option P); the engine's process wait unless replaced.
  std::function<void(uint32_t)> waitForProcess;
};

// Cuts the line and, when it is well formed, applies every pair in order: a later D or H replaces
// an earlier one, every P waits again. A malformed line applies nothing. An H value that is not
// hexadecimal shows its notice and leaves the handle as it was; a P value that is not a number
// is ignored.
void ParseCommandLine(const std::string& line, CCommandLine& record);

}  // namespace tarn
