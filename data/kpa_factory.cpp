// The archive reader component and its global pointer.
#include "data/kpa_factory.h"

#include <new>
#include <string>

#include "foundation/filesystem.h"

namespace kpafactory {

namespace {

// The one reference kept here is dropped by DestroyKPAFactory. GetKPAFactory hands the bare
// pointer out.
CKPAFactory* g_factory = nullptr;

}  // namespace

bool CKPAFactory::ExistArchive(const char* name) {
  const std::string path = ArchivePathOf(name != nullptr ? name : "");
  // An empty path means the name left the base folder, so it is refused before the disk is asked.
  return !path.empty() && filesystem::IsExistFile(path);
}

bool CKPAFactory::Open(int32_t set, const char* name) {
  return GetSet(set)->AddArchive(name != nullptr ? name : "");
}

CKPAFile* CKPAFactory::GetSet(int32_t set) {
  auto it = sets_.find(set);
  // The map takes over the new set's first reference. The caller only borrows the pointer, and
  // later calls with the same number get the same set.
  if (it == sets_.end()) it = sets_.emplace(set, common::AdoptRef(new CKPAFile)).first;
  return it->second.get();
}

bool CKPAFactory::AreAllSetsRebuilt() const {
  for (const auto& [number, set] : sets_) {
    if (!set->IsRebuilt()) return false;
  }
  return true;
}

bool CreateKPAFactory() {
  // Released, not deleted: the CG manager of the run before a reset may still hold it.
  DestroyKPAFactory();
  g_factory = new (std::nothrow) CKPAFactory;
  return true;
}

void DestroyKPAFactory() {
  CKPAFactory* factory = g_factory;
  // Cleared before the release, so code that runs during destruction finds no factory instead of a
  // dying one.
  g_factory = nullptr;
  if (factory != nullptr) factory->Release();
}

CKPAFactory* GetKPAFactory() {
  return g_factory;
}

IKPAFactory* QueryKPAFactory(const InterfaceID& id) {
  if (!IsEqualInterfaceID(id, IID_IKPAFactory) || g_factory == nullptr) return nullptr;
  g_factory->AddRef();
  return g_factory;
}

bool AreAllArchivesRebuilt() {
  return g_factory == nullptr || g_factory->AreAllSetsRebuilt();
}

}  // namespace kpafactory
