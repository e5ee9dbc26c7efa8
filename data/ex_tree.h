// One node of an EX tree: a name, an optional value, and named children in the order they were
// added. A child without a value is a group, one with a value an entry; a node may hold both a
// value and children. The node answers IEXTreeReader queries for the subtree below it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/ex_define_data.h"
#include "foundation/ex_reader.h"

namespace exfile {

class CDefineDataTree : public IEXTreeReader {
 public:
  explicit CDefineDataTree(const std::string& name, CDefineDataTree* parent = nullptr);
  ~CDefineDataTree() override;
  CDefineDataTree(const CDefineDataTree&) = delete;
  CDefineDataTree& operator=(const CDefineDataTree&) = delete;

  std::string GetName() const;
  CDefineDataTree* GetParent() const { return parent_; }
  // The value, null when the node holds none.
  CDefineData* GetValue() const { return value_.get(); }
  // The value, made fresh (kind 0, named like the node) when absent.
  CDefineData* GetOrCreateValue();

  // Appends a child; the name index keeps the first child of a name. Returns the new child.
  CDefineDataTree* AddChild(const std::string& name);
  // By name after StripQuotes; the first child of that name.
  CDefineDataTree* FindChild(const std::string& name) const;
  bool HasChild(const std::string& name) const { return FindChild(name) != nullptr; }
  int32_t GetChildCount() const { return int32_t(children_.size()); }
  CDefineDataTree* GetChild(int32_t index) const;

  std::vector<std::string> CollectGroupNames() const;
  std::vector<std::string> CollectEntryNames() const;

  // Walks the parts (quotes stripped) down from this node; null for no parts or a missing part.
  CDefineDataTree* FindNodeByPath(const std::vector<std::string>& parts) const;
  // The value of the node a dotted path leads to, or null.
  CDefineData* FindValueByPath(const std::string& path) const;

  // Merges the source tree into this one (the source loses its value and keeps its children's
  // shells). Failures append their message to `messages`; merged children stay merged.
  bool Merge(CDefineDataTree& source, std::string& messages);
  void Clear();

  // IEXTreeReader
  int32_t GetType(const char* path) override;
  int32_t GetArrayElementType(const char* path, int32_t index) override;
  bool Exists(const char* path) override;
  bool ArrayElementExists(const char* path, int32_t index) override;
  int32_t GetInt(const char* path) override;
  float GetFloat(const char* path) override;
  void GetString(const char* path, IString* out) override;
  int32_t GetArrayInt(const char* path, int32_t index) override;
  float GetArrayFloat(const char* path, int32_t index) override;
  void GetArrayString(const char* path, int32_t index, IString* out) override;
  int32_t GetGroupCount() override;
  int32_t GetEntryCount() override;
  bool GetGroupName(int32_t index, IString* out) override;
  bool GetEntryName(int32_t index, IString* out) override;
  IEXTreeReader* GetGroup(int32_t index) override;
  IEXTreeReader* FindChild(const char* name) override;

 private:
  CDefineData* ValueAt(const char* path) const;
  CDefineData* ArrayElementAt(const char* path, int32_t index) const;

  std::string name_;  // masked
  std::unique_ptr<CDefineData> value_;
  std::vector<std::unique_ptr<CDefineDataTree>> children_;
  std::map<std::string, CDefineDataTree*> childIndex_;  // masked name -> first child of the name
  CDefineDataTree* parent_;
};

}  // namespace exfile
