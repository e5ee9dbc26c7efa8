// A small layer over the VM test harness for the instruction-family tests: runs one assembled
// program and hands back globals, the VM error texts of the run (without the normal end-of-main
// notice) and how many pages of a kind are alive, so a test can see that temporaries were
// released.
//
// Returning from main gives the global page up (struct globals are destroyed then). A program
// that wants its heap inspected as main left it ends with StopHere() instead: an undefined opcode
// halts the script on the spot, and its error text is left out of Errors() as well.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "tests/support/assembler/program.h"
#include "tests/support/vm_harness.h"

namespace vmops {

using Body = std::function<void(scriptasm::FunctionBuilder&)>;

// An opcode no instruction has.
constexpr uint16_t kStopOpcode = 43;

// A literal in engine text (GBK).
inline std::string G(const char* utf8) {
  return common::TextFromUtf8(utf8);
}

inline void StopHere(scriptasm::FunctionBuilder& f) {
  f.EmitRaw(kStopOpcode);
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

class OpsRun {
 public:
  explicit OpsRun(scriptasm::Program program) {
    loaded_ = harness_.Run(program);
    const std::string end_of_main = common::TextToUtf8(ENGINE_TEXT("main関数の処理が終わりました"));
    const std::string stopped = common::TextToUtf8(ENGINE_TEXT("未定義命令コード【 43 】"));
    for (const std::string& text : harness_.Errors()) {
      if (text == end_of_main || text.rfind(stopped, 0) == 0) continue;
      errors_.push_back(text);
    }
  }

  bool Loaded() const { return loaded_; }
  // The VM error texts (UTF-8, real line breaks).
  const std::vector<std::string>& Errors() const { return errors_; }
  // All error texts on one line each, for failure messages.
  std::string ErrorList() const {
    std::string out;
    for (const std::string& text : errors_) out += "[" + text + "]\n";
    return out;
  }
  int32_t Int(const std::string& name) const { return harness_.Int(name); }
  float Float(const std::string& name) const { return harness_.Float(name); }
  std::string Text(const std::string& name) const { return harness_.String(name); }
  std::string PageText(int32_t number) const { return harness_.PageText(number); }
  int32_t Word(const std::string& name, int32_t extra = 0) const {
    return int32_t(harness_.Word(name, extra));
  }
  int32_t GlobalPage() const { return harness_.GlobalPage(); }
  brelvm::CPellixVM& vm() { return harness_.vm(); }
  brelvm::CPageManager& Pages() { return harness_.vm().Pages(); }

  int32_t LivePages(uint32_t kind) {
    int32_t count = 0;
    for (int32_t n = 0; n < Pages().GetPageCount(); ++n) {
      const brelvm::CPage* page = Pages().GetPage(n);
      if (page != nullptr && page->kind == kind) ++count;
    }
    return count;
  }
  int32_t LiveStringPages() { return LivePages(brelvm::kPageString); }

 private:
  brelvm::testing::VMHarness harness_;
  bool loaded_ = false;
  std::vector<std::string> errors_;
};

}  // namespace vmops
