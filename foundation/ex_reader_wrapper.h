// Thin wrappers over the EX definition readers for code that wants texts back by value.
// common::CEXReader owns one IEXReader reference; common::CEXTreeReader points at one tree node
// without owning it. Both may hold nothing, and then every query gives 0, 0.0, false, the empty
// text or null.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ref.h"

class IEXReader;
class IEXTreeReader;

namespace common {

class CEXReader {
 public:
  // Takes over the caller's reference (may be null).
  explicit CEXReader(IEXReader* reader = nullptr);
  virtual ~CEXReader();
  CEXReader(const CEXReader&) = delete;
  CEXReader& operator=(const CEXReader&) = delete;

  // Releases the reference held and takes over `reader`'s.
  void Reset(IEXReader* reader = nullptr);
  IEXReader* Get() const { return reader_.get(); }

  std::string GetString(const std::string& name) const;
  std::string GetArrayString(const std::string& name, int32_t index) const;
  // The name of the index-th child tree (group) of the named tree; empty when there is none.
  std::string GetTreeChildName(const std::string& name, int32_t index) const;

 private:
  common::Ref<IEXReader> reader_;
};

class CEXTreeReader {
 public:
  explicit CEXTreeReader(IEXTreeReader* node = nullptr) : node_(node) {}
  virtual ~CEXTreeReader() = default;

  IEXTreeReader* Get() const { return node_; }

  int32_t GetInt(const std::string& name) const;
  float GetFloat(const std::string& name) const;
  // Empty when the entry is missing.
  std::string GetString(const std::string& name) const;
  bool ArrayElementExists(const std::string& name, int32_t index) const;
  int32_t GetArrayInt(const std::string& name, int32_t index) const;
  float GetArrayFloat(const std::string& name, int32_t index) const;
  std::string GetArrayString(const std::string& name, int32_t index) const;
  int32_t GetChildTreeCount() const;
  // The index-th child without a value (a child tree), respectively with one (an entry).
  std::string GetChildNameOfTypeZero(int32_t index) const;
  std::string GetChildNameOfOtherType(int32_t index) const;
  // The named child's node, owned by the data set; null when there is none.
  IEXTreeReader* GetSubTree(const std::string& name) const;

 private:
  IEXTreeReader* node_;
};

}  // namespace common
