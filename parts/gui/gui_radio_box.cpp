// The radio button box model's member list, record, dump and definition list.
#include "parts/gui/gui_radio_box.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "parts/core/sprite.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

void CGUIRadioButtonBoxModel::NotifyUpdate() {
  if (listener_) listener_->OnUpdate();
}

void CGUIRadioButtonBoxModel::AddMember(int32_t number) {
  RemoveMember(number);
  members_.push_back(number);
  NotifyUpdate();
}

void CGUIRadioButtonBoxModel::RemoveMember(int32_t number) {
  const auto it = std::find(members_.begin(), members_.end(), number);
  if (it == members_.end()) return;
  members_.erase(it);
  NotifyUpdate();
}

void CGUIRadioButtonBoxModel::ClearMembers() {
  if (members_.empty()) return;
  members_.clear();
  NotifyUpdate();
}

bool CGUIRadioButtonBoxModel::HasMember(int32_t number) const {
  return std::find(members_.begin(), members_.end(), number) != members_.end();
}

int32_t CGUIRadioButtonBoxModel::GetMemberAt(int32_t index) const {
  if (index < 0 || size_t(index) >= members_.size()) return 0;
  return members_[size_t(index)];
}

void CGUIRadioButtonBoxModel::Save(fileimage::CFileImageMaker& w) const {
  w.WriteUInt(uint32_t(members_.size()));
  for (int32_t number : members_) w.WriteInt(number);
}

bool CGUIRadioButtonBoxModel::Load(fileimage::CFileImageAnalyser& a) {
  ClearMembers();
  int32_t count = 0;
  if (!a.ReadInt(count)) return false;
  // The numbers as added one by one: a repeated number moves to the end, so the list is the
  // numbers in the order of their last occurrence. Built in one pass (a hostile record of many
  // repeats stays linear); nothing is sized from the count, only from what was read.
  std::vector<int32_t> read;
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    int32_t number = 0;
    if (!a.ReadInt(number)) {
      complete = false;
      break;
    }
    read.push_back(number);
  }
  std::unordered_set<int32_t> seen;
  std::vector<int32_t> list;
  for (auto it = read.rbegin(); it != read.rend(); ++it)
    if (seen.insert(*it).second) list.push_back(*it);
  std::reverse(list.begin(), list.end());
  if (!list.empty()) {
    members_ = std::move(list);
    NotifyUpdate();
  }
  return complete;
}

void CGUIRadioButtonBoxModel::DumpText(
    const std::string& indent, std::string& out,
    const std::function<std::string(int32_t)>& numberToName) const {
  if (members_.empty()) return;
  std::string line = ENGINE_TEXT("チェックボックスリスト") + " = [";
  for (int32_t number : members_) {
    const std::string name = numberToName ? numberToName(number) : std::string();
    line += "\"" + EscapeDumpString(name) + "\", ";
  }
  line += "]";
  AppendDumpLine(out, indent, line);
}

bool CGUIRadioButtonBoxModel::LoadFromTree(
    int32_t, IEXTreeReader* node, const std::function<int32_t(const std::string&)>& nameToNumber) {
  if (!nameToNumber) return false;
  ClearMembers();
  const common::CEXTreeReader r(node);
  const std::string& key = ENGINE_TEXT("チェックボックスリスト");
  for (int32_t i = 0; i >= 0 && r.ArrayElementExists(key, i); ++i)
    AddMember(nameToNumber(r.GetArrayString(key, i)));
  return true;
}

}  // namespace partsengine
