// Feeds arbitrary bytes to the scenario reader: tokenizes them to the end (a tokenizer that stops
// moving aborts), parses the functions, collects their conditions, flattens and builds every
// function with marks taken from the input, and reads every line and argument back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "adv/scenario_function.h"
#include "fuzz/fuzz_support.h"

using namespace std::string_view_literals;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::InitializeWithTextSeeds({
      "void start() {\n  if (a == 1) { 'hello' } else if (b) { f(1, -2.5, \"s\", true, X, a.b); }\n"
      "  else { g; }\n  while (x) { 'loop' }\n  return;\n}\n"sv,
      "/* a /* nested */ comment */\n.dot line\n## hash line\nint f(int a, string b)\n"
      "{ h(,a); h(a,); h(a,,b); 'It\\'s' }\nvoid g(void) 'one'\n"sv,
      "void f() { if (a) { if (b) { if (c) 'x' else 'y' } } else 'z' 1.5f 12ab -5 a/b }"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  const char* end = begin + size;

  // Every token takes at least one byte, so there are never more tokens than bytes.
  {
    advengine::CTokenAnalyser tokenizer(begin, end);
    size_t count = 0;
    while (tokenizer.GetToken().type != advengine::kTokenEnd) {
      if (++count > size) std::abort();
    }
  }

  advengine::CTokenAnalyser tokenizer(begin, end);
  advengine::CFuncFile file;
  file.Parse(tokenizer);
  uint32_t seed = 2166136261u;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;

  for (const std::string& name : file.GetNames()) {
    advengine::CFunctionSyntax* function = file.Find(name);
    if (function == nullptr) std::abort();
    function->CollectConditions();
    std::string marks;
    for (int32_t i = 0; i < function->GetConditionCount(); ++i) {
      function->GetCondition(i);
      seed = seed * 1103515245u + 12345u;
      marks += (seed >> 16) & 1 ? 'O' : 'X';
    }
    std::vector<advengine::CToken> flat;
    function->Flatten(marks, flat);
    advengine::CToken error;
    function->BuildLines(marks, error);
    for (int32_t line = 0; line < function->GetLineCount(); ++line) {
      std::string text;
      function->GetLineText(line, text);
      int32_t l = 0;
      int32_t c = 0;
      function->GetLinePosition(line, l, c);
      function->GetMessageText(line);
      function->GetCallName(line);
      for (int32_t arg = 0; arg < 4; ++arg) {
        int32_t i = 0;
        float f = 0.0f;
        bool b = false;
        std::string s;
        function->GetArgumentKind(line, arg, nullptr);
        function->GetCallArgInt(line, arg, nullptr, i);
        function->GetCallArgFloat(line, arg, nullptr, f);
        function->GetCallArgBool(line, arg, nullptr, b);
        function->GetCallArgString(line, arg, nullptr, s);
      }
    }
  }
  return 0;
}
