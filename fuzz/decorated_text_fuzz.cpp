// Feeds arbitrary bytes to the decorated-text tokenizer and tag parser as a script's text, and to
// the text decoration's record loader. The first byte picks the switches (tags, line-break space,
// dash joining) and the base time per character. The tokens, with the inserted spaces taken out,
// must give the text back byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fileimage.h"
#include "parts/core/decorated_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t switches = data[0];
  // The text in a buffer of exactly its size, so that any read past its end is reported.
  const std::vector<char> text(data + 1, data + size);
  const std::string_view view(text.data(), text.size());

  partsengine::TextLayoutSettings settings;
  settings.tagsEnabled = (switches & 1) != 0;
  settings.showLineBreaks = (switches & 2) != 0;
  settings.dashJoin = (switches & 4) != 0;
  settings.timePerChar = (switches >> 3) * 1000003;

  const std::vector<std::string> tokens =
      partsengine::Tokenize(view, settings.tagsEnabled, settings.showLineBreaks);
  std::string joined;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].empty()) __builtin_trap();
    const bool insertedSpace = settings.showLineBreaks && tokens[i] == " " &&
                               i + 1 < tokens.size() && tokens[i + 1] == "\n";
    if (!insertedSpace) joined += tokens[i];
  }
  if (joined != view) __builtin_trap();

  std::vector<partsengine::TextSegmentPlan> segments;
  partsengine::ParseTokens(tokens, settings, segments);
  int32_t lastEnd = 0;
  for (const partsengine::TextSegmentPlan& s : segments) {
    if (s.IsLineBreak()) continue;
    // The time cursor never runs backwards while the time per character is not negative.
    if (s.timePerChar >= 0 && (s.startTime != lastEnd || s.endTime < s.startTime)) {
      __builtin_trap();
    }
    lastEnd = s.endTime;
    partsengine::CountCharacters(s.text);
    partsengine::SplitCharacters(s.ruby);
    s.mainProperty.ComputeMetric();
    s.rubyProperty.ComputeMetric();
  }

  fileimage::CFileImageAnalyser reader(data + 1, size - 1);
  partsengine::CTextDecoration decoration;
  decoration.Load(reader);
  std::string dump;
  decoration.DumpText("", dump);
  return 0;
}
