// A snapshot of a folder tree for tests that must prove nothing outside a place changed: every
// entry below the root (links not followed) with its kind, and a file's bytes or a link's target.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace testsupport {

using TreeSnapshot = std::map<std::string, std::string>;

inline TreeSnapshot SnapshotTree(const std::string& root) {
  TreeSnapshot out;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    // Lexically: fs::relative would resolve a link to the path of its target.
    const std::string rel = p.lexically_relative(root).string();
    if (it->is_symlink()) {
      out[rel] = "link:" + fs::read_symlink(p).string();
    } else if (it->is_directory()) {
      out[rel] = "folder";
    } else {
      std::ifstream in(p, std::ios::binary);
      out[rel] = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

}  // namespace testsupport
