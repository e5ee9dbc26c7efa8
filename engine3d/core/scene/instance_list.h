// The scene instances of one engine's model, in slots addressed by instance number. The list
// holds one reference to each instance, hands new instances its shared settings (worker,
// use-worker switch, resource manager, game-texture manager), advances their motions once per
// engine update and saves and restores them as one block. Main thread only.
//
// The block: int slot count; per slot a bool present and, when present, the instance's record;
// then bool use worker.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/thread.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace teskengine {

class C2DDetection;
class CGameTextureManager;
class CResourceManager;
class CSceneInstance;
struct CInstanceRecord;

class CInstanceList {
 public:
  explicit CInstanceList(thread::CWorkerThreadManager* worker, bool useWorker = true)
      : worker_(worker), useWorker_(useWorker) {}
  virtual ~CInstanceList();
  CInstanceList(const CInstanceList&) = delete;
  CInstanceList& operator=(const CInstanceList&) = delete;

  void SetResourceManager(CResourceManager* manager) { resources_ = manager; }
  void SetGameTextureManager(CGameTextureManager* manager) { gameTextures_ = manager; }
  void SetUseWorker(bool use) { useWorker_ = use; }
  bool GetUseWorker() const { return useWorker_; }

  // A new instance in the first free slot (appended when none is free); its number.
  int32_t CreateInstance(C2DDetection* detection);
  // An instance with the list's settings, not yet in a slot (one reference, the caller's).
  CSceneInstance* NewInstance(C2DDetection* detection);
  // Releases the instance in slot n and frees the slot; a number out of range is ignored.
  void DeleteInstance(int32_t n);
  // Null for a number out of range or an empty slot.
  CSceneInstance* Get(int32_t n) const {
    return n < 0 || size_t(n) >= slots_.size() ? nullptr : slots_[size_t(n)];
  }
  int32_t GetCount() const { return int32_t(slots_.size()); }

  // Per instance: dt = elapsedMs, times timeFactor for a time-scaled one; both motion states
  // advance by dt, then the skeleton.
  bool UpdateAll(uint32_t elapsedMs, uint32_t timeFactor);
  bool IsLoading() const;

  bool Save(fileimage::CFileImageMaker& writer) const;
  // The block is read whole into new instances first; only a block that reads whole replaces
  // the running slots (instances of dropped or emptied slots are released), so a failed restore
  // leaves the list as it was. Counts are checked against the bytes left before anything is
  // made.
  bool Restore(fileimage::CFileImageAnalyser& reader, C2DDetection* detection);
  // Reads a block into plain records (an empty entry for an empty slot) and its use-worker
  // switch; false at a short read or a lying count.
  static bool ReadBlock(fileimage::CFileImageAnalyser& reader,
                        std::vector<std::optional<CInstanceRecord>>& out, bool& useWorker);

 private:
  std::vector<CSceneInstance*> slots_;
  thread::CWorkerThreadManager* worker_;
  bool useWorker_;
  CResourceManager* resources_ = nullptr;
  CGameTextureManager* gameTextures_ = nullptr;
};

}  // namespace teskengine
