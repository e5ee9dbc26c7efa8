// Packing shaders into SLK archives (the format is described in shader_archive.h), for the
// playhost-slk build tool and for makers who pack their own shaders with it.
//
// An entry holds GLSL text whose first line names its stage: "// stage: vertex" or
// "// stage: pixel". The packer writes that line, "#version 330 core" and
// "#define SHADER_NUMBER <index>" in front of the source file, so one source can serve a range of
// numbers through the preprocessor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace graphengine {

struct ShaderArchiveEntry {
  uint32_t index = 0;
  std::vector<uint8_t> bytes;
};

// Entries sorted by index (a repeated index keeps the last), payloads right after the table in
// that order, each a zlib stream (level 9) or, with `compress` false, stored raw. False when an
// entry is empty or larger than the reader accepts.
bool WriteShaderArchive(std::vector<ShaderArchiveEntry> entries, bool compress,
                        std::vector<uint8_t>& out);

// The text of one entry: the stage line, the version, the number's define, then the source.
std::string MakeShaderEntryText(const std::string& stage, uint32_t number,
                                const std::string& source);

// The first line of an entry: "vertex", "pixel", or empty when the entry names no stage.
std::string GetShaderEntryStage(const uint8_t* data, size_t size);

// A manifest: one entry range per line, "FIRST[-LAST] STAGE SOURCE" (SOURCE relative to the
// manifest's folder); blank lines and lines starting with '#' are skipped. `readSource` loads a
// source file by its path (false when it cannot). False with a message on the first bad line.
bool ParseShaderManifest(const std::string& manifest, const std::string& folder,
                         bool (*readSource)(const std::string& path, std::string& text),
                         std::vector<ShaderArchiveEntry>& entries, std::string& error);

}  // namespace graphengine
