// The instance list of a scene (instance_list.h).
#include "engine3d/core/scene/instance_list.h"

#include <optional>

#include "engine3d/core/scene/scene_instance.h"
#include "foundation/fileimage.h"

namespace teskengine {

// Keeps a scene's instances in numbered slots, each filled slot holding one reference that is
// released when the slot is emptied or the list destroyed. Creating and restoring both go through
// NewInstance, so new instances start with the list's settings. Save and ReadBlock must agree on
// the block's order; Restore reads it into plain records before touching any slot.
CInstanceList::~CInstanceList() {
  for (CSceneInstance* instance : slots_) {
    if (instance != nullptr) instance->Release();
  }
}

// The settings are copied at this moment; a later change on the list does not reach instances
// already made.
CSceneInstance* CInstanceList::NewInstance(C2DDetection* detection) {
  auto* instance = new CSceneInstance(detection, worker_);
  instance->SetUseWorker(useWorker_);
  instance->SetOwner(this);
  instance->SetResourceManager(resources_);
  instance->SetGameTextureManager(gameTextures_);
  return instance;
}

// The lowest free slot is taken first: with 0, 1 and 2 filled and 1 deleted, the next instance is
// number 1 again.
int32_t CInstanceList::CreateInstance(C2DDetection* detection) {
  CSceneInstance* instance = NewInstance(detection);
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == nullptr) {
      slots_[i] = instance;
      return int32_t(i);
    }
  }
  slots_.push_back(instance);
  return int32_t(slots_.size() - 1);
}

void CInstanceList::DeleteInstance(int32_t n) {
  if (n < 0 || size_t(n) >= slots_.size() || slots_[size_t(n)] == nullptr) return;
  slots_[size_t(n)]->Release();
  // The slot is emptied, not erased, so the numbers of the other instances stay valid.
  slots_[size_t(n)] = nullptr;
}

bool CInstanceList::UpdateAll(uint32_t elapsedMs, uint32_t timeFactor) {
  for (CSceneInstance* instance : slots_) {
    if (instance == nullptr) continue;
    // With elapsedMs 16 and timeFactor 3, a time-scaled instance advances by 48 and any other by
    // 16.
    const uint32_t dt = instance->timeScaled ? elapsedMs * timeFactor : elapsedMs;
    instance->motionState.Update(int32_t(dt), instance->motionSpeed);
    instance->nextMotionState.Update(int32_t(dt), instance->motionSpeed);
    instance->UpdateSkeleton(dt);
  }
  return true;
}

bool CInstanceList::IsLoading() const {
  for (const CSceneInstance* instance : slots_) {
    if (instance != nullptr && instance->IsLoading()) return true;
  }
  return false;
}

bool CInstanceList::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteInt(int32_t(slots_.size()));
  for (const CSceneInstance* instance : slots_) {
    // The flag is written for empty slots too, since ReadBlock relies on position alone to match
    // records to slot numbers.
    writer.WriteBool(instance != nullptr);
    if (instance != nullptr && !instance->Save(writer)) return false;
  }
  writer.WriteBool(useWorker_);
  return true;
}

bool CInstanceList::ReadBlock(fileimage::CFileImageAnalyser& reader,
                              std::vector<std::optional<CInstanceRecord>>& records,
                              bool& useWorker) {
  // Every slot takes at least its present byte: a count beyond the bytes left is a lie.
  int32_t count = 0;
  if (!reader.ReadInt(count) || count < 0 || size_t(count) > reader.GetRemaining()) return false;
  records.clear();
  records.resize(static_cast<size_t>(count));
  for (auto& record : records) {
    bool present = false;
    if (!reader.ReadBool(present)) return false;
    if (!present) continue;
    record.emplace();
    if (!CSceneInstance::ReadRecord(reader, *record)) return false;
  }
  return reader.ReadBool(useWorker);
}

bool CInstanceList::Restore(fileimage::CFileImageAnalyser& reader, C2DDetection* detection) {
  std::vector<std::optional<CInstanceRecord>> records;
  bool useWorker = false;
  if (!ReadBlock(reader, records, useWorker)) return false;

  // The block read whole: the slots follow it. Instances already in a slot are reused, so that
  // their loaded data stays when the record names the same.
  for (size_t i = records.size(); i < slots_.size(); ++i) {
    if (slots_[i] != nullptr) slots_[i]->Release();
  }
  slots_.resize(records.size(), nullptr);
  bool ok = true;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i]) {
      if (slots_[i] != nullptr) slots_[i]->Release();
      slots_[i] = nullptr;
      continue;
    }
    if (slots_[i] == nullptr) slots_[i] = NewInstance(detection);
    // A record that fails to apply does not stop the loop: the remaining slots and the worker
    // switch are still taken over, and the result is false.
    if (!slots_[i]->ApplyRecord(*records[i])) ok = false;
  }
  useWorker_ = useWorker;
  return ok;
}

}  // namespace teskengine
