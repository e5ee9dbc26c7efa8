// The per-user settings store that stands in for the registry: one text file,
// $XDG_CONFIG_HOME/playhost/registry.txt, in the shape of a registry export:
//   [HKEY_CURRENT_USER\Software\Tolvane\QuenIDE\XvAnalysis]
//   "FontSize"=dword:0000000c
//   "Path"="C:\\Games"
// Key paths and names are matched ignoring ASCII case, as the registry does. Texts are UTF-8.
// Writes go to a temporary file that is renamed over the old one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::settings {

enum class Root { CurrentUser, LocalMachine };

std::string StorePath();

std::optional<uint32_t> ReadDword(Root root, std::string_view key, std::string_view name);
std::optional<std::string> ReadString(Root root, std::string_view key, std::string_view name);
bool KeyExists(Root root, std::string_view key);
bool WriteDword(Root root, std::string_view key, std::string_view name, uint32_t value);
bool WriteString(Root root, std::string_view key, std::string_view name, std::string_view value);

// A store file's text as this code reads it, written back the way a write leaves it (less the
// written value): what a write keeps of a file it did not make.
std::string RewriteStoreText(std::string_view content);

}  // namespace platform::settings
