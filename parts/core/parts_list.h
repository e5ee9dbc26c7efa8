// The parts of one block of 10000 parts numbers (base .. base + 9999): one GUI component per
// occupied slot, registered with the scene's observer, listener and ID manager on creation and
// unregistered on removal; and the factory holder of the services every part needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/ref.h"

class IEventObserver;

namespace common {
class CIDManager;
}

namespace partsengine {

class CGUIComponentList;
class IPartsComponent;
class CSoundManager;
class CFlatEngine;
class CConstructionSurfaceMaker;

// Told of every creation (after) and removal (before, while the part still exists).
class IPartsListListener {
 public:
  virtual void OnRemoveParts(IPartsComponent* component) = 0;
  virtual void OnAddParts(IPartsComponent* component) = 0;

 protected:
  ~IPartsListListener() = default;
};

class CPartsList {
 public:
  static constexpr int32_t kBlockSize = 10000;

  CPartsList(int32_t base, CGUIComponentList* owner, IEventObserver* observer, uint32_t context,
             common::CIDManager* idManager);
  virtual ~CPartsList();
  CPartsList(const CPartsList&) = delete;
  CPartsList& operator=(const CPartsList&) = delete;

  // The numbers come from scripts: a number outside the block answers null, an occupied slot
  // answers its component; otherwise a new component (null when none can be made).
  IPartsComponent* CreateParts(int32_t number);
  // False for a number outside the block or an empty slot.
  bool RemoveParts(int32_t number);
  void RemoveAll();
  // As RemoveAll, but parts whose component owns a controller stay.
  void RemoveAllWithoutController();
  // The parts values of the removed parts, in ascending order of number.
  void RemoveAllAndCollectValues(std::vector<int32_t>& values);
  void RemovePartsList(const std::vector<int32_t>& numbers);
  void ForEachParts(const std::function<void(IPartsComponent*)>& function);
  void BeginMotion();
  void EndMotion();
  void UpdateMotion();
  void ForEachPartsMotion(bool flag);
  void CollectNumbers(std::vector<int32_t>& numbers) const;

  // The component in the number's slot (borrowed); null outside the block or for an empty slot.
  IPartsComponent* Get(int32_t number) const;
  int32_t GetBase() const { return base_; }
  void SetListener(IPartsListListener* listener) { listener_ = listener; }
  void DetachListener() { listener_ = nullptr; }

 private:
  bool InBlock(int32_t number) const;

  int32_t count_ = kBlockSize;
  // The slot of an index, null outside the slots in use.
  IPartsComponent* SlotAt(int32_t index) const {
    return index >= firstUsed_ && index < endUsed_ ? slots_[size_t(index)] : nullptr;
  }
  // Brings the index into the slots in use; the slots newly in use are emptied.
  void CoverSlot(int32_t index);

  // The slots in use lie in [firstUsed_, endUsed_), the range that has ever held a part; only
  // they are initialised, and walks over the block look only there (a scene's parts sit in a few
  // hundred of its 10000 numbers). Each non-null slot holds one reference.
  int32_t firstUsed_ = kBlockSize;
  int32_t endUsed_ = 0;
  int32_t base_;
  std::unique_ptr<IPartsComponent*[]> slots_;
  CGUIComponentList* owner_;
  IEventObserver* observer_;
  IPartsListListener* listener_ = nullptr;
  uint32_t context_;
  common::CIDManager* idManager_;
};

// The services the GUI engine hands to every part it makes: the sound manager and the flat
// engine (not owned), and the construction surface maker the factory owns, whose cache the
// construction sprites of all its parts share.
class CLLPartsFactory {
 public:
  CLLPartsFactory(CSoundManager* soundManager, CFlatEngine* flatEngine);
  virtual ~CLLPartsFactory();
  CLLPartsFactory(const CLLPartsFactory&) = delete;
  CLLPartsFactory& operator=(const CLLPartsFactory&) = delete;

  CSoundManager* GetSoundManager() const { return soundManager_; }
  CFlatEngine* GetFlatEngine() const { return flatEngine_; }
  CConstructionSurfaceMaker* GetSurfaceMaker() const { return surfaceMaker_.get(); }

 private:
  CSoundManager* soundManager_;
  CFlatEngine* flatEngine_;
  std::unique_ptr<CConstructionSurfaceMaker> surfaceMaker_;
};

}  // namespace partsengine
