// libFuzzer target for the binary EX reader. The first byte picks what the rest is: a whole image
// as it would come from a file, or the unpacked body of definitions, which is then packed into a
// valid image (zlib stream, scrambled) so that the fuzzer reaches the entry readers directly.
// Whatever loads is then queried through IEXReader and IEXTreeReader.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/ex_file_reader.h"
#include "foundation/codec.h"
#include "foundation/format_constants.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> PackBody(const uint8_t* body, size_t size, int32_t count) {
  std::vector<uint8_t> image;
  sprock::CZlibCompressor compressor(1);
  IMemory* packed = compressor.Compress(body, uint32_t(size));
  if (!packed) return image;
  std::vector<uint8_t> stream(packed->GetData(), packed->GetData() + packed->GetSize());
  packed->Release();
  const auto& rotation = formatconst::Get().exBodyRotation;
  for (uint8_t& b : stream) b = std::rotl(b, rotation[size_t(std::popcount(b))]);
  for (char c : {'H', 'E', 'A', 'D'}) image.push_back(uint8_t(c));
  Put32(image, 12);
  for (char c : {'E', 'X', 'T', 'F'}) image.push_back(uint8_t(c));
  Put32(image, 1);
  Put32(image, uint32_t(count));
  for (char c : {'D', 'A', 'T', 'A'}) image.push_back(uint8_t(c));
  Put32(image, uint32_t(stream.size()));
  Put32(image, uint32_t(size));
  image.insert(image.end(), stream.begin(), stream.end());
  return image;
}

void Query(exfile::CEXReader& reader) {
  static const char* const names[] = {"a", "b", "t", "t.a", "t.a.b", "t..", "\"a.b\".c", ""};
  common::CStringWrapper text;
  for (const char* name : names) {
    reader.GetType(name);
    reader.GetInt(name);
    reader.GetString(name, &text);
    reader.GetArrayString(name, 0, &text);
    reader.GetTableIntByIntKey(name, 0, "a");
    reader.GetTableStringByStringKey(name, "a", "b", &text);
    reader.GetTreeGroupName(name, 0, &text);
    if (IEXTreeReader* tree = reader.GetTreeReader(name)) {
      tree->GetInt("a.b");
      tree->GetArrayString("a", 0, &text);
      tree->GetEntryName(0, &text);
      if (IEXTreeReader* group = tree->GetGroup(0)) group->GetType("a");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  auto* reader = new exfile::CEXReader;
  if (mode & 1) {
    reader->LoadBinaryMemory(data, size);
  } else {
    // The body's entry count comes from the mode byte, so a few entries are read.
    const std::vector<uint8_t> image = PackBody(data, size, (mode >> 1) & 7);
    reader->LoadBinaryMemory(image.data(), image.size());
  }
  Query(*reader);
  reader->Reload();
  reader->Release();
  return 0;
}
