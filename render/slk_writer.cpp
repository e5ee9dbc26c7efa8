// The SLK packer.
#include "render/slk_writer.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

#include "foundation/codec.h"
#include "render/shader_archive.h"

namespace graphengine {

namespace {

// Builds shader archives in memory, from manifest text to entries to the finished bytes.
// ParseShaderManifest expands each manifest line into one entry per number, with the text from
// MakeShaderEntryText, and WriteShaderArchive lays the entries out as header, table and payloads.
// GetShaderEntryStage reads back the stage line that MakeShaderEntryText puts first. Numbers are
// stored low byte first by shifting, so the host's byte order does not matter.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Overwrites four bytes that must already exist; it does not grow the vector.
void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

constexpr char kStagePrefix[] = "// stage: ";

}  // namespace

bool WriteShaderArchive(std::vector<ShaderArchiveEntry> entries, bool compress,
                        std::vector<uint8_t>& out) {
  // Points into the by-value entries, which must stay unchanged while the map is in use.
  std::map<uint32_t, const ShaderArchiveEntry*> sorted;
  for (const ShaderArchiveEntry& entry : entries) {
    if (entry.bytes.empty() || entry.bytes.size() > CShaderArchive::kMaxEntrySize) return false;
    sorted[entry.index] = &entry;
  }
  out.assign({'S', 'L', 'K', 0});
  PutU32(out, CShaderArchive::kVersion);
  // The count field plus 20 bytes a row: two entries give 44, so with the 12 bytes before the
  // count the payloads start at 56.
  PutU32(out, uint32_t(4 + 20 * sorted.size()));
  PutU32(out, uint32_t(sorted.size()));
  const size_t table_start = out.size();
  // Reserves the rows first, so that payload offsets are final when they are patched in.
  out.resize(table_start + 20 * sorted.size());
  sprock::CZlibCompressor compressor(9);
  size_t row = table_start;
  for (const auto& [index, entry] : sorted) {
    const uint32_t size = uint32_t(entry->bytes.size());
    // Counted from the start of out, and taken before the payload is appended.
    const uint32_t offset = uint32_t(out.size());
    uint32_t packed_size = size;
    if (compress) {
      auto packed = common::AdoptRef(compressor.Compress(entry->bytes.data(), size));
      if (packed == nullptr) return false;
      packed_size = uint32_t(packed->GetSize());
      out.insert(out.end(), packed->GetData(), packed->GetData() + packed_size);
    } else {
      out.insert(out.end(), entry->bytes.begin(), entry->bytes.end());
    }
    PatchU32(out, row, compress ? 1 : 0);
    PatchU32(out, row + 4, offset);
    PatchU32(out, row + 8, packed_size);
    PatchU32(out, row + 12, size);
    PatchU32(out, row + 16, index);
    row += 20;
  }
  return true;
}

std::string MakeShaderEntryText(const std::string& stage, uint32_t number,
                                const std::string& source) {
  // GLSL allows only comments and white space before #version, so the stage is a comment and the
  // define follows.
  return std::string(kStagePrefix) + stage + "\n#version 330 core\n#define SHADER_NUMBER " +
         std::to_string(number) + "\n" + source;
}

std::string GetShaderEntryStage(const uint8_t* data, size_t size) {
  // sizeof counts the closing NUL, which is not part of the prefix.
  const size_t prefix = sizeof kStagePrefix - 1;
  if (data == nullptr || size < prefix ||
      !std::equal(kStagePrefix, kStagePrefix + prefix, reinterpret_cast<const char*>(data))) {
    return {};
  }
  size_t end = prefix;
  while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
  std::string stage(reinterpret_cast<const char*>(data) + prefix, end - prefix);
  return stage == "vertex" || stage == "pixel" ? stage : std::string();
}

bool ParseShaderManifest(const std::string& manifest, const std::string& folder,
                         bool (*readSource)(const std::string& path, std::string& text),
                         std::vector<ShaderArchiveEntry>& entries, std::string& error) {
  std::istringstream lines(manifest);
  std::string line;
  int line_number = 0;
  while (std::getline(lines, line)) {
    ++line_number;
    std::istringstream fields(line);
    std::string range, stage, source;
    // Extraction skips white space, so a blank line fails here before range[0] is read, and an
    // indented '#' still marks a comment.
    if (!(fields >> range) || range[0] == '#') continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    std::string rest;
    // A fourth word is an error, so a source path cannot contain spaces.
    if (!(fields >> stage >> source) || (fields >> rest)) {
      error = where + "expected FIRST[-LAST] STAGE SOURCE";
      return false;
    }
    if (stage != "vertex" && stage != "pixel") {
      error = where + "the stage is vertex or pixel";
      return false;
    }
    unsigned long first = 0, last = 0;
    size_t used = 0;
    try {
      // stoul reports where it stopped: "16-31" gives used 2 at the '-', then used_last 2, and 2 +
      // 1 + 2 is the whole length. Missing digits and overflow throw and end in the catch below.
      first = std::stoul(range, &used);
      last = first;
      if (used < range.size()) {
        if (range[used] != '-') throw std::invalid_argument(range);
        size_t used_last = 0;
        last = std::stoul(range.substr(used + 1), &used_last);
        if (used + 1 + used_last != range.size()) throw std::invalid_argument(range);
      }
    } catch (const std::exception&) {
      error = where + "bad number range " + range;
      return false;
    }
    // One line may span at most 65536 numbers, so 0-65535 passes and 0-65536 does not.
    if (last < first || last > 0xFFFFFFFFul || last - first >= 65536) {
      error = where + "bad number range " + range;
      return false;
    }
    std::string text;
    const std::string path = folder.empty() ? source : folder + "/" + source;
    if (!readSource(path, text)) {
      error = where + "cannot read " + path;
      return false;
    }
    // The source is read once per line; its copies differ only in the SHADER_NUMBER define.
    for (unsigned long number = first; number <= last; ++number) {
      const std::string entry = MakeShaderEntryText(stage, uint32_t(number), text);
      entries.push_back({uint32_t(number), std::vector<uint8_t>(entry.begin(), entry.end())});
    }
  }
  return true;
}

}  // namespace graphengine
