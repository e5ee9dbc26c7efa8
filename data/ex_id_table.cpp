// The EX ID table: the main EX object, the ID allocator and the map from ID to reader.
#include "data/ex_id_table.h"

#include <map>
#include <memory>

#include "data/main_ex_file.h"
#include "foundation/common.h"
#include "foundation/ref.h"

namespace mainex {
namespace {

constexpr int32_t kFirstID = 1;
constexpr int32_t kIDCount = 2147483646;  // IDs 1 to 2147483646

struct Table {
  common::Ref<CMainEXFile> mainEX;  // the creation reference
  std::unique_ptr<common::CIDManager> ids;
  std::unique_ptr<std::map<int32_t, common::Ref<IEXReader>>> readers;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

bool CreateMainEXFile() {
  DropAllEXReaders();
  Table& table = TheTable();
  table.mainEX = common::AdoptRef(new CMainEXFile());
  table.ids = std::make_unique<common::CIDManager>(kFirstID, kIDCount);
  table.readers = std::make_unique<std::map<int32_t, common::Ref<IEXReader>>>();
  return true;
}

void DropAllEXReaders() {
  Table& table = TheTable();
  if (table.readers) {
    // Taken out first: a reader's destructor must never find a half-emptied map.
    std::map<int32_t, common::Ref<IEXReader>> held;
    held.swap(*table.readers);
  }
  table.readers.reset();
  table.ids.reset();
  // Taken out first for the same reason.
  common::Ref<CMainEXFile> mainEX = std::move(table.mainEX);
}

void ReleaseAllEXReaders() {
  DropAllEXReaders();
}

CMainEXFile* GetMainEXFile() {
  return TheTable().mainEX.get();
}

int32_t CreateEXReaderID() {
  Table& table = TheTable();
  return table.ids ? table.ids->CreateID() : -1;
}

void RegisterEXReader(int32_t id, IEXReader* reader) {
  Table& table = TheTable();
  if (table.ids) table.ids->ReserveID(id);
  if (!table.readers) return;
  // The new reference is taken before the old one goes, so registering the held reader again
  // under its own ID never destroys it on the way.
  auto held = common::RetainRef(reader);
  common::Ref<IEXReader> old;
  auto found = table.readers->find(id);
  if (found != table.readers->end()) {
    old = std::move(found->second);
    table.readers->erase(found);
  }
  if (held != nullptr) (*table.readers)[id] = std::move(held);
}

void UnregisterEXReader(int32_t id) {
  Table& table = TheTable();
  if (table.ids) table.ids->ReleaseID(id);
  if (!table.readers) return;
  auto found = table.readers->find(id);
  if (found == table.readers->end()) return;
  // Released after the erase, so a reader's destructor never finds itself in the map.
  common::Ref<IEXReader> old = std::move(found->second);
  table.readers->erase(found);
}

IEXReader* FindEXReader(int32_t id) {
  Table& table = TheTable();
  if (!table.readers) return nullptr;
  auto found = table.readers->find(id);
  return found == table.readers->end() ? nullptr : found->second.get();
}

}  // namespace mainex
