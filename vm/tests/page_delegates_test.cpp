// Delegate pages: the entry list operations and the purge of entries whose object page is gone.
#include <gtest/gtest.h>

#include <vector>

#include "vm/page.h"
#include "vm/tests/page_test_host.h"

namespace brelvm {
namespace {

using testing::FakePageHost;
using testing::Struct;

// Builds delegate pages through a page manager over a fake host and checks the entry list they
// hold. Each test makes its pages with Make, edits them through the entry or list calls, and reads
// them back with Entries as object and function pairs, so order is compared along with content.
// The third argument of AddEntry, the serial of the object page, is not part of that pair; the
// purge test depends on it to tell a page from a later one with the same number.
struct Entry {
  int32_t object, function;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(const CPage* page) {
  std::vector<Entry> out;
  for (int32_t i = 0; i < page->GetEntryCount(); ++i) {
    out.push_back({page->GetEntries()[i].object, page->GetEntries()[i].function});
  }
  return out;
}

class PageDelegates : public ::testing::Test {
 protected:
  // ASSERT macros need a void function, so a failed step here is recorded with EXPECT and the
  // helper goes on.
  CPage* Make(const std::vector<Entry>& entries = {}) {
    int32_t n = -1;
    EXPECT_TRUE(pages.CreateDelegatePage(n));
    CPage* page = pages.GetPage(n);
    for (const Entry& e : entries) EXPECT_TRUE(page->AddEntry(e.object, e.function, 1));
    return page;
  }

  // Declared before pages: the manager takes the host's address, and members are destroyed in
  // reverse order, so the host outlives it.
  FakePageHost host;
  CPageManager pages{&host};
};

TEST_F(PageDelegates, EntryOperations) {
  CPage* d = Make();
  ASSERT_TRUE(d->SetEntry(4, 2, 1));
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{4, 2}}));
  // Function 0 empties the list instead of storing {4, 0}.
  ASSERT_TRUE(d->SetEntry(4, 0, 1));
  EXPECT_TRUE(Entries(d).empty());

  ASSERT_TRUE(d->AddEntry(-1, 5, 0));
  ASSERT_TRUE(d->AddEntry(3, 6, 1));
  ASSERT_TRUE(d->AddEntry(-1, 5, 0));  // again: one entry, moved to the end
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{3, 6}, {-1, 5}}));
  ASSERT_TRUE(d->AddEntry(3, 0, 1));  // function below 1: nothing
  ASSERT_TRUE(d->AddEntry(3, -4, 1));
  EXPECT_EQ(d->GetEntryCount(), 2);
  EXPECT_TRUE(d->HasEntry(3, 6));
  EXPECT_FALSE(d->HasEntry(3, 5));

  ASSERT_TRUE(d->AddEntry(7, 8, 1));
  ASSERT_TRUE(d->EraseEntry(-1, 5));
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{3, 6}, {7, 8}}));
  ASSERT_TRUE(d->EraseEntry(9, 9));  // none: nothing
  EXPECT_EQ(d->GetEntryCount(), 2);
}

TEST_F(PageDelegates, ListOperations) {
  CPage* d = Make({{1, 1}, {2, 2}, {3, 3}});
  CPage* other = Make({{2, 2}, {4, 4}});
  ASSERT_TRUE(d->AppendDelegate(*other));
  // {2, 2} was already in the list, so it moves behind {3, 3} before {4, 4} follows.
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{1, 1}, {3, 3}, {2, 2}, {4, 4}}));
  ASSERT_TRUE(d->EraseDelegates(*other));
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{1, 1}, {3, 3}}));
  ASSERT_TRUE(d->AssignDelegate(*other));
  EXPECT_EQ(Entries(d), Entries(other));
  // With itself: appending keeps the list, erasing empties it.
  ASSERT_TRUE(d->AppendDelegate(*d));
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{2, 2}, {4, 4}}));
  ASSERT_TRUE(d->EraseDelegates(*d));
  EXPECT_TRUE(Entries(d).empty());
  // Only delegate pages take part.
  int32_t text = -1;
  ASSERT_TRUE(pages.CreateStringPage("x", text));
  EXPECT_FALSE(d->AssignDelegate(*pages.GetPage(text)));
  EXPECT_FALSE(pages.GetPage(text)->AddEntry(1, 1, 1));
}

TEST_F(PageDelegates, PurgeDropsEntriesWhoseObjectNumberWasReused) {
  host.structs.push_back(Struct({}));
  int32_t object = -1, kept = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, object, false));
  ASSERT_TRUE(pages.CreateStructPage(0, kept, false));
  CPage* d = Make();
  ASSERT_TRUE(d->AddEntry(object, 3, pages.GetPage(object)->serial));
  ASSERT_TRUE(d->AddEntry(-1, 4, 0));
  ASSERT_TRUE(d->AddEntry(kept, 5, pages.GetPage(kept)->serial));
  // The entry with object -1 names no page at all, yet the purge must keep it.
  ASSERT_TRUE(d->PurgeDeadEntries());
  EXPECT_EQ(d->GetEntryCount(), 3);

  ASSERT_TRUE(pages.ReleasePage(object));
  int32_t reused = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, reused, false));
  // Without this reuse the next purge would prove little: the number now names a live page, and
  // only the older serial shows the entry is dead.
  ASSERT_EQ(reused, object);
  ASSERT_TRUE(d->PurgeDeadEntries());
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{-1, 4}, {kept, 5}}));

  // An object number that is free, or past the table, is dead as well.
  ASSERT_TRUE(d->AddEntry(pages.GetPageCount() + 5, 6, 1));
  // One release frees the page, so the entry itself held no count on it.
  ASSERT_TRUE(pages.ReleasePage(kept));
  ASSERT_TRUE(d->PurgeDeadEntries());
  EXPECT_EQ(Entries(d), (std::vector<Entry>{{-1, 4}}));
}

}  // namespace
}  // namespace brelvm
