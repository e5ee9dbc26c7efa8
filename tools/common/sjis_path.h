// Path rules of the helper programs over Shift-JIS text in the Windows form ('\' separates,
// "X:\" is a drive root). A two-byte character starts with a byte 0x81 to 0x9F or 0xE0 to 0xFF; a
// byte 0xA0 to 0xDF (half-width katakana) is a whole character. This differs from the engine's
// code page 936 rule (common::IsLeadByte, 0x81 to 0xFE), so these helpers keep their own walk: a
// trail byte 0x5C is never a separator, and a byte the engine would pair is not paired here.
#pragma once

#include <string>
#include <vector>

namespace helpers {

inline bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || c >= 0xE0;
}

// Adds "\" unless the text ends in a single-byte "\".
std::string AppendSeparator(const std::string& path);
// The text before its last "\" (empty when there is none).
std::string ParentFolder(const std::string& path);
// The text up to and including its last "\" (empty when there is none).
std::string FolderOf(const std::string& path);
// The part after the last "." that comes after the last "\", in lower case; empty without one.
std::string ExtensionOf(const std::string& path);

// True when a relative name stays inside the folder it is joined to: it does not start with "\"
// or "/", holds no ":" (no drive), and no component between separators ("\" or "/") is "..".
bool IsNameInsideFolder(const std::string& name);

// The components between separators ("\" or "/"); empty ones (doubled or trailing separators) are
// left out.
std::vector<std::string> SplitPath(const std::string& path);

// The one boundary to the host: a helper path to a host path (UTF-8, looked up ignoring case where
// the exact name is missing), a host path to a helper path, and one path component to UTF-8.
std::string ToHostPath(const std::string& path);
std::string FromHostPath(const std::string& host_path);
std::string ComponentToHost(const std::string& component);

}  // namespace helpers
