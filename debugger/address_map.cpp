// Line-to-address tables of the debug-information file.

#include "debugger/address_map.h"

namespace debugfile {

void CAddressMap::Reset(int32_t line_count) {
  lines_.assign(line_count > 0 ? size_t(line_count) : 0, kNoCode);
  lowest_ = kNoCode;
  highest_ = 0;
}

void CAddressMap::Set(int32_t line, uint32_t address) {
  if (line < 0 || size_t(line) >= lines_.size()) return;
  lines_[size_t(line)] = address;
  if (address < lowest_) lowest_ = address;
  if (address > highest_) highest_ = address;
}

int32_t CAddressMap::FindLine(uint32_t address) const {
  if (lines_.empty() || address < lowest_ || address > highest_) return -1;
  // Each line with code is paired with the next line with code, in line order; the first pair
  // that brackets the address wins (the addresses need not rise with the lines).
  int32_t previous = -1;
  for (size_t k = 0; k < lines_.size(); ++k) {
    if (lines_[k] == kNoCode) continue;
    if (previous >= 0 && lines_[size_t(previous)] <= address && address < lines_[k]) {
      return previous;
    }
    previous = int32_t(k);
  }
  return -1;
}

bool CAddressMap::GetCodeAddress(int32_t line, uint32_t* address) const {
  if (line < 0 || size_t(line) >= lines_.size()) return false;
  for (int32_t j = line; j >= 0; --j) {
    if (lines_[size_t(j)] != kNoCode) {
      if (address != nullptr) *address = lines_[size_t(j)];
      return true;
    }
  }
  return false;
}

}  // namespace debugfile
