// The helpers' walk over Shift-JIS paths: each scan starts at the first byte and steps over a
// lead byte together with the byte after it.
#include "tools/common/sjis_path.h"

#include "platform/codepage.h"
#include "platform/host_path.h"

namespace helpers {

namespace {

// Width of the character at `pos`: 2 for a lead byte with a byte after it, else 1.
size_t CharWidth(const std::string& text, size_t pos) {
  // A lead byte with nothing after it counts as one byte, so a walk over cut-off text still ends
  // exactly at its size.
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Position of the last single-byte '\', or npos.
size_t LastSeparator(const std::string& path) {
  size_t last = std::string::npos;
  // The walk has to run forward: a byte 0x5C is a separator or a trail byte depending on what
  // precedes it. "表" is 0x95 0x5C, so it is stepped over whole.
  for (size_t pos = 0; pos < path.size(); pos += CharWidth(path, pos)) {
    if (CharWidth(path, pos) == 1 && path[pos] == '\\') last = pos;
  }
  return last;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::string AppendSeparator(const std::string& path) {
  const size_t last = LastSeparator(path);
  // Comparing positions, not the last byte, still adds a separator after a name ending in "表". The
  // empty check is needed because size() - 1 wraps to npos there, which equals the "none found"
  // result.
  if (!path.empty() && last == path.size() - 1) return path;
  return path + '\\';
}

std::string ParentFolder(const std::string& path) {
  const size_t last = LastSeparator(path);
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::string FolderOf(const std::string& path) {
  const size_t last = LastSeparator(path);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ExtensionOf(const std::string& path) {
  size_t dot = std::string::npos;
  for (size_t pos = 0; pos < path.size(); pos += CharWidth(path, pos)) {
    if (CharWidth(path, pos) == 2) continue;
    // A dot before a separator belongs to a folder name, so "dir.x\Name" has no extension.
    if (path[pos] == '\\') dot = std::string::npos;
    if (path[pos] == '.') dot = pos;
  }
  if (dot == std::string::npos) return std::string();
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

bool IsNameInsideFolder(const std::string& name) {
  if (!name.empty() && IsSeparator(name[0])) return false;
  for (size_t pos = 0; pos < name.size(); pos += CharWidth(name, pos)) {
    if (CharWidth(name, pos) == 1 && name[pos] == ':') return false;
  }
  // Only a whole component equal to ".." is refused; "..x\y.." passes.
  for (const std::string& component : SplitPath(name)) {
    if (component == "..") return false;
  }
  return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one position past the last byte, so the end of the text closes the final component just
  // as a separator does.
  for (size_t pos = 0; pos <= path.size();) {
    if (pos < path.size() && CharWidth(path, pos) == 2) {
      pos += 2;
      continue;
    }
    if (pos == path.size() || IsSeparator(path[pos])) {
      // Nothing lies between doubled separators, so "a\\b/c\" gives a, b and c.
      if (pos > start) parts.push_back(path.substr(start, pos - start));
      start = pos + 1;
    }
    ++pos;
  }
  return parts;
}

std::string ToHostPath(const std::string& path) {
  return platform::ResolveHostPath(path, platform::CodePage::ShiftJis);
}

std::string FromHostPath(const std::string& host_path) {
  return platform::HostToEnginePath(host_path, platform::CodePage::ShiftJis);
}

std::string ComponentToHost(const std::string& component) {
  return platform::ToUtf8(component, platform::CodePage::ShiftJis);
}

}  // namespace helpers
