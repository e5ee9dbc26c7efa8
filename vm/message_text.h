// The script's message texts, kept as stored in the script file (scrambled) and given back plain.
// Byte i of a stored message is the plain byte plus (i mod 256) plus the format's message key,
// modulo 256.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brelvm {

class CMessageTextList {
 public:
  virtual ~CMessageTextList() = default;

  void Clear() { messages_.clear(); }
  void Add(std::vector<uint8_t> stored) { messages_.push_back(std::move(stored)); }
  int32_t GetCount() const { return int32_t(messages_.size()); }
  // False (and an empty text) for a number out of range.
  bool Get(int32_t number, std::string& out) const;

  static std::vector<uint8_t> Scramble(const std::string& plain, uint8_t key);
  static std::string Unscramble(const std::vector<uint8_t>& stored, uint8_t key);

 private:
  std::vector<std::vector<uint8_t>> messages_;
};

}  // namespace brelvm
