// Feeds arbitrary files to the TextFile library's LoadText, as a script calls it, and writes
// arbitrary pieces with BeginWrite, WriteText and EndWrite. The first byte picks the path. A file
// that loads gives its bytes up to the first NUL; a written file, read back, has each lone line
// feed of the pieces (outside double-byte characters) turned into CR LF: with the carriage
// returns taken out, the file is the pieces.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/common.h"
#include "fuzz/fuzz_support.h"
#include "host/text_file_library.h"
#include "platform/host_path.h"
#include "vm/hll.h"

namespace {

const std::string& FilePath() {
  static const std::string path =
      platform::HostToEnginePath(fuzzsupport::ScratchFolder()) + "\\text.txt";
  return path;
}

bool Call(int32_t function, IString* first = nullptr, IString* second = nullptr) {
  uint64_t args[26] = {hll::FromPointer(first), hll::FromPointer(second)};
  uint64_t result = 0;
  if (!TextFile_Dispatch(function, args, &result)) __builtin_trap();
  return uint32_t(result) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace std::string_view_literals;
  fuzzsupport::InitializeWithTextSeeds({
      "\0line one\r\nline two\nthird"sv,
      "\1piece\n\0second\n\n\0\x81\n\x82\r"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = fuzzsupport::SplitFirstByte(data, size);
  if (!input) return 0;
  const std::string rest(input->Text());
  common::CStringWrapper name(FilePath());
  common::CStringWrapper text("unchanged");
  if (!input->second) {
    const std::string host = platform::EngineToHostPath(FilePath());
    if (!fuzzsupport::WriteScratchFile(host, rest.data(), rest.size())) __builtin_trap();
    if (!Call(3, &name, &text)) __builtin_trap();
    if (std::string(text.GetText()) != rest.c_str()) __builtin_trap();
    return 0;
  }
  // Pieces cut at each NUL, written one after another.
  if (!Call(0, &name)) __builtin_trap();
  std::string written;
  size_t at = 0;
  while (at <= rest.size()) {
    const size_t end = std::min(rest.find('\0', at), rest.size());
    written += rest.substr(at, end - at);
    common::CStringWrapper piece(rest.substr(at, end - at));
    if (!Call(2, &piece)) __builtin_trap();
    at = end + 1;
  }
  if (!Call(1) || textfile::HasTextFileWriter() || !Call(3, &name, &text)) __builtin_trap();
  // Only carriage returns were added.
  const auto withoutCR = [](std::string s) {
    std::erase(s, '\r');
    return s;
  };
  const std::string back = text.GetText();
  if (back.size() < written.size() || withoutCR(back) != withoutCR(written)) __builtin_trap();
  return 0;
}
