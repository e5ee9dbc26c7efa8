// The EX ID table: IDs handed out lowest-free first, readers held by reference under their IDs,
// replacement and removal releasing what was held, and the drop at teardown.
#include <gtest/gtest.h>

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "data/main_ex_file.h"

namespace mainex {
namespace {

// An empty, valid reader: the binary file it names does not exist.
IEXReader* EmptyReader() {
  return exfile::CreateEXReaderFromBinaryFile("Z:\\no\\such\\folder\\none.ex");
}

int32_t RefCount(IInterface* object) {
  const int32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}

class EXIDTable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateMainEXFile()); }
  void TearDown() override { DropAllEXReaders(); }
};

TEST_F(EXIDTable, HandsOutTheLowestFreeIDFromOne) {
  EXPECT_EQ(CreateEXReaderID(), 1);
  EXPECT_EQ(CreateEXReaderID(), 2);
  EXPECT_EQ(CreateEXReaderID(), 3);
  UnregisterEXReader(1);
  EXPECT_EQ(CreateEXReaderID(), 1);
  EXPECT_EQ(CreateEXReaderID(), 4);
  // Registering under an ID marks it as used, so the allocator passes over it.
  RegisterEXReader(5, nullptr);
  EXPECT_EQ(CreateEXReaderID(), 6);
  // ID 0 belongs to the main EX file and is never handed out.
  RegisterEXReader(0, nullptr);
  UnregisterEXReader(0);
  UnregisterEXReader(2);
  EXPECT_EQ(CreateEXReaderID(), 2);
}

TEST_F(EXIDTable, TheParsEnginesWayGivesTwoReadersIDsOneAndTwo) {
  IEXReader* first = EmptyReader();
  IEXReader* second = EmptyReader();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int32_t firstID = CreateEXReaderID();
  RegisterEXReader(firstID, first);
  first->Release();  // the table's reference keeps it
  const int32_t secondID = CreateEXReaderID();
  RegisterEXReader(secondID, second);
  second->Release();
  EXPECT_EQ(firstID, 1);
  EXPECT_EQ(secondID, 2);
  EXPECT_EQ(FindEXReader(1), first);
  EXPECT_EQ(FindEXReader(2), second);
  EXPECT_EQ(RefCount(first), 1);
  EXPECT_EQ(FindEXReader(3), nullptr);
  EXPECT_EQ(FindEXReader(0), nullptr);  // the main EX file is registered only by its load
  EXPECT_EQ(FindEXReader(-1), nullptr);
}

TEST_F(EXIDTable, RegisteringAgainUnderAnIDReleasesTheEarlierReader) {
  IEXReader* first = EmptyReader();
  IEXReader* second = EmptyReader();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  RegisterEXReader(5, first);
  EXPECT_EQ(RefCount(first), 2);
  RegisterEXReader(5, second);
  EXPECT_EQ(RefCount(first), 1);
  EXPECT_EQ(RefCount(second), 2);
  EXPECT_EQ(FindEXReader(5), second);

  // The held reader again under its own ID: it survives with one table reference.
  second->Release();
  RegisterEXReader(5, second);
  EXPECT_EQ(FindEXReader(5), second);
  EXPECT_EQ(RefCount(second), 1);

  // Null removes the entry and releases the reader; the ID stays in use.
  second->AddRef();
  RegisterEXReader(5, nullptr);
  EXPECT_EQ(FindEXReader(5), nullptr);
  EXPECT_EQ(RefCount(second), 1);
  EXPECT_EQ(CreateEXReaderID(), 1);
  EXPECT_EQ(CreateEXReaderID(), 2);
  EXPECT_EQ(CreateEXReaderID(), 3);
  EXPECT_EQ(CreateEXReaderID(), 4);
  EXPECT_EQ(CreateEXReaderID(), 6);
  first->Release();
  second->Release();
}

TEST_F(EXIDTable, UnregisterReleasesTheReaderAndFreesTheID) {
  IEXReader* reader = EmptyReader();
  ASSERT_NE(reader, nullptr);
  const int32_t id = CreateEXReaderID();
  RegisterEXReader(id, reader);
  EXPECT_EQ(RefCount(reader), 2);
  UnregisterEXReader(id);
  EXPECT_EQ(FindEXReader(id), nullptr);
  EXPECT_EQ(RefCount(reader), 1);
  UnregisterEXReader(id);  // nothing held any more: nothing happens
  EXPECT_EQ(RefCount(reader), 1);
  EXPECT_EQ(CreateEXReaderID(), id);
  reader->Release();
}

TEST_F(EXIDTable, TheDropReleasesEverythingAndAHolderKeepsTheMainEXObject) {
  CMainEXFile* mainEX = GetMainEXFile();
  ASSERT_NE(mainEX, nullptr);
  EXPECT_EQ(RefCount(mainEX), 1);
  RegisterEXReader(0, mainEX);
  EXPECT_EQ(FindEXReader(0), mainEX);
  EXPECT_EQ(RefCount(mainEX), 2);
  IEXReader* reader = EmptyReader();
  RegisterEXReader(CreateEXReaderID(), reader);
  mainEX->AddRef();  // a component's own hold

  ReleaseAllEXReaders();
  EXPECT_EQ(GetMainEXFile(), nullptr);
  EXPECT_EQ(FindEXReader(0), nullptr);
  EXPECT_EQ(FindEXReader(1), nullptr);
  EXPECT_EQ(CreateEXReaderID(), -1);
  EXPECT_EQ(RefCount(reader), 1);
  EXPECT_EQ(RefCount(mainEX), 1);
  EXPECT_EQ(mainEX->GetType("anything"), 0);  // still answers, neutrally
  mainEX->Release();
  reader->Release();

  // Without a table every operation is harmless.
  RegisterEXReader(3, nullptr);
  UnregisterEXReader(3);
  EXPECT_EQ(FindEXReader(3), nullptr);

  // A new creation starts a fresh table: a new main EX object and IDs from 1 again.
  ASSERT_TRUE(CreateMainEXFile());
  EXPECT_NE(GetMainEXFile(), nullptr);
  EXPECT_EQ(GetMainEXFile()->GetReaderCount(), 0);
  EXPECT_EQ(CreateEXReaderID(), 1);
}

TEST_F(EXIDTable, CreatingAgainDropsTheEarlierTable) {
  IEXReader* reader = EmptyReader();
  RegisterEXReader(CreateEXReaderID(), reader);
  CMainEXFile* before = GetMainEXFile();
  before->AddRef();
  ASSERT_TRUE(CreateMainEXFile());
  EXPECT_NE(GetMainEXFile(), before);
  EXPECT_EQ(FindEXReader(1), nullptr);
  EXPECT_EQ(RefCount(reader), 1);
  EXPECT_EQ(RefCount(before), 1);
  EXPECT_EQ(CreateEXReaderID(), 1);
  before->Release();
  reader->Release();
}

}  // namespace
}  // namespace mainex
