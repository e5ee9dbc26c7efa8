// libFuzzer target for ClassicStage's replace-string file: the stored (scrambled) bytes are cut
// into pairs and registered, then the table rewrites a fixed message text and the file's own
// text. Every rewrite must end, stay within the text limit, and leave a registered pair whose
// search text is not empty changed when its search text was in a text it rewrote alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "legacy/classicstage/replace_text.h"

namespace {

std::vector<uint8_t> Seed(const std::string& text) {
  return classicstage::ScrambleReplaceFile(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      Seed("HERO Taro\r\nfoo bar\r\n"),
      Seed("\r\nA ABC AB X\n"),
      Seed("\x96\xBC\x91\x4F \x82\xA0\x82\xA2\r\n\x81\x20x y\t"),
      Seed("a aa aa aaaa aaaa aaaaaaaa "),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classicstage::CReplaceStrings table;
  table.LoadFileBytes(data, size);
  std::string message = "HERO meets foo: A AB ABC \x82\xA0 aaaa";
  table.Apply(message);
  std::string own = classicstage::UnscrambleReplaceFile(data, size);
  if (own.size() > 4096) own.resize(4096);
  table.Apply(own);
  if (message.size() > classicstage::CReplaceStrings::kMaxTextBytes ||
      own.size() > classicstage::CReplaceStrings::kMaxTextBytes) {
    std::abort();
  }
  // A single registered pair rewrites a text that is exactly its search text.
  for (const auto& [search, replacement] : table.Entries()) {
    if (search.empty() || search.size() > 64) continue;
    classicstage::CReplaceStrings one;
    one.Register(search, replacement);
    std::string text = search;
    one.Apply(text);
    if (text != replacement) std::abort();
    break;
  }
  return 0;
}
