// The built-in script library "KPAFactory": the script's view of the archive sets of the global
// factory.
//
//   0 ExistArchiveFile(string name) -> bool
//   1 OpenArchive(int set, string name) -> bool
//   2 GetArchiveEntryCount(int set) -> int
//   3 GetArchiveEntryName(int set, int index, ref string name)
//   4 FindArchiveEntries(int set, string filter) -> int
//   5 FindArchiveEntriesByPrefix(int set, string filter) -> int
//   6 FindArchiveEntriesBySuffix(int set, string filter) -> int
//   7 GetFoundEntryCount(int set) -> int
//   8 GetFoundEntryName(int set, int index, ref string name)
//
// Functions 2 to 8 work on the set the factory's Get gives, so naming a set never opened creates
// it empty.
#pragma once

#include <cstdint>

// False for a function number outside 0 to 8.
bool KPAFactory_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace kpafactory {

// Installs KPAFactory_Dispatch in the VM's built-in library table.
bool RegisterKPAFactoryLibrary();

}  // namespace kpafactory
