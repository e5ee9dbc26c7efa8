// The replace-string table and the reading of its file, apart from the host: which search texts
// become which replacements, how they rewrite a text, and how the scrambled file is cut into
// pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace classicstage {

class CReplaceStrings {
 public:
  // The largest file read, and the longest text a rewrite makes: a replacement that would make
  // the text longer is not made, nor any after it.
  static constexpr size_t kMaxFileBytes = size_t(1) << 20;
  static constexpr size_t kMaxTextBytes = size_t(1) << 20;

  // table[search] = replacement (new, or replacing the old replacement).
  void Register(const std::string& search, const std::string& replacement);
  // Every entry in ascending order of search texts, each searched from the start and again right
  // after what it inserted. An empty search text stays registered but rewrites nothing.
  void Apply(std::string& text) const;
  // Registers the pairs of a replace-string file's bytes (as stored, scrambled); false for a
  // file of 2 bytes or less, or above kMaxFileBytes.
  bool LoadFileBytes(const uint8_t* bytes, size_t size);

  const std::map<std::string, std::string>& Entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
};

// The tokens of an unscrambled replace-string text: runs of tab, line feed, carriage return and
// space end a token (the first run of a text that begins with one ends an empty token); a
// code-page-932 double-byte character is taken whole; the last token, not followed by a
// separator, is dropped.
std::vector<std::string> ReplaceStringTokens(const std::string& text);

// The stored bytes of a replace-string file turned back into text, and the inverse that the
// tools writing the file apply (the XXI byte map of the format constants).
std::string UnscrambleReplaceFile(const uint8_t* bytes, size_t size);
std::vector<uint8_t> ScrambleReplaceFile(const std::string& text);

}  // namespace classicstage
