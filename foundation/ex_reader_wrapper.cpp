// Text-returning wrappers over the EX readers (see ex_reader_wrapper.h).
#include "foundation/ex_reader_wrapper.h"

#include "foundation/common.h"
#include "foundation/ex_reader.h"

namespace common {

// Takes over the caller's reference, so the caller must not release it afterwards.
CEXReader::CEXReader(IEXReader* reader) : reader_(common::Ref<IEXReader>::Adopt(reader)) {}

CEXReader::~CEXReader() = default;

void CEXReader::Reset(IEXReader* reader) {
  // Without this check, passing the held reader again would release it first and then adopt a
  // pointer that may already be destroyed.
  if (reader_ == reader) return;
  // The held reader goes first, then the new one is taken over.
  reader_.reset();
  reader_ = common::Ref<IEXReader>::Adopt(reader);
}

// The reader writes into a local wrapper and a copy is returned, so the result outlives a later
// Reload.
std::string CEXReader::GetString(const std::string& name) const {
  if (!reader_) return {};
  CStringWrapper text;
  reader_->GetString(name.c_str(), &text);
  return text.str();
}

std::string CEXReader::GetArrayString(const std::string& name, int32_t index) const {
  if (!reader_) return {};
  CStringWrapper text;
  reader_->GetArrayString(name.c_str(), index, &text);
  return text.str();
}

// The index counts only children without a value: with children a (value), b and c (groups), index
// 1 gives c. Out of range gives "".
std::string CEXReader::GetTreeChildName(const std::string& name, int32_t index) const {
  if (!reader_) return {};
  CStringWrapper text;
  if (!reader_->GetTreeGroupName(name.c_str(), index, &text)) return {};
  return text.str();
}

// The node belongs to its data set and is not reference counted, so it must not be queried after
// the reader reloads or is destroyed.
int32_t CEXTreeReader::GetInt(const std::string& name) const {
  return node_ ? node_->GetInt(name.c_str()) : 0;
}

float CEXTreeReader::GetFloat(const std::string& name) const {
  return node_ ? node_->GetFloat(name.c_str()) : 0.0f;
}

std::string CEXTreeReader::GetString(const std::string& name) const {
  if (!node_) return {};
  CStringWrapper text;
  // A missing path writes nothing, so the fresh wrapper's empty text becomes the answer.
  node_->GetString(name.c_str(), &text);
  return text.str();
}

bool CEXTreeReader::ArrayElementExists(const std::string& name, int32_t index) const {
  return node_ && node_->ArrayElementExists(name.c_str(), index);
}

int32_t CEXTreeReader::GetArrayInt(const std::string& name, int32_t index) const {
  return node_ ? node_->GetArrayInt(name.c_str(), index) : 0;
}

float CEXTreeReader::GetArrayFloat(const std::string& name, int32_t index) const {
  return node_ ? node_->GetArrayFloat(name.c_str(), index) : 0.0f;
}

std::string CEXTreeReader::GetArrayString(const std::string& name, int32_t index) const {
  if (!node_) return {};
  CStringWrapper text;
  node_->GetArrayString(name.c_str(), index, &text);
  return text.str();
}

int32_t CEXTreeReader::GetChildTreeCount() const {
  return node_ ? node_->GetGroupCount() : 0;
}

// Counts groups only, the children that hold no value, so valid indexes run below
// GetChildTreeCount.
std::string CEXTreeReader::GetChildNameOfTypeZero(int32_t index) const {
  if (!node_) return {};
  CStringWrapper text;
  if (!node_->GetGroupName(index, &text)) return {};
  return text.str();
}

// Counts entries only, the children that do hold a value; group indexes do not apply here.
std::string CEXTreeReader::GetChildNameOfOtherType(int32_t index) const {
  if (!node_) return {};
  CStringWrapper text;
  if (!node_->GetEntryName(index, &text)) return {};
  return text.str();
}

// May also return an entry, not just a group; null when no child matches. The result is borrowed
// and must not be deleted.
IEXTreeReader* CEXTreeReader::GetSubTree(const std::string& name) const {
  return node_ ? node_->FindChild(name.c_str()) : nullptr;
}

}  // namespace common
