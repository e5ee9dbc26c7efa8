// The store of one EX data set: the top-level definitions by name, and the resolution of names
// and dotted tree paths ("Tree.Button.x", with double-quoted parts that may hold dots).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/ex_define_data.h"
#include "data/ex_tree.h"

namespace exfile {

// Splits a dotted path; a dot inside double quotes does not split, a trailing dot adds nothing,
// two dots in a row add an empty part. Every part has its quotes stripped.
std::vector<std::string> SplitDefinitionPath(const std::string& path);
// Drops every double quote; a backslash is kept together with the byte after it.
std::string StripQuotes(const std::string& text);

class CDefineDataFactory {
 public:
  CDefineDataFactory();
  virtual ~CDefineDataFactory();
  CDefineDataFactory(const CDefineDataFactory&) = delete;
  CDefineDataFactory& operator=(const CDefineDataFactory&) = delete;

  void Clear();
  // The definition under exactly this name (no quote stripping), made fresh when absent.
  CDefineData* GetOrCreate(const std::string& name);
  // A top-level name, or (when it holds a '.') the value of the tree node the path names.
  CDefineData* FindDefinition(const std::string& name) const;
  // A tree's root (bare tree name) or a node below it (dotted path).
  CDefineDataTree* FindTreeNode(const std::string& path) const;
  // True when a top-level definition is indexed under exactly this name (dotted names included).
  bool Contains(const std::string& name) const;
  size_t GetCount() const { return definitions_.size(); }

  const std::string& GetGameName() const { return gameName_; }
  void SetGameName(const std::string& name) { gameName_ = name; }

 private:
  CDefineData* FindDefinitionAt(const std::string& name, int depth) const;
  CDefineDataTree* FindTreeNodeAt(const std::string& path, int depth) const;

  std::string gameName_;
  std::map<std::string, std::unique_ptr<CDefineData>> definitions_;  // by masked name
};

}  // namespace exfile
