// The archive reader component: numbered archive sets of KPA archives. One factory lives from
// component creation to teardown in a global pointer; the CG manager, the sound, animation and
// activity engines and the KPAFactory script library reach their sets through it.
//
// Set numbers the engine uses: 2 pictures, 3 flat animations, 4 activity files, 5 sound and voice.
// Scripts may open sets under any other number.
#pragma once

#include <cstdint>
#include <map>

#include "data/kpa_archive.h"
#include "foundation/interface.h"
#include "foundation/ref.h"

class IKPAFactory : public IInterface {
 public:
  // True when the archive file the name stands for exists (no set is touched).
  virtual bool ExistArchive(const char* name) = 0;
  // Adds the archive to the set, creating the set when missing.
  virtual bool Open(int32_t set, const char* name) = 0;
  // The set with that number, created empty when missing; never null. No reference is added for
  // the caller.
  virtual IKPAFile* Get(int32_t set) = 0;
};

constexpr InterfaceID IID_IKPAFactory = MakeInterfaceID("C7E47939-262B-432F-8187-880656470CDC");

namespace kpafactory {

// Pictures, flat animations, activity files, sound and voice.
constexpr int32_t kSetCG = 2;
constexpr int32_t kSetFlatAnimation = 3;
constexpr int32_t kSetActivity = 4;
constexpr int32_t kSetSound = 5;

class CKPAFactory : public common::RefCounted<IKPAFactory> {
 public:
  CKPAFactory() = default;
  CKPAFactory(const CKPAFactory&) = delete;
  CKPAFactory& operator=(const CKPAFactory&) = delete;

  bool ExistArchive(const char* name) override;
  bool Open(int32_t set, const char* name) override;
  IKPAFile* Get(int32_t set) override { return GetSet(set); }

  CKPAFile* GetSet(int32_t set);
  // True when every set is marked rebuilt (also when there is none).
  bool AreAllSetsRebuilt() const;
  const std::map<int32_t, common::Ref<CKPAFile>>& GetSets() const { return sets_; }

 private:
  std::map<int32_t, common::Ref<CKPAFile>> sets_;
};

// Releases a factory already held (a component that still holds it keeps it alive), makes a new
// one and keeps it in the global pointer. True even when none could be made (the pointer is then
// null).
bool CreateKPAFactory();
// Releases the global factory at teardown and leaves the pointer null.
void DestroyKPAFactory();
// The global factory without a reference for the caller (null before creation); a component that
// keeps it adds its own reference.
CKPAFactory* GetKPAFactory();
// The global factory with one reference added when the ID is IID_IKPAFactory; otherwise null.
IKPAFactory* QueryKPAFactory(const InterfaceID& id);
// True when every set of the global factory is marked rebuilt; true without a factory or sets.
bool AreAllArchivesRebuilt();

}  // namespace kpafactory
