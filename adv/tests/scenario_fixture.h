// Test helpers for the scenario reader: a scenario text parsed into a function file (the text kept
// alive beside it), and tokens written back the way the source spells them.
#pragma once

#include <string>
#include <vector>

#include "adv/scenario_function.h"

namespace advengine::testing {

struct Scenario {
  explicit Scenario(std::string source) : text(std::move(source)) {
    CTokenAnalyser tokenizer(text.data(), text.data() + text.size());
    parsed = file.Parse(tokenizer);
  }
  std::string text;
  CFuncFile file;
  bool parsed = false;
};

// Strings in their quotes, the other tokens as their text, one space between.
inline std::string Render(const std::vector<CToken>& tokens) {
  std::string out;
  for (const CToken& t : tokens) {
    if (!out.empty()) out += ' ';
    if (t.type == kTokenSingleQuoted) {
      out += "'" + t.text + "'";
    } else if (t.type == kTokenDoubleQuoted) {
      out += "\"" + t.text + "\"";
    } else {
      out += t.text;
    }
  }
  return out;
}

}  // namespace advengine::testing
