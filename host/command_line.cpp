// The command line.
#include "host/command_line.h"

#include <cstdio>

#include "foundation/engine_text.h"
#include "foundation/strings.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"

namespace tarn {

namespace {

// Works in two passes: CCmdLineCutter splits the whole line into name and value pairs, then
// ParseCommandLine applies the names it knows. Nothing is applied until the full line has been
// cut, so an error at the end also cancels the options before it. The readers share one position,
// which they move past what they have consumed, and all steps go by character width.
size_t CharWidth(const std::string& text, size_t pos) {
  // A lead byte that ends the line counts as one byte, so a step cannot pass the end.
  return common::IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Reads a quoted text whose opening quote is at `pos`; `pos` ends past the closing quote. False
// when the line ends first.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out) {
  size_t at = pos + 1;
  while (at < line.size()) {
    const size_t width = CharWidth(line, at);
    if (width == 1 && line[at] == '"') {
      out = line.substr(pos + 1, at - pos - 1);
      pos = at + 1;
      return true;
    }
    at += width;
  }
  // Neither `pos` nor `out` has changed at this point.
  return false;
}

// Reads a word up to the next space or the end of the line; the ending space is consumed.
std::string ReadWord(const std::string& line, size_t& pos) {
  const size_t start = pos;
  while (pos < line.size()) {
    const size_t width = CharWidth(line, pos);
    if (width == 1 && line[pos] == ' ') break;
    pos += width;
  }
  std::string word = line.substr(start, pos - start);
  if (pos < line.size()) ++pos;
  return word;
}

}  // namespace

bool CCmdLineCutter::Cut(const std::string& line) {
  size_t pos = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == ' ') {
      ++pos;
    } else if (c == '"') {
      std::string value;
      if (!ReadQuoted(line, pos, value)) return false;
      pairs_.emplace_back(std::string(), std::move(value));
    } else if (c == '-' || c == '/') {
      // The marker, one character (the option name) and "=".
      if (pos + 1 >= line.size()) return false;
      const size_t width = CharWidth(line, pos + 1);
      // For "-D=x" at position 0 the width is 1, "=" is expected at 2 and the value starts at 3.
      const size_t equals = pos + 1 + width;
      if (equals >= line.size() || line[equals] != '=') return false;
      std::string name = line.substr(pos + 1, width);
      pos = equals + 1;
      std::string value;
      if (pos < line.size() && line[pos] == '"') {
        if (!ReadQuoted(line, pos, value)) return false;
      } else {
        // A space right after "=" gives an empty value, and the next word becomes an unnamed pair.
        value = ReadWord(line, pos);
      }
      pairs_.emplace_back(std::move(name), std::move(value));
    } else {
      pairs_.emplace_back(std::string(), ReadWord(line, pos));
    }
  }
  return true;
}

void ParseCommandLine(const std::string& line, CCommandLine& record) {
  CCmdLineCutter cutter;
  // Pairs cut before the error are still in the cutter and are dropped with it.
  if (!cutter.Cut(line)) return;
  for (const auto& [name, value] : cutter.Pairs()) {
    // Names must match exactly: "-d=", unnamed values and unknown letters are passed over without
    // a notice.
    if (name == "D") {
      record.dllOverrideFolder = value;
    } else if (name == "H") {
      unsigned int handle = 0;
      // Only the leading digits count: "1F" gives 31, and "12zz" is accepted as hexadecimal 12.
      if (std::sscanf(value.c_str(), "%x", &handle) == 1) {
        record.ideWindow = handle;
      } else {
        usernotice::ShowError(ENGINE_TEXT("実行引数【 H 】のパラメータが不明です"));
      }
    } else if (name == "P") {
      unsigned int process = 0;
      if (std::sscanf(value.c_str(), "%u", &process) != 1) continue;
      if (record.waitForProcess) {
        record.waitForProcess(process);
      } else {
        thread::WaitForProcessEnd(process);
      }
    }
  }
}

}  // namespace tarn
