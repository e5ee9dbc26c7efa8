// Feeds arbitrary bytes to the sound archives' "timemap_" entries (EX data, binary or text, each
// holding a "SoundInfo" table of name, group, loop start and loop end), through an archive set in
// memory. The first byte gives the number of entries (1 to 4); the rest is cut into them at each
// "#--#". Every name the tables gave is then found again, by name and by number.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/kpa_archive.h"
#include "foundation/common.h"
#include "fuzz/fuzz_support.h"
#include "media/sound/sound_file_list.h"
#include "tests/support/ex_writer.h"

namespace {

// The mark itself belongs to neither of the pieces it separates.
constexpr std::string_view kCut = "#--#";

// An archive set that holds its entries in memory; only what the time maps use answers.
class MemorySet : public IKPAFile {
 public:
  // The count is fixed because the set lives on the fuzz target's stack: a Release by the reader
  // must not delete it.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  // Finds the first entry whose name matches exactly and returns a new memory object with a copy
  // of its bytes, so the caller's Release does not touch the set. An unknown name or a failed
  // Alloc gives null.
  IMemory* LoadEntry(const char* name) override {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] != name) continue;
      auto* memory = new common::CIMemory;
      if (!memory->Alloc(int32_t(bytes[i].size()))) {
        memory->Release();
        return nullptr;
      }
      if (!bytes[i].empty()) std::copy(bytes[i].begin(), bytes[i].end(), memory->GetData());
      return memory;
    }
    return nullptr;
  }
  bool ExistEntry(const char* name) override {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  int32_t GetEntryCount() override { return int32_t(names.size()); }
  const char* GetEntryName(int32_t i) override {
    return i >= 0 && size_t(i) < names.size() ? names[size_t(i)].c_str() : "";
  }
  int32_t FindEntries(const char*) override { return 0; }
  // rfind with position 0 can match only at the start, which makes it a prefix test. The matches
  // stay in found for GetFoundCount and GetFoundName until the next search clears them, and name
  // pointers handed out earlier end with them.
  int32_t FindEntriesByPrefix(const char* prefix) override {
    found.clear();
    for (const std::string& n : names) {
      if (n.rfind(prefix, 0) == 0) found.push_back(n);
    }
    return int32_t(found.size());
  }
  int32_t FindEntriesBySuffix(const char*) override { return 0; }
  int32_t GetFoundCount() override { return int32_t(found.size()); }
  const char* GetFoundName(int32_t i) override {
    return i >= 0 && size_t(i) < found.size() ? found[size_t(i)].c_str() : "";
  }

  // names and bytes run in parallel: entry i has its name in one and its data in the other, so
  // both must grow together.
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::string> found;
};

std::vector<uint8_t> TextTable() {
  return fuzzsupport::Bytes(
      "SoundInfo(string name, int group, int start, int end) {\n"
      "  \"bgm01\", 1, 0, 44100;\n  \"se_door\", 2, 100, 200;\n  \"Voice\\\\a01\", 3, 0, 0;\n}\n");
}

// The same four columns as the text table, but with an upper-case name and a negative loop start
// among the rows.
std::vector<uint8_t> BinaryTable() {
  using testsupport::ExColumn;
  using testsupport::ExValue;
  return testsupport::MakeExImage(
      {{"SoundInfo",
        ExValue::Table(
            {ExColumn{3, "name", false, nullptr}, ExColumn{1, "group", false, nullptr},
             ExColumn{1, "start", false, nullptr}, ExColumn{1, "end", false, nullptr}},
            {{ExValue::String("bgm02"), ExValue::Int(1), ExValue::Int(10), ExValue::Int(20)},
             {ExValue::String("SE_BELL"), ExValue::Int(2), ExValue::Int(-1), ExValue::Int(7)}})}});
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<uint8_t> text = {0};
  const std::vector<uint8_t> t = TextTable();
  text.insert(text.end(), t.begin(), t.end());
  std::vector<uint8_t> binary = {0};
  const std::vector<uint8_t> b = BinaryTable();
  binary.insert(binary.end(), b.begin(), b.end());
  // The leading 1 asks for two entries, so the binary table and the text table after the mark are
  // loaded from one set.
  std::vector<uint8_t> both = {1};
  both.insert(both.end(), b.begin(), b.end());
  both.insert(both.end(), kCut.begin(), kCut.end());
  both.insert(both.end(), t.begin(), t.end());
  return {text, binary, both};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds(Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Only the low two bits count: a first byte of 5 gives (5 & 3) + 1 = 2 entries.
  const size_t entries = (data[0] & 3) + 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  MemorySet set;
  size_t at = 0;
  for (size_t i = 0; i < entries; ++i) {
    // The last entry does not look for a mark and takes all that remains, later marks included.
    // With two entries, "ab#--#cd" is cut at 2, giving "ab"; at becomes 6 and the second piece is
    // "cd".
    const size_t cut = i + 1 < entries ? rest.find(kCut, at) : std::string_view::npos;
    const std::string_view piece = rest.substr(at, cut == std::string_view::npos ? cut : cut - at);
    set.names.push_back("timemap_" + std::to_string(i));
    set.bytes.emplace_back(piece.begin(), piece.end());
    // With fewer marks than asked for, the piece just stored already held the rest, so the set
    // ends up with fewer entries.
    if (cut == std::string_view::npos) break;
    at = cut + kCut.size();
  }
  vosk::CSoundFileKPA kpa;
  kpa.LoadTimeMaps(&set);
  int32_t number = 0;
  for (const auto& [key, info] : kpa.GetInfoTable()) {
    // A key must be found in the very form the table holds it.
    if (!kpa.GetInfo(key).has_value()) __builtin_trap();
    const std::optional<std::string> name = kpa.FindNameByNumber(number++);
    // A number may have no name, but a name that is given must lead back to an entry.
    if (name.has_value() && !kpa.GetInfo(*name).has_value()) __builtin_trap();
  }
  // Both ends just outside the range: -1, and number, which now equals the table's size. The
  // results are ignored; the calls only have to return cleanly.
  kpa.FindNameByNumber(-1);
  kpa.FindNameByNumber(number);
  return 0;
}
