// The numbered components of a scene: blocks of 10 000 numbers created on demand, looked up by
// number (only GetOrCreate creates), removed and cleared in ascending number order, saved and
// loaded as one list record, and the free-number range 1 000 010 000 .. 1 001 009 999 that the
// layer hands out itself.
//
// List record (little-endian): the alpha clipper record, i32 count, then per component in
// ascending number order: i32 saved flag, and when it is not 0 the i32 parts number and the
// component record (model record, i32 view kind, view record).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/common.h"
#include "parts/core/parts_list.h"
#include "parts/core/parts_utilities.h"

class IEventObserver;

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
class IMakeGUIComponent;

class CGUIComponentList {
 public:
  static constexpr int32_t kFirstFreeNumber = 1000010000;
  static constexpr int32_t kFreeNumberCount = 1000000;
  static constexpr int32_t kFirstSystemNumber = 1000000000;

  CGUIComponentList(IEventObserver* observer, CLLPartsFactory* factory);
  virtual ~CGUIComponentList();
  CGUIComponentList(const CGUIComponentList&) = delete;
  CGUIComponentList& operator=(const CGUIComponentList&) = delete;

  void SetMaker(IMakeGUIComponent* maker);
  IMakeGUIComponent* GetMaker() const { return maker_; }
  CLLPartsFactory* GetFactory() const { return factory_; }
  CAlphaClipperManager& GetClipperManager() { return clippers_; }
  common::CIDManager& GetNumberAllocator() { return numbers_; }

  CPartsList* GetOrCreateBlock(int32_t number);
  CPartsList* FindBlock(int32_t number) const;
  size_t BlockCount() const { return blocks_.size(); }

  bool Exists(int32_t number) const;
  CGUIComponent* Get(int32_t number) const;
  CGUIComponent* GetOrCreate(int32_t number);
  // False, with "無効なパーツ番号【 %d 】です\n" in the VM's error box, for a number below 1.
  static bool ValidatePartsNumber(int32_t number);

  void Clear();
  // True while Clear takes every component with nobody to hear of it: no maker and no view with
  // the focus, so no removal tells anyone anything and the components' links to each other need
  // no mending as they go.
  bool IsClearingUnheard() const { return clearingUnheard_; }
  bool HasRunningMotion() const;
  void CollectPartsNumbers(std::vector<int32_t>& out) const;
  void RemoveScriptParts(std::vector<int32_t>& values);
  void RemovePartsList(const std::vector<int32_t>& numbers);
  void ForEachComponent(const std::function<void(CGUIComponent*)>& function) const;
  void PushMotions(bool push);

  bool SaveAll(fileimage::CFileImageMaker& writer) const;
  bool SaveFiltered(fileimage::CFileImageMaker& writer) const;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);

  // Run after a load over every component whose view is a radio button box.
  using RelinkHook = void (*)(CGUIComponent* component);
  static void SetRadioRelinkHook(RelinkHook hook);

 private:
  class MakerRelay;
  bool Save(fileimage::CFileImageMaker& writer, bool filtered) const;

  IEventObserver* observer_;
  IMakeGUIComponent* maker_ = nullptr;
  CLLPartsFactory* factory_;
  CAlphaClipperManager clippers_;
  std::map<int32_t, std::unique_ptr<CPartsList>> blocks_;
  common::CIDManager numbers_{kFirstFreeNumber, kFreeNumberCount};
  std::unique_ptr<MakerRelay> relay_;
  // The block found last: lookups of nearby numbers come in runs. Blocks live until Clear.
  mutable int32_t lastIndex_ = 0;
  mutable CPartsList* lastBlock_ = nullptr;
  bool clearingUnheard_ = false;
};

}  // namespace partsengine
