// Mapping between the engine's Windows-form paths (code page 936, '\', "Z:\" root) and host
// paths (UTF-8, '/'), and the case-insensitive lookup that game data made on Windows needs.
//
// The text is converted to UTF-8 before any separator is looked at: a GBK character whose second
// byte is 0x5C ('\') must not be split there, and in UTF-8 no byte of a multi-byte character is
// ever below 0x80.

#include "platform/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/codepage.h"
#include "platform/known_folders.h"

namespace platform {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Splits at '/', keeping empty pieces out.
std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The first entry (in byte order) of `folder` whose name equals `name` ignoring ASCII case.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (dirent* e = readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (!EqualsIgnoringAsciiCase(entry, name)) continue;
    if (!any || entry < std::string_view(found)) found = std::string(entry);
    any = true;
  }
  closedir(dir);
  return any;
}

// Makes a host path absolute (against the current folder) and folds "." and ".." by text alone.
std::vector<std::string> AbsoluteComponents(std::string_view path) {
  std::string full;
  if (!path.empty() && path[0] == '/') {
    full = std::string(path);
  } else {
    full = CurrentFolder() + "/" + std::string(path);
  }
  std::vector<std::string> out;
  for (std::string& part : SplitComponents(full)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

std::string EngineToHostPath(std::string_view engine_path, CodePage cp) {
  std::string text = ToUtf8(engine_path, cp);
  for (char& c : text)
    if (c == '\\') c = '/';
  // "//server/share" and "//?/..." name things that have no place on this host.
  if (text.size() >= 2 && text[0] == '/' && text[1] == '/') return std::string();
  if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') {
    if (AsciiLower(text[0]) != 'z') return std::string();
    std::string rest = text.substr(2);
    // "Z:" alone and "Z:name" both start at the root: the host has only one folder tree.
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    return rest;
  }
  // "\a" is the root of the current drive, which is Z: here.
  return text;
}

std::string ResolveHostPath(std::string_view engine_path, CodePage cp) {
  const std::string literal = EngineToHostPath(engine_path, cp);
  if (literal.empty()) return literal;
  const bool absolute = literal[0] == '/';
  const bool trailing_slash = literal.size() > 1 && literal.back() == '/';
  std::string out = absolute ? "/" : "";
  bool lost = false;  // a component matched nothing: keep the rest as written
  for (const std::string& part : SplitComponents(literal)) {
    std::string piece = part;
    if (!lost && part != "." && part != "..") {
      const std::string candidate = out + part;
      if (!Exists(candidate)) {
        std::string found;
        if (FindIgnoringCase(out, part, found)) {
          piece = found;
        } else {
          lost = true;
        }
      }
    }
    out += piece;
    out += '/';
  }
  if (out.size() > 1 && !trailing_slash) out.pop_back();
  if (out.empty()) out = literal;  // nothing but separators
  return out;
}

std::string HostToEnginePath(std::string_view host_path, CodePage cp) {
  std::string text(host_path);
  if (!text.empty() && text[0] == '/') text = "Z:" + text;
  for (char& c : text)
    if (c == '/') c = '\\';
  return FromUtf8(text, cp);
}

bool IsInsideFolder(std::string_view root, std::string_view path) {
  if (root.empty() || path.empty()) return false;
  const std::vector<std::string> r = AbsoluteComponents(root);
  const std::vector<std::string> p = AbsoluteComponents(path);
  if (p.size() < r.size()) return false;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i] != p[i]) return false;
  return true;
}

}  // namespace platform
