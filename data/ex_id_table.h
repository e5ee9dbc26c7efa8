// The EX ID table: integer IDs for loaded EX data sets. ID 0 is the main EX file; the parts engine
// takes a fresh ID for every further data set it loads and registers its reader under it. The
// MainEXFile script library reads any registered reader by ID. Main thread only.
//
// A data set's life in the table: UnregisterEXReader(old id); reader = exfile::Create...;
// id = CreateEXReaderID(); RegisterEXReader(id, reader); reader->Release(); ... FindEXReader(id);
// ... UnregisterEXReader(id).
#pragma once

#include <cstdint>

#include "foundation/ex_reader.h"

namespace mainex {

class CMainEXFile;

// The first component creator: drops a table held from before, then makes the main EX object
// (no readers yet), the ID allocator (IDs 1 to 2147483646) and an empty map. Always true.
bool CreateMainEXFile();

// Releases every registered reader, the ID allocator, the map and the table's reference to the
// main EX object. A holder of its own reference keeps the main EX object alive.
void DropAllEXReaders();
// The host's teardown name for the same step.
void ReleaseAllEXReaders();

// The main EX object (no reference added); null before CreateMainEXFile or after the drop.
CMainEXFile* GetMainEXFile();

// The lowest free ID (it is then in use), or -1 when there is no table or no ID is left.
int32_t CreateEXReaderID();

// Marks the ID as in use, releases a reader already held under it and, when `reader` is not
// null, stores it under the ID with a reference of the table's own. So null removes an entry.
void RegisterEXReader(int32_t id, IEXReader* reader);
// Hands the ID back to the allocator and releases the reader held under it.
void UnregisterEXReader(int32_t id);
// The reader held under the ID (no reference added), or null.
IEXReader* FindEXReader(int32_t id);

}  // namespace mainex
