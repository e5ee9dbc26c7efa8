// Feeds arbitrary text to the 3D tokenizer and the PRP parser. The first byte's lowest bit picks
// the path: the token reader's every operation in turn, or a whole PRP parse.
#include <cstdint>
#include <string>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/prp_data.h"
#include "engine3d/core/resources/token_file.h"
#include "fuzz/fuzz_support.h"

using namespace std::string_view_literals;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::InitializeWithTextSeeds({
      "\x01Mesh = \"body\"\nDrawShadow = true\nSpecularColor = (1.0, 0.5, -2, 3)\n"sv,
      "\x01// comment\nA = (1, 2.0, foo, \"bar\") ; note\nB = 1.2.3\n"sv,
      "\x00{ 7 ; c\n 2.5 x - \"str\" \x82\xa0 ( ) * + , / = [ ] }"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = fuzzsupport::SplitFirstByte(data, size);
  if (!input) return 0;
  const std::string_view text = input->Text();
  if (input->second) {
    teskengine::CPRPData prp;
    prp.Parse(text.data(), text.size());
    for (const auto& define : prp.defines) {
      for (const auto& value : define.values) value.GetReal();
    }
  } else {
    teskengine::CTokenFile tokens(text.data(), text.size());
    // An error leaves the position at the byte it could not read: four steps in a row that do
    // not move end the walk, as the readers stop at the first error.
    int stalled = 0;
    for (int step = 0; tokens.current < tokens.end && stalled < 4; ++step) {
      const char* before = tokens.current;
      std::string token;
      int32_t kind = 0;
      int32_t i = 0;
      float f = 0;
      switch (step % 4) {
        case 0:
          tokens.GetToken(token, kind);
          break;
        case 1:
          tokens.ReadInt(i);
          break;
        case 2:
          tokens.ReadFloat(f);
          break;
        default:
          if (!tokens.ReadString("}")) tokens.GetToken(token, kind);
          break;
      }
      stalled = tokens.current == before ? stalled + 1 : 0;
    }
  }
  // The messages are queued (no main thread): drop them, so the queue does not grow.
  teskengine::TakeQueuedErrors();
  return 0;
}
