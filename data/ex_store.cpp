// The store of one EX data set and the dotted-path rules (see ex_store.h).
#include "data/ex_store.h"

#include "data/ex_mask.h"
#include "foundation/strings.h"

namespace exfile {

std::vector<std::string> SplitDefinitionPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  const size_t n = path.size();
  size_t i = 0;
  while (i < n) {
    const char c = path[i];
    if (common::IsLeadByte(uint8_t(c)) && i + 1 < n) {
      part += c;
      part += path[i + 1];
      i += 2;
    } else if (c == '"') {
      // A quoted run: bytes as they are up to the closing quote; a backslash escapes one byte.
      part += c;
      ++i;
      while (i < n) {
        const char q = path[i++];
        part += q;
        if (q == '\\' && i < n) {
          part += path[i++];
        } else if (q == '"') {
          break;
        }
      }
    } else if (c == '.') {
      parts.push_back(part);
      part.clear();
      ++i;
    } else {
      part += c;
      ++i;
    }
  }
  if (!part.empty()) parts.push_back(part);
  for (std::string& p : parts) p = StripQuotes(p);
  return parts;
}

std::string StripQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += c;
      if (i + 1 < text.size()) out += text[++i];
    } else if (c != '"') {
      out += c;
    }
  }
  return out;
}

CDefineDataFactory::CDefineDataFactory() = default;
CDefineDataFactory::~CDefineDataFactory() = default;

void CDefineDataFactory::Clear() {
  definitions_.clear();
}

CDefineData* CDefineDataFactory::GetOrCreate(const std::string& name) {
  auto& slot = definitions_[MaskString(name)];
  if (!slot) slot = std::make_unique<CDefineData>(name);
  return slot.get();
}

bool CDefineDataFactory::Contains(const std::string& name) const {
  return definitions_.count(MaskString(name)) != 0;
}

namespace {
// A path's first part may itself be a quoted dotted path into another tree; nesting beyond this
// resolves to nothing, so that a name that keeps splitting into itself cannot recurse forever.
constexpr int kMaxPathNesting = 16;
}  // namespace

CDefineData* CDefineDataFactory::FindDefinition(const std::string& name) const {
  return FindDefinitionAt(name, 0);
}

CDefineDataTree* CDefineDataFactory::FindTreeNode(const std::string& path) const {
  return FindTreeNodeAt(path, 0);
}

CDefineData* CDefineDataFactory::FindDefinitionAt(const std::string& name, int depth) const {
  if (name.find('.') == std::string::npos) {
    const auto it = definitions_.find(MaskString(StripQuotes(name)));
    return it == definitions_.end() ? nullptr : it->second.get();
  }
  const CDefineDataTree* node = FindTreeNodeAt(name, depth);
  return node ? node->GetValue() : nullptr;
}

CDefineDataTree* CDefineDataFactory::FindTreeNodeAt(const std::string& path, int depth) const {
  if (depth >= kMaxPathNesting) return nullptr;
  const std::vector<std::string> parts = SplitDefinitionPath(path);
  if (parts.empty()) return nullptr;
  const CDefineData* tree = FindDefinitionAt(parts[0], depth + 1);
  if (!tree || tree->GetKind() != kEXTree) return nullptr;
  CDefineDataTree* root = tree->FindTree();
  if (!root || parts.size() == 1) return root;
  return root->FindNodeByPath(std::vector<std::string>(parts.begin() + 1, parts.end()));
}

}  // namespace exfile
