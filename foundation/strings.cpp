// Path, text and number helpers over 8-bit double-byte text. Every scan walks the text from the
// start and steps over a lead byte together with the byte after it, so the trail byte of a
// double-byte character (0x5C in Shift-JIS, for one) is never taken for '\' or '.'.
#include "foundation/strings.h"

#include <cstdio>

#include "foundation/format.h"

namespace common {

namespace {

constexpr char kSeparator = '\\';

// Width of the character at `pos`: 2 for a lead byte followed by a trail byte, else 1. A lead byte
// that ends the text stands alone.
size_t CharWidth(const std::string& text, size_t pos) {
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Positions found in one pass over a path; npos when absent.
struct PathMarks {
  size_t first_separator = std::string::npos;
  size_t last_separator = std::string::npos;
  size_t extension_dot = std::string::npos;  // last '.' after the last separator
};

PathMarks ScanPath(const std::string& path) {
  PathMarks marks;
  for (size_t pos = 0; pos < path.size(); pos += CharWidth(path, pos)) {
    if (CharWidth(path, pos) == 2) continue;
    if (path[pos] == kSeparator) {
      if (marks.first_separator == std::string::npos) marks.first_separator = pos;
      marks.last_separator = pos;
      marks.extension_dot = std::string::npos;  // a '.' before a separator starts no extension
    } else if (path[pos] == '.') {
      marks.extension_dot = pos;
    }
  }
  return marks;
}

// The last character is a separator only when it is a single-byte '\', not a trail byte.
bool EndsWithSeparator(const std::string& path) {
  if (path.empty()) return false;
  const PathMarks marks = ScanPath(path);
  return marks.last_separator == path.size() - 1;
}

}  // namespace

std::string GetFolder(const std::string& path) {
  const PathMarks marks = ScanPath(path);
  if (marks.last_separator == std::string::npos) return {};
  return path.substr(0, marks.last_separator + 1);
}

std::string GetFolderWithoutSeparator(const std::string& path) {
  return RemoveSeparator(GetFolder(path));
}

std::string GetFileName(const std::string& path) {
  const PathMarks marks = ScanPath(path);
  if (marks.last_separator == std::string::npos) return path;
  return path.substr(marks.last_separator + 1);
}

std::string GetFirstFolder(const std::string& path) {
  const PathMarks marks = ScanPath(path);
  if (marks.first_separator == std::string::npos) return {};
  return path.substr(0, marks.first_separator);
}

std::string RemoveFirstFolder(const std::string& path) {
  const PathMarks marks = ScanPath(path);
  if (marks.first_separator == std::string::npos) return path;
  return path.substr(marks.first_separator + 1);
}

std::string GetExtension(const std::string& path) {
  const PathMarks marks = ScanPath(path);
  if (marks.extension_dot == std::string::npos) return {};
  return ToLower(path.substr(marks.extension_dot + 1));
}

std::string RemoveExtension(const std::string& path) {
  const PathMarks marks = ScanPath(path);
  if (marks.extension_dot == std::string::npos) return path;
  return path.substr(0, marks.extension_dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  return RemoveExtension(path) + extension;
}

std::string AddSeparator(const std::string& path) {
  if (EndsWithSeparator(path)) return path;
  return path + kSeparator;
}

std::string RemoveSeparator(const std::string& path) {
  if (!EndsWithSeparator(path)) return path;
  return path.substr(0, path.size() - 1);
}

bool IsNameInsideFolder(const std::string& name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  size_t component = 0;
  for (size_t pos = 0; pos <= name.size();) {
    if (pos < name.size() && CharWidth(name, pos) == 2) {
      pos += 2;
      continue;
    }
    const char c = pos < name.size() ? name[pos] : '\\';
    if (c == ':') return false;
    if (c == '\\' || c == '/') {
      if (name.compare(component, pos - component, "..") == 0) return false;
      component = pos + 1;
    }
    ++pos;
  }
  return true;
}

std::string ToLower(const std::string& text) {
  std::string out = text;
  for (size_t pos = 0; pos < out.size();) {
    const size_t width = CharWidth(out, pos);
    if (width == 1 && out[pos] >= 'A' && out[pos] <= 'Z') out[pos] = char(out[pos] - 'A' + 'a');
    pos += width;
  }
  return out;
}

std::string ReplaceStrings(const std::string& text,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string current = text;
  for (const auto& [search, replacement] : pairs) {
    if (search.empty()) continue;
    std::string out;
    out.reserve(current.size());
    for (size_t pos = 0; pos < current.size();) {
      if (current.compare(pos, search.size(), search) == 0) {
        out += replacement;
        pos += search.size();
      } else {
        const size_t width = CharWidth(current, pos);
        out.append(current, pos, width);
        pos += width;
      }
    }
    current.swap(out);
  }
  return current;
}

std::string IntToString(int32_t value) {
  return FormatToString("%d", value);
}

std::string FloatToString(float value) {
  return FormatToString("%f", value);
}

bool ParseFloat(const std::string& text, float& out) {
  float value = 0;
  if (std::sscanf(text.c_str(), "%f", &value) != 1) return false;
  out = value;
  return true;
}

}  // namespace common
