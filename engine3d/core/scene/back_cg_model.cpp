// The background pictures of a scene (back_cg_model.h).
#include "engine3d/core/scene/back_cg_model.h"

#include <cstring>

#include "foundation/fileimage.h"

namespace teskengine {

// Keeps the background pictures of a scene in a list, edits them by index and saves or loads them
// as one block. The named getters and setters go through the two Get overloads, so an index
// outside the list gives an empty name, zeros or false. Save and ReadBlock must handle the fields
// in the same order, and kMinEntryBytes must follow any change to them. A pointer from Get does
// not survive a successful Load, which replaces the list.
CBackCGEntry* CBackCGModel::Get(int32_t n) {
  return n < 0 || size_t(n) >= entries.size() ? nullptr : &entries[size_t(n)];
}

const CBackCGEntry* CBackCGModel::Get(int32_t n) const {
  return n < 0 || size_t(n) >= entries.size() ? nullptr : &entries[size_t(n)];
}

std::string CBackCGModel::GetName(int32_t n) const {
  const CBackCGEntry* entry = Get(n);
  return entry != nullptr ? entry->name : std::string();
}

void CBackCGModel::GetPos(int32_t n, float& x, float& y, float& z) const {
  const CBackCGEntry* entry = Get(n);
  x = entry != nullptr ? entry->x : 0.0f;
  y = entry != nullptr ? entry->y : 0.0f;
  z = entry != nullptr ? entry->z : 0.0f;
}

bool CBackCGModel::SetName(int32_t n, const std::string& name) {
  CBackCGEntry* entry = Get(n);
  if (entry == nullptr) return false;
  entry->name = name;
  entry->number = -1;
  return true;
}

bool CBackCGModel::SetNumber(int32_t n, int32_t number) {
  CBackCGEntry* entry = Get(n);
  if (entry == nullptr) return false;
  entry->number = number;
  entry->name.clear();
  return true;
}

bool CBackCGModel::SetPos(int32_t n, float x, float y, float z) {
  CBackCGEntry* entry = Get(n);
  if (entry == nullptr) return false;
  entry->x = x;
  entry->y = y;
  entry->z = z;
  return true;
}

void CBackCGModel::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteInt(int32_t(entries.size()));
  for (const CBackCGEntry& entry : entries) {
    writer.WriteString(entry.name);
    writer.WriteInt(entry.number);
    writer.WriteFloat(entry.opacity);
    writer.WriteFloat(entry.x);
    writer.WriteFloat(entry.y);
    writer.WriteFloat(entry.z);
    writer.WriteFloat(entry.scale);
    writer.WriteFloat(entry.secondFactor);
    writer.WriteBool(entry.visible);
  }
}

bool CBackCGModel::ReadBlock(fileimage::CFileImageAnalyser& reader,
                             std::vector<CBackCGEntry>& out) {
  int32_t count = 0;
  // The count is checked before it sizes the vector. An entry takes at least 30 bytes, so with 90
  // bytes left a count of 3 passes and 4 fails; dividing also avoids an overflow that multiplying
  // the count could cause.
  if (!reader.ReadInt(count) || count < 0 ||
      size_t(count) > reader.GetRemaining() / kMinEntryBytes) {
    return false;
  }
  std::vector<CBackCGEntry> read(static_cast<size_t>(count));
  for (CBackCGEntry& entry : read) {
    if (!reader.ReadString(entry.name) || !reader.ReadInt(entry.number) ||
        !reader.ReadFloat(entry.opacity) || !reader.ReadFloat(entry.x) ||
        !reader.ReadFloat(entry.y) || !reader.ReadFloat(entry.z) ||
        !reader.ReadFloat(entry.scale) || !reader.ReadFloat(entry.secondFactor) ||
        !reader.ReadBool(entry.visible)) {
      return false;
    }
  }
  out = std::move(read);
  return true;
}

bool CBackCGModel::Load(fileimage::CFileImageAnalyser& reader) {
  // Passing entries directly is fine because ReadBlock fills a vector of its own first. The loaded
  // count may differ from kDefaultCount.
  return ReadBlock(reader, entries);
}

}  // namespace teskengine
