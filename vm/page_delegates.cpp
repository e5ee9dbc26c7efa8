// Delegate pages: a list of (object page, function, serial) entries, twelve bytes each. The
// serial is the object page's serial when the entry was made, so an entry whose object page has
// been freed (and whose number may now belong to another page) can be told apart and purged.
#include <cstring>
#include <vector>

#include "vm/page.h"

namespace brelvm {

namespace {

// Edits the entry list packed in a delegate page's byte buffer, where entries lie back to back in
// calling order of their adding. An entry is identified by object and function; its serial takes
// no part in the matching. Adding an entry that is already listed takes the old one out first, so
// it moves to the end with the new serial. Apart from the two helpers that remove or append one
// entry, the methods refuse a page that is not a delegate page.
constexpr uint32_t kEntrySize = sizeof(DelegateEntry);
static_assert(kEntrySize == 12);

int32_t FindEntry(const CPage& page, int32_t object, int32_t function) {
  const DelegateEntry* entries = page.GetEntries();
  const int32_t count = page.GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].object == object && entries[i].function == function) return i;
  }
  return -1;
}

std::vector<DelegateEntry> CopyEntries(const CPage& page) {
  const DelegateEntry* entries = page.GetEntries();
  return std::vector<DelegateEntry>(entries, entries + page.GetEntryCount());
}

}  // namespace

bool CPage::RemoveEntryAt(int32_t position) {
  const int32_t count = GetEntryCount();
  if (position < 0 || position >= count) return false;
  uint8_t* bytes = data.GetData();
  // With four entries and position 1, 24 bytes move from offset 24 to offset 12 and the buffer
  // shrinks to 36. The two ranges can overlap, hence memmove.
  std::memmove(bytes + size_t(position) * kEntrySize, bytes + size_t(position + 1) * kEntrySize,
               size_t(count - position - 1) * kEntrySize);
  return data.Resize(uint32_t(count - 1) * kEntrySize);
}

bool CPage::AppendEntry(const DelegateEntry& entry) {
  const uint32_t count = uint32_t(GetEntryCount());
  // Buffer sizes are 32-bit byte counts, so at most 357,913,941 entries fit; the product is tested
  // in 64 bits before it is used in 32.
  if (uint64_t(count + 1) * kEntrySize > UINT32_MAX) return false;
  if (!data.Resize((count + 1) * kEntrySize)) return false;
  std::memcpy(data.GetData() + size_t(count) * kEntrySize, &entry, kEntrySize);
  return true;
}

bool CPage::SetEntry(int32_t object, int32_t function, uint32_t entry_serial) {
  if (kind != kPageDelegate) return false;
  // The old list goes first, so a function number below 1 empties the delegate and still counts as
  // success.
  data.Resize(0);
  if (function < 1) return true;
  return AppendEntry(DelegateEntry{object, function, entry_serial});
}

bool CPage::AddEntry(int32_t object, int32_t function, uint32_t entry_serial) {
  if (kind != kPageDelegate) return false;
  if (function < 1) return true;
  const int32_t existing = FindEntry(*this, object, function);
  if (existing >= 0) RemoveEntryAt(existing);
  return AppendEntry(DelegateEntry{object, function, entry_serial});
}

bool CPage::EraseEntry(int32_t object, int32_t function) {
  if (kind != kPageDelegate) return false;
  const int32_t existing = FindEntry(*this, object, function);
  if (existing >= 0) RemoveEntryAt(existing);
  return true;
}

bool CPage::HasEntry(int32_t object, int32_t function) const {
  return kind == kPageDelegate && FindEntry(*this, object, function) >= 0;
}

bool CPage::PurgeDeadEntries() {
  if (kind != kPageDelegate) return false;
  auto* entries = reinterpret_cast<DelegateEntry*>(data.GetData());
  const int32_t count = GetEntryCount();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Survivors are packed to the front in place. kept never passes i, so no unread entry is
    // overwritten: if entries 1 and 3 of five are dead, kept ends at 3 and 36 bytes remain.
    const DelegateEntry entry = entries[i];
    if (entry.function < 1) continue;
    // Object -1 names no page, so there is no serial to compare and the entry stays. Without a
    // manager, entries that do name an object count as dead.
    if (entry.object != -1) {
      const CPage* object = manager != nullptr ? manager->GetPage(entry.object) : nullptr;
      if (object == nullptr || object->serial != entry.serial) continue;
    }
    entries[kept++] = entry;
  }
  return data.Resize(uint32_t(kept) * kEntrySize);
}

bool CPage::AssignDelegate(const CPage& other) {
  if (kind != kPageDelegate || other.kind != kPageDelegate) return false;
  if (&other == this) return true;
  const uint32_t size = other.data.GetSize();
  if (!data.Resize(size)) return false;
  if (size > 0) std::memcpy(data.GetData(), other.data.GetData(), size);
  return true;
}

bool CPage::AppendDelegate(const CPage& other) {
  if (kind != kPageDelegate || other.kind != kPageDelegate) return false;
  // The other list is read once up front: it may be this very list.
  const std::vector<DelegateEntry> added = CopyEntries(other);
  // Matches go before anything is appended: A B C plus B D becomes A C B D.
  for (const DelegateEntry& entry : added) {
    const int32_t existing = FindEntry(*this, entry.object, entry.function);
    if (existing >= 0) RemoveEntryAt(existing);
  }
  for (const DelegateEntry& entry : added) {
    if (!AppendEntry(entry)) return false;
  }
  return true;
}

bool CPage::EraseDelegates(const CPage& other) {
  if (kind != kPageDelegate || other.kind != kPageDelegate) return false;
  // The copy keeps the loop steady when both pages are the same one, which ends up empty.
  const std::vector<DelegateEntry> erased = CopyEntries(other);
  for (const DelegateEntry& entry : erased) {
    const int32_t existing = FindEntry(*this, entry.object, entry.function);
    if (existing >= 0) RemoveEntryAt(existing);
  }
  return true;
}

}  // namespace brelvm
