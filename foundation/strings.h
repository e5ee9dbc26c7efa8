// Path and text helpers over 8-bit double-byte text. A byte from 0x81 to 0xFE starts a two-byte
// character; its pair is copied or skipped whole and never taken for '\' or '.'. Only '\' separates.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace common {

// True for a byte that starts a two-byte character.
inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string GetFolder(const std::string& path);
std::string GetFolderWithoutSeparator(const std::string& path);
std::string GetFileName(const std::string& path);
std::string GetFirstFolder(const std::string& path);
std::string RemoveFirstFolder(const std::string& path);
std::string GetExtension(const std::string& path);
std::string RemoveExtension(const std::string& path);
std::string ReplaceExtension(const std::string& path, const std::string& extension);
std::string AddSeparator(const std::string& path);
std::string RemoveSeparator(const std::string& path);

// True when a relative name given by a script stays inside the folder it is joined to: it does
// not start with '\' or '/', holds no ':' (no drive "X:", no stream), and no component between
// separators ('\' or '/') is "..". A trail byte is never a separator or ':'. The empty name
// passes.
bool IsNameInsideFolder(const std::string& name);

std::string ToLower(const std::string& text);
std::string ReplaceStrings(const std::string& text,
                           const std::vector<std::pair<std::string, std::string>>& pairs);

std::string IntToString(int32_t value);
std::string FloatToString(float value);
bool ParseFloat(const std::string& text, float& out);

}  // namespace common
