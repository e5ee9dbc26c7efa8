// The radio button box's model: the ordered list of the parts numbers of its member check boxes
// (each at most once), its record, dump and definition list. The view keeps the members' checks
// exclusive; the model only holds and edits the list, telling its listener after each change.
//
// Record (little-endian, no version): i32 count, then count x i32 parts number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IEXTreeReader;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class IUpdateEvent;

class CGUIRadioButtonBoxModel {
 public:
  CGUIRadioButtonBoxModel() = default;
  virtual ~CGUIRadioButtonBoxModel() = default;
  CGUIRadioButtonBoxModel(const CGUIRadioButtonBoxModel&) = delete;
  CGUIRadioButtonBoxModel& operator=(const CGUIRadioButtonBoxModel&) = delete;

  // Moves the number to the end: a removal (notifying when it was there), then the append
  // (notifying).
  void AddMember(int32_t number);
  // Removes the number and notifies when it is there; otherwise nothing.
  void RemoveMember(int32_t number);
  // Empties the list, notifying once when it was not empty.
  void ClearMembers();
  bool HasMember(int32_t number) const;
  const std::vector<int32_t>& GetMembers() const { return members_; }
  // The number at the index; 0 outside the list.
  int32_t GetMemberAt(int32_t index) const;

  void SetListener(IUpdateEvent* listener) { listener_ = listener; }
  IUpdateEvent* GetListener() const { return listener_; }

  void Save(fileimage::CFileImageMaker& maker) const;
  // Empties the list, then adds each number read. False when the record ends early; the members
  // read so far stay. A count of 0 or below reads nothing more.
  bool Load(fileimage::CFileImageAnalyser& analyser);
  // One line "indent + チェックボックスリスト = ["name", ..., ]\r\n"; nothing for an empty list.
  void DumpText(const std::string& indent, std::string& out,
                const std::function<std::string(int32_t)>& numberToName) const;
  // Empties the list, then adds the number of each name of the string array
  // "チェックボックスリスト". False, with nothing changed, without a name-to-number function.
  bool LoadFromTree(int32_t version, IEXTreeReader* node,
                    const std::function<int32_t(const std::string&)>& nameToNumber);

 private:
  void NotifyUpdate();

  std::vector<int32_t> members_;
  IUpdateEvent* listener_ = nullptr;
};

}  // namespace partsengine
